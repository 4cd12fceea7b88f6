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

// ParseVersionTag: "FBX201100" -> 2011, "FBX201200" -> 2012, anything else 0.
// OpenOutput fails with eFileCorrupted (field-file code 0), eFileNotCreated
// (code 4) or eUnidentifiedError, the field file's text. TakeOptions sets the
// embedding defaults. WriteDocument answers false with
// eInvalidDocumentHandle for a null document, or at once when an error is
// already recorded. The property block is "Properties70". WriteContent
// without a file and without an own output fails with eFileNotCreated.
struct KFbx7WriterImpl;

class KFbx7Writer : public KFbxVersionWriter<KFbx7WriterImpl> {
public:
  // exporter may be null (then no option tree is taken; SetIOSettings sets one).
  KFbx7Writer(KFbxKitManager* manager, KFbxExporter* exporter, int fileFormat, int writerId);
  ~KFbx7Writer() override;
};

// The registry's create function of the "FBX binary/ascii/encrypted (*.fbx)"
// entries: a KFbx7Writer made with KFbxNew, null for another sub-index.
KFbxWriter* KFbxCreateFbx7Writer(KFbxKitManager* manager, KFbxExporter* exporter, int subIndex, int index);
// Installs KFbxCreateFbx7Writer for the built-in FBX 7 family (done before
// main when this library is linked; a program that exports during static
// initialisation calls it first). Idempotent.
void KFbxFbxWritersInitialize();
