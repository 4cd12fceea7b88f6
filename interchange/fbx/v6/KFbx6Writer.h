#pragma once
// KFbx6Writer: writes one kit document (normally a KFbxScene) as an FBX 6.1
// file (version 6100, whatever the version tag) in ASCII, binary or
// encrypted binary form, through one KFbxFieldFile.
//
// Life of a writer (the exporter drives it): creation with the file format,
// SetFileVersion, OpenOutput, SetProgressMeter, WriteDocument, destructor.
// The tag "FBX200900v7" selects the 7-compatible variant (property templates
// in the definitions, "Properties70" blocks, every property type); the seven
// older tags of KFbx6ScenePreparation hide the properties their version does
// not know for the length of the write.
//
// Sections, in order: header extension, " Document Description",
// " Document References", "Definitions", "Objects" (models carry their node
// attribute's fields and, for meshes, the geometry inline; materials,
// videos, textures, "GlobalSettings" last), "Connections" ("Connect"
// records naming objects by full name, the root node as "Model::Scene"),
// "Takes" (one "Take" per animation stack, channels in the 4005 key
// encoding), "Version5"; a binary file ends with a "Summary" extension
// section. Lists of numbers are plain values, never typed arrays.
//
// Before the write the scene is prepared (KFbx6ScenePreparation: flags on the
// classes a 6.1 file cannot hold and on animation objects, names for unnamed
// attributes and deformers, unique names) and sub-documents are flattened
// (KFbx6DocumentFlattening); afterwards flags, hidden properties, names of
// flattened objects and their documents are restored. That state belongs to
// the writer, so two writers may write two scenes at once.

#include "interchange/base/objects/KFbxIO.h"
#include "interchange/fbx/common/KFbxWriterCore.h"
#include "interchange/base/strings/KString.h"

class KFbxDocument;
class KFbxExporter;
class KFbxFieldFile;
class KFbxKitManager;
class KFbxObject;

// ParseVersionTag: the codes of the seven older tags (KFbx6ScenePreparation),
// else 0. OpenOutput writes a 6100 header record (no time stamp in the
// record). The 6.1 writer sets no option defaults. An error recorded before
// WriteDocument does not stop the write. The property block is
// "Properties60", or "Properties70" in the 7-compatible variant.
struct KFbx6WriterImpl;

class KFbx6Writer : public KFbxVersionWriter<KFbx6WriterImpl> {
public:
  // exporter may be null (then no option tree is taken; SetIOSettings sets one).
  KFbx6Writer(KFbxKitManager* manager, KFbxExporter* exporter, int fileFormat, int writerId);
  ~KFbx6Writer() override;
};

// The create function of the registry's three "FBX 6.0 ... (*.fbx)" entries.
KFbxWriter* KFbxCreateFbx6Writer(KFbxKitManager* manager, KFbxExporter* exporter, int subIndex, int index);
// Installs KFbxCreateFbx6Writer (done before main when linked). Idempotent.
void KFbxFbx6WritersInitialize();
