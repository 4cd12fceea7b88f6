// The legacy reader: construction, opening and closing, layout detection,
// the options pass (summary, else counting) and the read sequence;
// registration with the FBX reader family and the importer's field-file
// transfer.

#include "interchange/fbx/common/KFbxReaderServices.h"
#include "interchange/fbx/legacy/KFbxLegacyReader.h"

#include "interchange/animation/KFbxMaterialConverter.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/fbx/v6/KFbx6ReaderImpl.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/fbx/legacy/KFbxLegacyReaderImpl.h"
#include "interchange/fbx/common/KFbxSceneLayerConversions.h"
#include "interchange/fbx/common/KFbxNameClashStrategy.h"
#include "interchange/io/KFbxFbxReaderProbe.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/KFbxIOOwnedObject.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/io/KFbxLegacyFbxTransfer.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <cstring>

namespace {

// Nesting of legacy reads through the importer's transfer on this thread:
// each level runs another reader object, so the guard is per thread rather
// than a member of one reader.
thread_local int tLegacyNesting = 0;

bool LegacyTransferRead(KFbxImporter* importer, KFbxScene* scene, KFbxFieldFile* file, KString& warnings) {
  if (!importer || !scene || !file) return false;
  if (tLegacyNesting >= kKFbxLegacyMaxNesting) {
    warnings = KString("Legacy content nested deeper than ") + KString(kKFbxLegacyMaxNesting) + " levels refused\n";
    return false;
  }
  ++tLegacyNesting;
  KFbxLegacyReader reader(importer->GetManager(), importer, importer->GetFormatIndex());
  const bool result = reader.ReadSceneFrom(scene, file);
  reader.GetWarningText(warnings);
  --tLegacyNesting;
  return result;
}

bool LegacyTransferOptions(KFbxImporter* importer, KFbxFieldFile* file) {
  if (!importer || !file) return false;
  KFbxLegacyReader reader(importer->GetManager(), importer, importer->GetFormatIndex());
  return reader.ReadImportOptionsFrom(file, true);
}

// Linking the reader installs it before main.
const bool kLegacyReaderInstalled = (KFbxLegacyReaderInitialize(), true);

}  // namespace

KString KFbxLegacyStripPrefix(const KString& text) {
  const char* separator = std::strstr(text.Text(), "::");
  return separator ? KString(separator + 2) : text;
}

// ---- Private state ---------------------------------------------------------------

KFbxLegacyReaderImpl::KFbxLegacyReaderImpl(KFbxKitManager* kitManager, KFbxImporter* kitImporter,
                                           KFbxLegacyReader* owner, KFbxError* status)
    : KFbxReaderCore(kitManager, kitImporter, status), reader(owner) {
  twin = std::make_unique<KFbx6ReaderImpl>(kitManager, kitImporter, nullptr, status);
  if (owner) twin->warningText = &owner->GetWarningTextObject();
}

KFbxLegacyReaderImpl::~KFbxLegacyReaderImpl() {
  // The twin never owns the file.
  twin->file = nullptr;
  twin.reset();
  if (ownFile) {
    ownFile->Close();
    KFbxDelete(ownFile);
  }
}

KFbxFieldFile* KFbxLegacyReaderImpl::UseFile(KFbxFieldFile* given) {
  KFbxFieldFile* previous = file;
  file = given;
  twin->file = given;
  twin->fileName = fileName;
  return previous;
}

bool KFbxLegacyReaderImpl::BoolOption(const char* name, bool defaultValue) const {
  return twin->BoolOption(name, defaultValue);
}

void KFbxLegacyReaderImpl::DetectLayout(bool openSection) {
  int major = 0, minor = 0, revision = 0;
  reader->GetVersionNumbers(major, minor, revision);
  bool definitions = false;
  if (major == 5 && minor == 8 && revision == 0) {
    bool opened = false;
    if (openSection && file->GetCurrentSection() < 0) {
      if (!file->SelectFirstSection()) {
        file->GetStatus().ClearLastError();
        return;
      }
      opened = true;
    }
    definitions = file->GetInstanceCountOf("Definitions") > 0;
    if (opened) file->EndSection();
  }
  layout = KFbxLegacyReader::LayoutOfVersion(major, minor, revision, definitions);
}

