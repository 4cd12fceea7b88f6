/*
 * Saves a document as an FBX 7 file, as version 7100 when the version tag is FBX201100 and as 7200
 * otherwise. WriteDocument sets the current scene and document on the shared implementation
 * object, then runs WriteContent inside the framing helper; WriteContent resets the per-write
 * state and writes the header, the documents section and the content sections. For 7100,
 * PrepareScene changes the scene itself and FinishScene undoes that from lists kept in the
 * implementation, so the two calls must be paired around the write. The creator is registered
 * during static initialisation.
 */
#include "interchange/fbx/v7/KFbx7Writer.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/plugins/KFbxPluginLoader.h"
#include "interchange/fbx/v7/KFbx7WriterImpl.h"
#include "interchange/fbx/common/KFbxSceneLayerConversions.h"
#include "interchange/io/KFbxIOEvents.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/document/KFbxScene.h"

namespace {

// Linking the writer installs its creator before main.
const bool kFbx7WriterInstalled = (KFbxFbxWritersInitialize(), true);

// Classes that a 7100 file cannot hold: hidden by PrepareScene, shown again
// by FinishScene.
const EKFbxKernelClass kHiddenFor7100[] = {eKFbxClass_KFbxBlendShape, eKFbxClass_KFbxBlendShapeChannel,
                                           eKFbxClass_KFbxShape, eKFbxClass_KFbxLine, eKFbxClass_KFbxProceduralTexture};

// Sets flag 1 on the objects of those classes that do not carry it yet and
// lists them in hidden; objects left out before the write keep their flag.
void HideClassesFor7100(KFbxScene* scene, std::vector<KFbxObject*>& hidden) {
  for (EKFbxKernelClass row : kHiddenFor7100) {
    KFbxClassHandle classId = KFbxKernelClassId(row);
    if (!classId.IsValid()) continue;
    for (int i = scene->GetSrcObjectCount(&classId) - 1; i >= 0; --i) {
      KFbxObject* object = scene->GetSrcObject(&classId, i);
      // An object that turns up under two of the classes is listed once, because the first pass
      // has already set its flag.
      if (!object || object->GetFlag(1)) continue;
      object->SetFlag(1, true);
      hidden.push_back(object);
    }
  }
}

}  // namespace

// ---- Data object ---------------------------------------------------------------

KFbx7WriterImpl::KFbx7WriterImpl(KFbx7Writer* owner, KFbxKitManager* kitManager, KFbxExporter* kitExporter)
    : KFbxWriterCore(owner, kitManager, kitExporter), writer(owner) {}

KFbx7WriterImpl::~KFbx7WriterImpl() {
  if (anyObject) anyObject->Release();
}

// Ids are handed out on first request, so they depend on call order. After WriteContent sets
// nextId to 1, the first object asked for gets 1, the next gets 2, and asking for the first again
// returns 1. The scene's root node is 0 and takes no number; null gives -1.
int64_t KFbx7WriterImpl::GetObjectId(const KFbxObject* object) {
  if (!object) return -1;
  if (scene && object == reinterpret_cast<const KFbxObject*>(scene->GetRootNode())) return 0;
  auto found = ids.find(object);
  if (found != ids.end()) return found->second;
  ids.emplace(object, nextId);
  return nextId++;
}

void KFbx7WriterImpl::SetError(int code) {
  // A write the file refused carries the file's reason (the system's text).
  if (code == KFbxWriter::eOutOfDiskSpace && file && file->GetLastErrorCode() >= 0)
    writer->GetError().SetLastErrorWithText(code, file->GetLastErrorText());
  else
    writer->GetError().SetLastError(code);
}

void KFbx7WriterImpl::SetErrorFromFile() {
  // With no file the code is -1, which matches no case below, so eUnidentifiedError is stored
  // without text.
  const int fileCode = file ? file->GetLastErrorCode() : -1;
  int code = KFbxWriter::eUnidentifiedError;
  if (fileCode == 0 || fileCode == KFbxFieldFile::eNoSpaceLeftOnDevice)
    code = KFbxWriter::eFileCorrupted;
  else if (fileCode == KFbxFieldFile::eFileNotCreated)
    code = KFbxWriter::eFileNotCreated;
  if (file && fileCode >= 0)
    writer->GetError().SetLastErrorWithText(code, file->GetLastErrorText());
  else
    writer->GetError().SetLastError(code);
}

