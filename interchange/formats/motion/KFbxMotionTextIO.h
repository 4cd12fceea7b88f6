#pragma once
// The open, close and document steps shared by the front ends of the text
// skeleton formats (BVH, ASF, AMC): one owned text file between an open and
// a close. The reader runs its options pass inside ReadDocument when the
// kit's importer did not (it asks only its own format for one); the writer
// takes its option settings when the output opens.

#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/strings/KString.h"
#include "interchange/io/KFbxReader.h"

#include <memory>

class KFbxAnimLayer;
class KFbxNode;
class KFbxScene;
class KMotionTextFile;

class KFbxMotionTextReader : public KFbxReader {
public:
  KFbxMotionTextReader(KFbxKitManager* manager, int readerId);
  ~KFbxMotionTextReader() override;

  bool OpenFileByName(const char* fileName) override;
  bool CloseFile() override;
  bool IsFileOpen() override { return mFile != nullptr; }
  bool ReadOptions(bool parseFile) override;
  bool ReadDocument(KFbxDocument* document) override;
  // The front ends' names of the open operations.
  using KFbxReader::OpenFile;
  bool OpenFile(const char* fileName) { return OpenFileByName(fileName); }
  bool IsOpen() { return IsFileOpen(); }

protected:
  // A new file object of the format (not yet open).
  virtual std::unique_ptr<KMotionTextFile> CreateTextFile() = 0;
  // The format's options pass on the open file.
  virtual bool OptionsPass() = 0;
  virtual bool Import(KFbxScene* scene) = 0;
  // Records eFileCorrupted with why the file's reading stopped
  // (KMotionTextFile::DescribeReadFailure, `context` naming the part read);
  // false.
  bool FailCorrupted(const char* context = nullptr);

  std::unique_ptr<KMotionTextFile> mFile;
  KString mFileName;

private:
  bool mOptionsRead = false;
};

class KFbxMotionTextWriter : public KFbxWriter {
public:
  KFbxMotionTextWriter(KFbxKitManager* manager, int writerId);
  ~KFbxMotionTextWriter() override;

  // A file that cannot be created: eFileNotOpened with its name and reason.
  bool OpenOutput(const char* fileName) override;
  // Places the written file over the target: false (eFileNotCreated, with
  // the name and the reason) when a write, the close or the rename failed.
  bool CloseOutput() override;
  // Leaves the target as it was and no file of the writer's.
  void AbandonOutput() override;
  bool IsOutputOpen() override { return mFile != nullptr; }
  bool PrepareScene(KFbxDocument*) override { return false; }
  bool FinishScene(KFbxDocument*) override { return false; }
  // The front ends' names of the output operations.
  bool CreateFile(const char* fileName) { return OpenOutput(fileName); }
  bool CloseFile() { return CloseOutput(); }
  bool IsOpen() { return IsOutputOpen(); }
  void ApplyOptions() { TakeOptions(); }
  bool RestoreScene(KFbxDocument* document) { return FinishScene(document); }

protected:
  virtual std::unique_ptr<KMotionTextFile> CreateTextFile() = 0;

  std::unique_ptr<KMotionTextFile> mFile;
};

// The checks every skeletal writer makes on its document: the scene, or null
// with error 4 (null), 5 (not a scene) or 1 (no open file).
KFbxScene* KMotionExportScene(KFbxWriter& writer, KFbxDocument* document, bool open);

// The first layer of the evaluator's current stack (the scene's first stack
// when none is current).
KFbxAnimLayer* KMotionCurrentLayer(KFbxScene* scene);

// Pivot set `to` of node and its descendants made from set `from`'s rotation
// order, rotation offset and pre-rotation (rotation active, set enabled).
void KMotionCopyPivotSet(KFbxNode* node, int from, int to);

// Keeps only the rotation offset and pre-rotation (and order) of pivot set 0
// on root and its descendants: the rest of the pivots is baked into the
// static values and into the curves of every animation stack (sampled at
// frameRate).
void KMotionBakeToOffsetAndPreRotation(KFbxNode* root, double frameRate);