// ---- Options ---------------------------------------------------------------------

void KFbxLegacyReaderImpl::CountContents() {
  KFbxFieldFile& in = *file;
  // Models, template flag, devices and the take list as the FBX 6 reader counts them.
  twin->CountContents();
  twin->SetIntOption("Character_Count", in.GetInstanceCountOf("CHARACTER"));
  twin->SetIntOption("Actor_Count", in.GetInstanceCountOf("ACTOR"));
  int constraints = 0;
  if (EnterFieldBlock("Constraints")) {
    while (in.SelectField("Group")) {
      if (in.EnterBlock()) {
        constraints += in.GetInstanceCountOf("Constraint");
        in.LeaveBlock();
      }
      in.LeaveField();
    }
    LeaveFieldBlock();
  }
  twin->SetIntOption("Constraint_Count", constraints);
  int clips = 0;
  if (EnterFieldBlock("Media")) {
    if (EnterFieldBlock("Video")) {
      while (in.SelectField("Video")) {
        if (in.EnterBlock()) {
          if (in.ReadStringField("Type", "") == KString("Clip")) ++clips;
          in.LeaveBlock();
        }
        in.LeaveField();
      }
      LeaveFieldBlock();
    }
    LeaveFieldBlock();
  }
  twin->SetIntOption("Media_Count", clips);
  in.RewindScope();
  if (EnterFieldBlock("SceneGenericPersistence")) {
    if (KFbxDocumentInfo* info = twin->ReadSceneInfo()) {
      KFbxIODeleteOwned(manager, twin->sceneInfo);
      twin->sceneInfo = info;
    }
    LeaveFieldBlock();
  }
  in.RewindScope();
}

// ---- Read sequence ---------------------------------------------------------------

bool KFbxLegacyReaderImpl::ReadScene(KFbxScene* target) {
  scene = target;
  twin->targetScene = target;
  bool ok = true;
  // Reset of the scene and of this read's maps.
  if (KFbxSceneCameraSettings* cameras = scene->GetCameraSettings()) cameras->SetCameraSwitcher(nullptr);
  scene->Clear();
  nodeDictionary.clear();
  lookAtTargets.clear();
  upVectorTargets.clear();
  backgrounds.clear();
  modelTextures.clear();
  std::vector<KString> types;
  if (!IsModelLayout()) ReadDefinitions(types);
  ReadSwitcherBlock();
  file->RewindScope();
  ok = IsModelLayout() ? ReadModels() : ReadObjects(types);
  objectMap.erase("Model::Scene");
  if (scene->GetRootNode()) objectMap["Model::Scene"] = scene->GetRootNode();
  if (ok) ok = BuildHierarchy();
  if (!IsModelLayout()) RemoveProducerNodes();
  if (ok) {
    ConnectCameraBackgrounds();
    MergeDuplicateTextures();
    MergeDuplicateMaterials();
  }
  if (BoolOption("Texture", true)) ReadMedia();
  if (BoolOption("Gobo", true)) ReadGoboManager();
  if (IsModelLayout() && BoolOption("Character", true)) ReadCharacters();
  file->RewindScope();
  ReadSceneGenericPersistence();
  if (BoolOption("Global_Settings", true)) ReadSettings();
  if (!IsModelLayout()) {
    ReadConnections();
    // Models that no connection placed hang from the root.
    for (const auto& entry : nodeDictionary)
      if (!entry.second->GetParent()) scene->GetRootNode()->AddChild(entry.second);
  }
  // Shapes hold the offsets of their changed points: they become whole
  // against their geometries, read and connected by now.
  const KFbxClassHandle shapeClass = KFbxShape::ClassId();
  for (int i = 0; i < scene->GetSrcObjectCount(&shapeClass); ++i)
    KFbx7ReaderImpl::ExpandShape(static_cast<KFbxShape*>(scene->GetSrcObject(&shapeClass, i)));
  const bool animation = settings ? settings->GetBoolOption("Import|IncludeGrp|Animation", true) : true;
  if (animation && twin->takes.GetCount() > 0 && !ReadTakes()) ok = false;
  if (ok) {
    // Old skeletons under a parent that is not a skeleton inherit "RSrs".
    scene->FixOldSkeletonInheritance(scene->GetRootNode());
    // Object layout: material and texture elements resolve against their
    // first node's materials and textures.
    if (!IsModelLayout()) {
      KFbxBuildMaterialLayersFromNodes(scene, false);
      KFbxBuildTextureLayersFromNodes(scene);
    }
    // Layer textures move onto the materials' channels.
    KFbxMaterialConverter converter(manager);
    converter.SetKeepSourceMaterials(true);
    converter.AssignTexturesToMaterials(scene);
    twin->LegacyFields().RemapSwitcherIndices(scene);
    KFbxNameClashStrategy names;
    names.DecodeScene(scene);
  }
  twin->targetScene = nullptr;
  scene = nullptr;
  return ok;
}

