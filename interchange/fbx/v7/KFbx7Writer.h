#pragma once
// KFbx7Writer: writes one kit document (normally a KFbxScene) as an FBX 7 file
// (version 7100 for the tag "FBX201100", else 7200) in ASCII, binary or
// encrypted binary form, through one KFbxFieldFile.
//
// Life of a writer (the exporter drives it): creation with the file format
// (KFbxFbxWriterFileMode of the registry's sub-index), SetFileVersion,
// OpenOutput (creates the output), SetProgressMeter, WriteDocument, then the
// destructor, which closes the file. WriteContent can also be called on a
// caller's open field file to write nested content; the caller keeps it.
//
// Sections, in order: header extension with "SceneInfo", "GlobalSettings",
// "Documents", "References", "Definitions" (counts and property templates),
// "Objects" (class by class), "Connections". Errors use the writer base's
// table (KFbxWriter::EError); the field file's text replaces the table text
// where the field file names the failure. Object ids come from a per-write
// counter (the scene's root node keeps 0), so two writes of one scene differ
// only in their creation time. No process-wide state is changed.
//
// Protection and media: the encrypted format enciphers the binary file and,
// with "Export|AdvOptGrp|Fbx|Password" set (Password_Enable on), stores a
// verifier of the password ("NodeId"; an ASCII file with a password fails).
// With "Export|AdvOptGrp|Fbx|EMBEDDED" each video (image sequences excepted)
// and a stereo camera's precomputation file carry the file's bytes in
// "Content" / "PrecompFileContent", each file once per output; a video whose
// file is missing gets a user notice and error eEmbeddedOutOfSpace, and the
// write goes on.

#include "interchange/base/objects/KFbxIO.h"
#include "interchange/fbx/common/KFbxWriterCore.h"
#include "interchange/base/strings/KString.h"

#include <cstdint>

class KFbxDocument;
class KFbxExporter;
class KFbxFieldFile;
class KFbxKitManager;
class KFbxNode;
class KFbxNodeAttribute;
class KFbxObject;
class KFbxProperty;
class KFbxScene;
struct KFbx7WriterImpl;

class KFbx7Writer : public KFbxFieldFileWriter {
public:
  // exporter may be null (then no option tree is taken; SetIOSettings sets one).
  KFbx7Writer(KFbxKitManager* manager, KFbxExporter* exporter, int fileFormat, int writerId);
  ~KFbx7Writer() override;

  // "FBX201100" -> 2011, "FBX201200" -> 2012, anything else 0.
  static int ParseVersionTag(const KString& tag);

  // FileCreate: the field file (made on first use), the full path, the
  // version of the tag; false with eFileCorrupted (field-file code 0),
  // eFileNotCreated (code 4) or eUnidentifiedError, the field file's text.
  bool OpenOutput(const char* fileName) override;
  // SetDefaultOptions: the embedding defaults.
  void TakeOptions() override;
  // Write: PreExport event, scene preparation and plug-in hooks around
  // WriteContent, PostExport event. False with eInvalidDocumentHandle for a
  // null document, or at once when an error is already recorded.
  bool WriteDocument(KFbxDocument* document) override;
  bool PrepareScene(KFbxDocument* scene) override;
  bool FinishScene(KFbxDocument* scene) override;
  // Progress step (outside the Definitions section), the "Properties70"
  // block, then "ObjectFlags".
  void WriteObjectProperties(KFbxObject* object) override;
  // The whole content into file, or into the writer's own field file when
  // file is null (eFileNotCreated when there is none).
  virtual bool WriteContent(KFbxDocument* document, KFbxFieldFile* file);

private:
  friend struct KFbx7WriterImpl;
  KFbx7WriterImpl* mImpl;
};

// The registry's create function of the "FBX binary/ascii/encrypted (*.fbx)"
// entries: a KFbx7Writer made with KFbxNew, null for another sub-index.
KFbxWriter* KFbxCreateFbx7Writer(KFbxKitManager* manager, KFbxExporter* exporter, int subIndex, int index);
// Installs KFbxCreateFbx7Writer for the built-in FBX 7 family (done before
// main when this library is linked; a program that exports during static
// initialisation calls it first). Idempotent.
void KFbxFbxWritersInitialize();