// ---- Writer --------------------------------------------------------------------

using KFbx7WriterBase = KFbxVersionWriter<KFbx7WriterImpl>;

template <> int KFbx7WriterBase::ParseVersionTag(const KString& tag) {
  if (tag == "FBX201100") return 2011;
  if (tag == "FBX201200") return 2012;
  return 0;
}

template <> bool KFbx7WriterBase::OpenOutput(const char* fileName) {
  if (!PrepareOutput(fileName)) return false;
  KFbx7WriterImpl& impl = *mImpl;
  impl.file->SetArraysAllowed(true);
  // FBX201100 parses to 2011 and gives 7100; FBX201200 gives 2012 and an unknown tag gives 0, and
  // both end up as 7200.
  const int version = ParseVersionTag(GetFileVersion()) == 2011 ? 7100 : 7200;
  return FinishOutput(
      impl.file->CreateForWrite(impl.outputPath.Text(), this, version, impl.Binary(), impl.fileFormat == eENCRYPTED));
}

// Overwrites whatever the caller had set for the three switches. They stay set even if the list of
// skipped properties is not found.
template <> void KFbx7WriterBase::TakeOptions() {
  KFbxIOSettings* settings = GetIOSettings();
  if (!settings) return;
  settings->SetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", true);
  settings->SetBoolOption("Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", true);
  settings->SetBoolOption("Export|AdvOptGrp|Fbx|Compress_Arrays", true);
  KFbxProperty list = settings->FindOption("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties");
  if (!list.IsValid()) return;
  static const char* const kSkipped[] = {"thumbnail", "DescAbsoluteURL", "DescRelativeURL"};
  for (int i = 0; i < 3; ++i) {
    KString name = KString("#") + KString(i);
    KString value = kSkipped[i];
    KFbxProperty item =
        settings->AddOption(list, name.Text(), KFbxGetBuiltInDataType(eDTKString), "", &value, eKFbxString);
    (void)item;
  }
}

template <> bool KFbx7WriterBase::PrepareScene(KFbxDocument* document) {
  KFbxScene* scene = KFbxWriterCore::SceneOf(document);
  if (!scene) return true;
  KFbxSceneLayerConversionsInitialize();
  scene->PrepareMaterialsForSave();
  scene->PrepareLayerTexturesForSave();
  if (GetFileVersion() != "FBX201100") return true;
  // A 7100 file holds no blend-shape channels: their animation goes on the geometry.
  if (!mImpl) return true;
  mImpl->shapeAnimation.Move(scene);
  // The list holds plain pointers that FinishScene follows, so objects hidden here must stay alive
  // until then.
  mImpl->hiddenForWrite.clear();
  HideClassesFor7100(scene, mImpl->hiddenForWrite);
  return true;
}

// The version tag must still be the one PrepareScene saw. If it changed from FBX201100 in between,
// the hidden objects would keep flag 1 and the shape animation would stay moved. The material and
// texture preparation is not undone here.
template <> bool KFbx7WriterBase::FinishScene(KFbxDocument* document) {
  KFbxScene* scene = KFbxWriterCore::SceneOf(document);
  if (!scene || GetFileVersion() != "FBX201100" || !mImpl) return true;
  for (KFbxObject* object : mImpl->hiddenForWrite)
    object->SetFlag(1, false);
  mImpl->hiddenForWrite.clear();
  mImpl->shapeAnimation.Restore();
  return true;
}

template <> void KFbx7WriterBase::WriteObjectProperties(KFbxObject* object) {
  if (!mImpl || !object) return;
  mImpl->Step(object->GetName());
  mImpl->WriteProperties(object);
  mImpl->WriteObjectFlags(object);
}