// ---- Reader ------------------------------------------------------------------------

KFbxLegacyReader::KFbxLegacyReader(KFbxKitManager* manager, KFbxImporter* importer, int readerId)
    : KFbxFieldFileReader(manager, readerId) {
  (void)kLegacyReaderInstalled;
  // The option tree is taken once mImpl is set: SetIOSettings passes it on to the twin.
  mImpl = AdoptCore(KFbxNew<KFbxLegacyReaderImpl>(manager, importer, this, &GetStatus()), nullptr);
  if (importer) SetIOSettings(importer->GetIOSettings());
}

KFbxLegacyReader::~KFbxLegacyReader() { ReleaseCore(mImpl); }

void KFbxLegacyReader::SetIOSettings(KFbxIOSettings* settings) {
  KFbxFieldFileReader::SetIOSettings(settings);
  if (mImpl) mImpl->twin->settings = settings;
}

KFbxLegacyReader::ELayout KFbxLegacyReader::LayoutOfVersion(int major, int minor, int revision, bool hasDefinitions) {
  if (major != 5) return major < 5 ? eModelLayout : eObjectLayout;
  if (minor != 8) return minor < 8 ? eModelLayout : eObjectLayout;
  if (revision != 0) return eObjectLayout;
  return hasDefinitions ? eObjectLayout : eModelLayout;
}

KFbxLegacyReader::ELayout KFbxLegacyReader::GetLayout() const { return mImpl->layout; }

bool KFbxLegacyReader::OpenFileByName(const char* fileName) { return OpenSource(fileName, nullptr); }

bool KFbxLegacyReader::OpenStream(KFbxStream* stream) { return stream && OpenSource(nullptr, stream); }

bool KFbxLegacyReader::OpenSource(const char* fileName, KFbxStream* stream) {
  KFbxLegacyReaderImpl& impl = *mImpl;
  KFbxFileHeaderRecord header;
  if (!impl.OpenFieldFile(impl.ownFile, fileName, header, false, stream)) {
    impl.UseFile(nullptr);
    return false;
  }
  impl.UseFile(impl.ownFile);
  KFbxTakeCameraResolution(*this, header.cameraResolution, false);
  // No section stays current: the options pass looks for the summary first.
  impl.ownFile->EndSection();
  impl.DetectLayout(true);
  return true;
}

bool KFbxLegacyReader::CloseFile() {
  KFbxLegacyReaderImpl& impl = *mImpl;
  const bool closed = impl.CloseFieldFile(impl.ownFile, true);
  impl.UseFile(nullptr);
  return closed;
}

bool KFbxLegacyReader::IsFileOpen() { return mImpl->ownFile && mImpl->ownFile->IsOpenForRead(); }

bool KFbxLegacyReader::ReadOptions(bool countIfMissing) { return ReadImportOptionsFrom(nullptr, countIfMissing); }

