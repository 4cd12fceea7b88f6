/*
 * Supplies the 6.1 behaviour of the KFbxVersionWriter template by specialising its steps for
 * KFbx6WriterImpl, which holds the state of a write. OpenOutput creates the file, WriteDocument
 * chooses the variant and passes WriteContent to the shared framing, and WriteContent emits the
 * sections in order. PrepareScene and FinishScene are a matched pair that changes the scene and
 * changes it back. WriteContent sets up the per-document state on entry and clears its pointers
 * and tables at the end, so one document's data does not carry over into the next.
 */
#include "interchange/fbx/v6/KFbx6Writer.h"

#include "interchange/animation/KFbxMaterialConverter.h"

#include "interchange/base/animation/KFCurveAnimationDefaults.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/plugins/KFbxPluginLoader.h"
#include "interchange/fbx/v6/KFbx6WriterImpl.h"
#include "interchange/fbx/common/KFbxSceneLayerConversions.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOEvents.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/document/KFbxScene.h"

namespace {

// Linking the writer installs its creator before main.
const bool kFbx6WriterInstalled = (KFbxFbx6WritersInitialize(), true);

}  // namespace

// ---- Data object -----------------------------------------------------------------

KFbx6WriterImpl::KFbx6WriterImpl(KFbx6Writer* owner, KFbxKitManager* kitManager, KFbxExporter* kitExporter)
    : KFbxWriterCore(owner, kitManager, kitExporter), writer(owner), shared(nullptr, kitManager, kitExporter) {}

// The body runs before the members are destroyed, so shared no longer points at the file when its
// own destructor runs.
KFbx6WriterImpl::~KFbx6WriterImpl() { shared.file = nullptr; }

void KFbx6WriterImpl::SetError(int code) { writer->GetError().SetLastError(code); }

bool KFbx6WriterImpl::CheckFile() {
  if (!FileHasError()) return true;
  SetError(KFbxWriter::eOutOfDiskSpace);
  return false;
}

// Needs an open binary file as well as the option, which counts as off when absent; an ASCII file
// therefore never embeds.
bool KFbx6WriterImpl::Embedding() const { return file && file->IsBinary() && BoolOption("EMBEDDED", false); }

// ---- Writer ----------------------------------------------------------------------

using KFbx6WriterBase = KFbxVersionWriter<KFbx6WriterImpl>;

template <> int KFbx6WriterBase::ParseVersionTag(const KString& tag) { return KFbx6ScenePreparation::ParseVersionTag(tag); }

template <> bool KFbx6WriterBase::OpenOutput(const char* fileName) {
  if (!PrepareOutput(fileName)) return false;
  KFbx6WriterImpl& impl = *mImpl;
  // Set before Create, so that it already holds when the header record is written.
  impl.file->SetArraysAllowed(false);
  KFbxFileHeaderRecord header;
  header.fileVersion = 6100;
  header.timeStampValid = false;
  return FinishOutput(
      impl.file->Create(impl.outputPath.Text(), this, impl.Binary(), impl.fileFormat == eENCRYPTED, &header));
}

template <> void KFbx6WriterBase::TakeOptions() {}

template <> bool KFbx6WriterBase::PrepareScene(KFbxDocument* document) {
  KFbxScene* scene = KFbxWriterCore::SceneOf(document);
  // A document that is not a scene needs no preparation, and that counts as success.
  if (!scene || !mImpl) return true;
  KFbxSceneLayerConversionsInitialize();
  // Move comes before Prepare, and FinishScene undoes the two in reverse. Prepare and Restore thus
  // both see the moved arrangement, which the matching of saved flags by position depends on.
  mImpl->shapeAnimation.Move(scene);
  mImpl->preparation.Prepare(scene, GetFileVersion());
  // The older version tags keep textures in the geometry layers.
  if (ParseVersionTag(GetFileVersion()) != 0) {
    // Only tags in the version table get here: "FBX200900" does, while "FBX200900v7" parses to 0
    // and skips it.
    KFbxMaterialConverter(GetManager()).AssignTexturesToLayers(scene);
  }
  return true;
}

template <> bool KFbx6WriterBase::FinishScene(KFbxDocument* document) {
  KFbxScene* scene = KFbxWriterCore::SceneOf(document);
  if (!scene || !mImpl) return true;
  mImpl->preparation.Restore(scene);
  mImpl->shapeAnimation.Restore();
  return true;
}