template <> bool KFbx7WriterBase::WriteContent(KFbxDocument* document, KFbxFieldFile* file) {
  if (!CheckDocument(document) || !mImpl) return false;
  KFbx7WriterImpl& impl = *mImpl;
  impl.scene = KFbxWriterCore::SceneOf(document);
  impl.document = document;
  // The map is keyed by address, so an entry left from an earlier write could give an old id to a
  // new object at the same address.
  impl.ids.clear();
  impl.nextId = 1;
  impl.inFile.clear();
  impl.cancelled = false;
  impl.inDefinitions = true;
  impl.definitions.Clear();
  // Must succeed before impl.file is used below; a failure leaves before anything is written.
  if (!impl.TakeOutput(file)) {
    GetError().SetLastError(eFileNotCreated);
    return false;
  }
  KFbxFieldFile& out = *impl.file;
  out.SetArraysAllowed(true);
  out.SetCompressArrays(impl.BoolOption("Compress_Arrays", true));
  out.SetCompressMinSize(impl.IntOption("Compress_Minsize", 1024));
  out.SetCompressLevel(impl.IntOption("Compress_Level", 1));

  bool result = impl.WriteHeader(document);
  // Objects of other documents that this one's objects are instanced from
  // are written inside it, in an "Externals" sub-document.
  const bool collapse = impl.BoolOption("COLLAPSE EXTERNALS", true);
  if (result && collapse) result = impl.CollapseExternals(document);
  if (result) result = impl.WriteDocumentsSection(document);
  // Called even after an earlier step failed, with that result passed in. Animation is requested
  // only when the document has a scene.
  result = KFbxWriteContentSections(impl, document, result, impl.scene && impl.BoolOption("Animation", true),
                                    [&] { impl.SetErrorFromFile(); });
  // From here on the clean-up runs on success and failure alike.
  if (!impl.RestoreOutput()) out.EndSection();
  impl.references.clear();
  // Also reached when WriteHeader failed and CollapseExternals was therefore skipped.
  if (collapse) impl.RestoreExternals();
  return result;
}

// Refuses to start while an earlier error is still recorded, since an error id of 0 or more counts
// as one.
template <> bool KFbx7WriterBase::WriteDocument(KFbxDocument* document) {
  if (!CheckDocument(document) || GetError().GetLastErrorID() >= 0 || !mImpl) return false;
  KFbx7WriterImpl& impl = *mImpl;
  impl.scene = KFbxWriterCore::SceneOf(document);
  impl.document = document;
  const bool result = WriteDocumentFramed(document, [&] { return WriteContent(document, nullptr); });
  // Cleared so that the pointers do not outlast the call. From then on GetObjectId no longer
  // recognises the root node as 0.
  impl.scene = nullptr;
  impl.document = nullptr;
  return result;
}

KFbx7Writer::KFbx7Writer(KFbxKitManager* manager, KFbxExporter* exporter, int fileFormat, int writerId)
    : KFbx7WriterBase(manager, writerId, kKFbxWriterFileErrors) {
  mImpl = AdoptCore(KFbxNew<KFbx7WriterImpl>(this, manager, exporter), exporter);
  SetFileFormat(fileFormat);
}

KFbx7Writer::~KFbx7Writer() { ReleaseCore(mImpl); }

// Has to come after the specialisations above: those members keep their own bodies, and the
// remaining ones are generated from the template here.
template class KFbxVersionWriter<KFbx7WriterImpl>;

// ---- Registration -----------------------------------------------------------------

KFbxWriter* KFbxCreateFbx7Writer(KFbxKitManager* manager, KFbxExporter* exporter, int subIndex, int index) {
  (void)kFbx7WriterInstalled;
  return KFbxCreateWriterOfMode<KFbx7Writer>(manager, exporter, subIndex, index);
}

// Runs before main, so it must not rely on globals of other source files already being
// constructed.
void KFbxFbxWritersInitialize() { KFbxSetBuiltInWriterCreate(eKFbxBuiltInFbx7Writers, &KFbxCreateFbx7Writer); }
