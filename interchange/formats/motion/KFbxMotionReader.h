#pragma once
// KFbxMotionReader: the import path shared by the marker formats (TRC, C3D,
// MCD, AOA). A format reader supplies the marker file (CreateMarkerFile) and
// its option adjustments; this base turns the file into one optical root node
// "<format>:optical" (or ":reference") with one optical marker node per
// marker, translation keys in centimetres and occlusion keys, in a take named
// after the file. Every failure happens before anything joins the scene.

#include "interchange/base/strings/KString.h"
#include "interchange/io/KFbxReader.h"

#include <memory>
#include <string>

class KMotionMarkerFile;
class KFbxScene;

// The checks every motion reader makes before an import: a null document
// records error 6, one that is not a scene error 7, no open file error 3. The
// scene, or null after such an error.
KFbxScene* KMotionImportScene(KFbxReader& reader, KFbxDocument* document, bool fileOpen);

class KFbxMotionReader : public KFbxReader {
public:
  KFbxMotionReader(KFbxKitManager* manager, int readerId, const char* description, const char* formatName);
  ~KFbxMotionReader() override;

  bool OpenFileByName(const char* fileName) override;
  bool CloseFile() override;
  bool IsFileOpen() override { return mMarkerFile != nullptr; }
  // The header into the start, frame-count and frame-rate options.
  bool ReadOptions(bool parseFile) override;
  bool ReadDocument(KFbxDocument* document) override;
  // The marker readers' names of the open operations.
  using KFbxReader::OpenFile;
  bool OpenFile(const char* fileName) { return OpenFileByName(fileName); }
  bool IsOpen() { return IsFileOpen(); }

  const KString& GetDescription() const { return mDescription; }
  const KString& GetFormatName() const { return mFormatName; }

protected:
  // An opened marker file, or null. Owned by the reader.
  virtual KMotionMarkerFile* CreateMarkerFile(const char* path) = 0;
  virtual void AdjustFormatOptions() = 0;

private:
  // reason: why the file was refused (empty when it says nothing).
  bool Import(KFbxScene* scene, std::string& reason);
  // eFileCorrupted with "File is corrupted: <reason>" (the bare code
  // without a reason); false.
  bool FailCorrupted(const std::string& reason);

  std::unique_ptr<KMotionMarkerFile> mMarkerFile;
  KString mFileName;
  // The options pass ran since the open (the open runs it; ReadDocument
  // runs it again when the header could not be read then).
  bool mOptionsRead = false;
  KString mDescription;
  KString mFormatName;
};