template <> void KFbx6WriterBase::WriteObjectProperties(KFbxObject* object) {
  if (!mImpl || !object) return;
  mImpl->Step(object->GetName());
  mImpl->WriteProperties(object);
  mImpl->shared.WriteObjectFlags(object);
}

template <> bool KFbx6WriterBase::WriteContent(KFbxDocument* document, KFbxFieldFile* file) {
  if (!CheckDocument(document) || !mImpl) return false;
  KFbx6WriterImpl& impl = *mImpl;
  // Flattening precedes taking the output, so the early return below has to undo it too.
  impl.flattening.Flatten(document);
  if (!impl.TakeOutput(file)) {
    impl.flattening.Restore();
    GetError().SetLastError(eFileNotCreated);
    return false;
  }
  KFbxFieldFile& out = *impl.file;
  // Both writers of content must use the same file; shared only borrows the pointer, which is
  // cleared again after the last section.
  impl.shared.file = &out;
  impl.scene = KFbxWriterCore::SceneOf(document);
  impl.document = document;
  impl.cancelled = false;
  impl.inDefinitions = true;
  impl.attributeTemplatesWritten = false;
  impl.definitions.Clear();
  // The scene pointer is null for any other kind of document, and the scene-only steps here and
  // below are then skipped.
  if (impl.scene) {
    KFbxSceneLayerConversionsInitialize();
    impl.scene->PrepareMaterialsForSave();
    impl.scene->PrepareLayerTexturesForSave();
  }

  bool result = impl.WriteDescriptionSection(document);
  // Receives the result so far, so a failed description section is known to it. The callback
  // copies the file's own error text to the writer's error.
  result = KFbxWriteContentSections(impl, document, result, impl.BoolOption("Animation", true), [&] {
    GetError().SetLastErrorWithText(eUnidentifiedError, out.GetLastErrorText());
  });
  if (result && impl.scene && impl.BoolOption("Global_Settings", true)) result = impl.WriteVersion5Section(impl.scene);
  // EndSection runs here even after a failed write, whereas the summary also needs success and a
  // scene.
  if (!impl.RestoreOutput()) {
    out.EndSection();
    if (result && impl.scene) impl.WriteSummarySection(impl.scene);
  }
  impl.shared.file = nullptr;
  // Waits until the last section is out, because the sections are written from the flattened
  // document.
  impl.flattening.Restore();
  impl.definitions.Clear();
  impl.references.clear();
  impl.inFile.clear();
  impl.scene = nullptr;
  impl.document = nullptr;
  return result;
}

template <> bool KFbx6WriterBase::WriteDocument(KFbxDocument* document) {
  if (!CheckDocument(document) || !mImpl) return false;
  KFbx6WriterImpl& impl = *mImpl;
  // Both switches depend on an exact match of the tag. They are set back to false below, which is
  // why the result is held in a variable first.
  impl.templates = impl.allPropertyTypes = GetFileVersion() == "FBX200900v7";
  const bool result = WriteDocumentFramed(document, [&] { return WriteContent(document, nullptr); });
  impl.templates = impl.allPropertyTypes = false;
  return result;
}

KFbx6Writer::KFbx6Writer(KFbxKitManager* manager, KFbxExporter* exporter, int fileFormat, int writerId)
    : KFbx6WriterBase(manager, writerId, kKFbxWriterFileErrors) {
  // The core receives this writer as its owner and reports errors through it, so it must not
  // outlive the writer; the destructor releases it.
  mImpl = AdoptCore(KFbxNew<KFbx6WriterImpl>(this, manager, exporter), exporter);
  SetFileFormat(fileFormat);
}

KFbx6Writer::~KFbx6Writer() { ReleaseCore(mImpl); }

// Instantiates the members not specialised above. It has to stay below the specialisations, since
// C++ does not allow a member to be specialised after it has been instantiated.
template class KFbxVersionWriter<KFbx6WriterImpl>;

// ---- Registration -------------------------------------------------------------------

KFbxWriter* KFbxCreateFbx6Writer(KFbxKitManager* manager, KFbxExporter* exporter, int subIndex, int index) {
  (void)kFbx6WriterInstalled;
  return KFbxCreateWriterOfMode<KFbx6Writer>(manager, exporter, subIndex, index);
}

// Also runs during static initialisation, through kFbx6WriterInstalled, so it must not rely on
// static objects of other source files being constructed.
void KFbxFbx6WritersInitialize() { KFbxSetBuiltInWriterCreate(eKFbxBuiltInFbx6Writers, &KFbxCreateFbx6Writer); }