bool KFbxLegacyReader::ReadImportOptionsFrom(KFbxFieldFile* given, bool countIfMissing) {
  KFbxLegacyReaderImpl& impl = *mImpl;
  KFbxFieldFile* own = impl.UseFile(given ? given : impl.ownFile);
  if (!impl.file || !impl.file->IsOpenForRead()) {
    impl.UseFile(own);
    impl.SetError(eFileNotOpened);
    return false;
  }
  KFbxFieldFile& file = *impl.file;
  bool result = false;
  if (file.GetCurrentSection() < 0) {
    if (impl.twin->ReadSummary()) {
      impl.DetectLayout(true);
      result = true;
    } else if (countIfMissing && file.SelectFirstSection()) {
      impl.DetectLayout(false);
      impl.CountContents();
      file.EndSection();
      // As the FBX 6 reader: a binary file opened by name keeps the count.
      if (!given) impl.twin->AppendSummary(file.GetGivenPath());
      result = true;
    }
  } else if (countIfMissing) {
    impl.CountContents();
    result = true;
  }
  impl.UseFile(own);
  return result;
}

bool KFbxLegacyReader::ReadDocument(KFbxDocument* document) {
  KFbxScene* scene = SceneToRead(document, true);
  if (!scene) return false;
  // Numbers are parsed in the C format by the field file: no locale switch.
  return ReadSceneFrom(scene, nullptr);
}

bool KFbxLegacyReader::ReadSceneFrom(KFbxScene* scene, KFbxFieldFile* given) {
  KFbxLegacyReaderImpl& impl = *mImpl;
  if (!scene) {
    impl.SetError(eStreamOptionsNotSet);
    return false;
  }
  impl.objectMap.clear();
  KFbxFieldFile* own = impl.UseFile(given ? given : impl.ownFile);
  bool ok = true;
  if (!impl.file || !impl.file->IsOpenForRead()) {
    impl.SetError(eFileNotOpened);
    ok = false;
  }
  if (ok) {
    if (impl.file->GetCurrentSection() < 0) {
      ok = impl.file->SelectFirstSection();
      if (ok)
        impl.DetectLayout(false);
      else
        impl.SetErrorFromFile();
      if (ok && !given) {
        // The model layout's writers end with the time settings, the object
        // layout's with the takes.
        static const char* const kModelLast[] = {"Settings", nullptr};
        static const char* const kObjectLast[] = {"Takes", nullptr};
        impl.WarnWithoutLastSection(impl.layout == eObjectLayout ? kObjectLast : kModelLast, GetWarningTextObject());
      }
    } else if (!given) {
      impl.file->RewindScope();
    } else {
      // Nested content: its own scope says which layout it has.
      impl.layout = impl.file->GetInstanceCountOf("Objects") > 0 ? eObjectLayout : eModelLayout;
    }
  }
  // A protected file reads only with its password (never logged).
  if (ok && !given && impl.file->IsPasswordProtected() &&
      !impl.file->CheckPassword(impl.twin->StringOption("Password", "").Text())) {
    impl.SetError(eWrongPassword);
    ok = false;
  }
  if (ok) {
    ok = impl.ReadScene(scene) && impl.CheckFileDamage();
  } else {
    if (KFbxSceneCameraSettings* cameras = scene->GetCameraSettings()) cameras->SetCameraSwitcher(nullptr);
    scene->Clear();
  }
  impl.UseFile(own);
  return ok;
}

KFbxDocumentInfo* KFbxLegacyReader::GetDocumentInfo() { return mImpl->twin->sceneInfo; }

KPtrArray<KFbxTakeEntry*>* KFbxLegacyReader::GetTakeEntries() { return &mImpl->twin->takes; }

void KFbxLegacyReader::SetMediaFolder(const char* folder) {
  if (mImpl->ownFile) mImpl->ownFile->SetMediaFolder(folder);
}

KFbxReader* KFbxMakeLegacyReader(KFbxKitManager* manager, KFbxImporter* importer, int index) {
  return KFbxNew<KFbxLegacyReader>(manager, importer, index);
}

void KFbxLegacyReaderInitialize() {
  KFbxFbxReadersInitialize();
  KFbxSetFbxLegacyReaderClass(&KFbxMakeLegacyReader);
  // Only the reading half of the transfer: the writing half is the legacy writer's.
  KFbxLegacyFbxTransfer transfer = KFbxGetLegacyFbxTransfer();
  transfer.readFromFieldFile = &LegacyTransferRead;
  transfer.readOptionsFromFieldFile = &LegacyTransferOptions;
  KFbxSetLegacyFbxTransfer(&transfer);
}
