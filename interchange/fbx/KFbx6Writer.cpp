/*
 * Writes a document as an FBX 6 file, section by section, through a field file held in a separate
 * data object. OpenOutput creates the file, WriteDocument prepares the scene and has WriteContent
 * write the sections, and CloseOutput reports whether the file was finished without error. Writing
 * changes the scene for a while: moved shape animation, scene preparation and flattening are
 * undone afterwards, also when a section failed. WriteContent can write into a file supplied by
 * the caller as well, and then leaves out the closing steps that belong to a whole file.
 */
#include "interchange/fbx/KFbx6Writer.h"

#include "interchange/animation/KFbxMaterialConverter.h"

#include "interchange/base/animation/KFCurveAnimationDefaults.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/plugins/KFbxPluginHolder.h"
#include "interchange/fbx/KFbx6WriterImpl.h"
#include "interchange/fbx/KFbxSceneLayerConversions.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOEvents.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/document/KFbxScene.h"

namespace {

// Put in front of each option name: "EMBEDDED" is looked up as "Export|AdvOptGrp|Fbx|EMBEDDED".
const char* const kFbx6Options = "Export|AdvOptGrp|Fbx|";

// Linking the writer installs its creator before main.
const bool kFbx6WriterInstalled = (KFbxFbx6WritersInitialize(), true);

// Returns null for a null document and for one that is not a scene; callers then leave out the
// steps that need a scene.
KFbxScene* Fbx6SceneOf(KFbxDocument* document) {
  return document && document->Is(KFbxScene::ClassId()) ? static_cast<KFbxScene*>(document) : nullptr;
}

void Fbx6NotifyPlugins(KFbxKitManager* manager, KFbxObject* scene, bool before) {
  for (KFbxPluginItem* plugin : KFbx7WriterImpl::LoadedPlugins(manager)) {
    if (before)
      plugin->BeforeWrite(scene);
    else
      plugin->AfterWrite(scene);
  }
}

}  // namespace

// ---- Data object -----------------------------------------------------------------

KFbx6WriterImpl::KFbx6WriterImpl(KFbx6Writer* owner, KFbxKitManager* kitManager, KFbxExporter* kitExporter)
    : writer(owner), manager(kitManager), exporter(kitExporter), shared(nullptr, kitManager, kitExporter) {}

KFbx6WriterImpl::~KFbx6WriterImpl() {
  // `shared` only borrows the file and is destroyed after this body, so its pointer is cleared
  // before the file is deleted.
  shared.file = nullptr;
  if (ownsFile) KFbxDelete(file);
}

bool KFbx6WriterImpl::BoolOption(const char* name, bool defaultValue) const {
  KFbxIOSettings* settings = Settings();
  return settings ? settings->GetBoolOption((KString(kFbx6Options) + name).Text(), defaultValue) : defaultValue;
}

KString KFbx6WriterImpl::StringOption(const char* name, const char* defaultValue) const {
  KFbxIOSettings* settings = Settings();
  return settings ? settings->GetStringOption((KString(kFbx6Options) + name).Text(), defaultValue)
                  : KString(defaultValue);
}

// Advances the progress by one object and picks up a cancel request, which WriteContent looks at
// once the objects are written. While inDefinitions is set nothing is counted.
void KFbx6WriterImpl::Step(const char* name) {
  if (!progress || inDefinitions) return;
  progress->Advance(1.0f, name);
  cancelled = progress->cancelled;
}

// The file's error codes start at 0 and a negative code means no error, so a test for "not zero"
// would be wrong here. Having no file counts as an error too.
bool KFbx6WriterImpl::FileHasError() const { return !file || file->GetLastErrorCode() >= 0; }

void KFbx6WriterImpl::SetError(int code) { writer->GetError().SetLastError(code); }

// Any file error found here is reported as eOutOfDiskSpace, whatever code the file itself holds.
bool KFbx6WriterImpl::CheckFile() {
  if (!FileHasError()) return true;
  SetError(KFbxWriter::eOutOfDiskSpace);
  return false;
}

// Needs a binary file: for a text file the answer is false even with the option on.
bool KFbx6WriterImpl::Embedding() const { return file && file->IsBinary() && BoolOption("EMBEDDED", false); }

// ---- Writer ----------------------------------------------------------------------

KFbx6Writer::KFbx6Writer(KFbxKitManager* manager, KFbxExporter* exporter, int fileFormat, int writerId)
    : KFbxWriter(manager, writerId), mImpl(KFbxNew<KFbx6WriterImpl>(this, manager, exporter)) {
  if (exporter) SetIOSettings(exporter->GetIOSettings());
  SetFileFormat(fileFormat);
}

KFbx6Writer::~KFbx6Writer() {
  // An output still open was never closed by a checked call: its write is
  // given up, not placed.
  AbandonOutput();
  KFbxDelete(mImpl);
}

int KFbx6Writer::ParseVersionTag(const KString& tag) { return KFbx6ScenePreparation::ParseVersionTag(tag); }

void KFbx6Writer::SetFileFormat(int format) {
  if (mImpl) mImpl->fileFormat = format;
}

int KFbx6Writer::GetFileFormat() const { return mImpl ? mImpl->fileFormat : eBINARY; }

KFbxFieldFile* KFbx6Writer::GetFieldFile() const { return mImpl ? mImpl->file : nullptr; }

bool KFbx6Writer::OpenOutput(const char* fileName) {
  if (!mImpl) return false;
  KFbx6WriterImpl& impl = *mImpl;
  // A file object that is already held is used again. A new one belongs to the writer, which
  // ownsFile records so that it is deleted later.
  if (!impl.file) {
    impl.file = KFbxNew<KFbxFieldFile>();
    impl.ownsFile = impl.file != nullptr;
    if (!impl.file) {
      GetError().SetLastError(eFileNotCreated);
      return false;
    }
    KFbxIOSettings* settings = GetIOSettings();
    impl.file->SetStreamBufferSetting(settings ? settings->GetIntOption("Export|AdvOptGrp|Cache|CacheSize", 8) : 8);
  }
  // A relative name is resolved against the current folder; a null name is treated as empty.
  KString path = KFbxGetFullPath(KFbxGetCurrentFolder().Text(), fileName ? fileName : "");
  impl.outputPath = path;
  impl.file->SetArraysAllowed(false);
  KFbxFileHeaderRecord header;
  header.fileVersion = 6100;
  header.timeStampValid = false;
  // An encrypted file is also a binary one, so eENCRYPTED passes true for both flags, eBINARY only
  // for the first.
  const bool binary = impl.fileFormat == eBINARY || impl.fileFormat == eENCRYPTED;
  if (impl.file->Create(path.Text(), this, binary, impl.fileFormat == eENCRYPTED, &header)) return true;
  const int fileCode = impl.file->GetLastErrorCode();
  // Code 0 from the file becomes eFileCorrupted and its eFileNotCreated keeps its meaning; all
  // others become eUnidentifiedError. The file's own text goes along, so the detail is not lost.
  const int code = fileCode == 0                                ? eFileCorrupted
                   : fileCode == KFbxFieldFile::eFileNotCreated ? eFileNotCreated
                                                                : eUnidentifiedError;
  GetError().SetLastErrorWithText(code, impl.file->GetLastErrorText());
  return false;
}

bool KFbx6Writer::CloseOutput() {
  if (!mImpl || !mImpl->file) {
    GetError().SetLastError(eFileNotOpened);
    return false;
  }
  KFbx6WriterImpl& impl = *mImpl;
  // Both checks count: Close can succeed although the file still holds an error from an earlier
  // write.
  bool result = impl.file->Close() && impl.file->GetLastErrorCode() < 0;
  if (!result) {
    // The error code and text are read here because the file object is deleted just below.
    if (impl.file->GetLastErrorCode() == KFbxFieldFile::eFileNotOpened)
      GetError().SetLastError(eFileNotOpened);
    else
      GetError().SetLastErrorWithText(eUnidentifiedError, impl.file->GetLastErrorText());
  }
  if (impl.ownsFile) KFbxDelete(impl.file);
  // Cleared whatever the result, so a second CloseOutput reports eFileNotOpened instead of
  // touching a deleted file.
  impl.file = nullptr;
  impl.ownsFile = false;
  return result;
}

// Reaches the file through mImpl, so the destructor has to call it before deleting the data
// object.
void KFbx6Writer::AbandonOutput() {
  if (mImpl) KFbxAbandonHeldFile(mImpl->file, mImpl->ownsFile);
}

bool KFbx6Writer::IsOutputOpen() { return mImpl && mImpl->file; }

void KFbx6Writer::TakeOptions() {}

bool KFbx6Writer::PrepareScene(KFbxDocument* document) {
  KFbxScene* scene = Fbx6SceneOf(document);
  if (!scene || !mImpl) return true;
  KFbxSceneLayerConversionsInitialize();
  // Shape animation is moved first, so the preparation works on the scene as the move left it.
  // FinishScene therefore undoes the two in reverse order.
  mImpl->shapeAnimation.Move(scene);
  mImpl->preparation.Prepare(scene, GetFileVersion());
  // The older version tags keep textures in the geometry layers.
  if (ParseVersionTag(GetFileVersion()) != 0) KFbxMaterialConverter(GetManager()).AssignTexturesToLayers(scene);
  return true;
}

bool KFbx6Writer::FinishScene(KFbxDocument* document) {
  KFbxScene* scene = Fbx6SceneOf(document);
  if (!scene || !mImpl) return true;
  mImpl->preparation.Restore(scene);
  mImpl->shapeAnimation.Restore();
  return true;
}

void KFbx6Writer::WriteObjectProperties(KFbxObject* object) {
  if (!mImpl || !object) return;
  mImpl->Step(object->GetName());
  mImpl->WriteProperties(object);
  mImpl->shared.WriteObjectFlags(object);
}

void KFbx6Writer::SetProgressMeter(KFbxProgress* progress) {
  if (mImpl) mImpl->progress = progress;
}

bool KFbx6Writer::WriteDocument(KFbxDocument* document) {
  if (!document) {
    GetError().SetLastError(eInvalidDocumentHandle);
    return false;
  }
  if (!mImpl) return false;
  KFbx6WriterImpl& impl = *mImpl;
  KFbxScene* scene = Fbx6SceneOf(document);
  // Both flags are on only for this version tag and are cleared at the end, so they last for one
  // WriteDocument call.
  impl.templates = impl.allPropertyTypes = GetFileVersion() == "FBX200900v7";
  // The steps are nested: the pre-export event comes before the scene is changed and the
  // post-export event after it is restored, while plugins are called in between, on the prepared
  // scene both times.
  document->Emit(KFbxEventPreExport(document));
  if (scene) {
    PrepareScene(scene);
    Fbx6NotifyPlugins(GetManager(), scene, true);
  }
  // The result is kept and not returned at once, so that plugins are notified and the scene is
  // restored after a failed write too.
  const bool result = WriteContent(document, nullptr);
  if (scene) {
    Fbx6NotifyPlugins(GetManager(), scene, false);
    FinishScene(scene);
  }
  document->Emit(KFbxEventPostExport(document));
  impl.templates = impl.allPropertyTypes = false;
  return result;
}

bool KFbx6Writer::WriteContent(KFbxDocument* document, KFbxFieldFile* file) {
  if (!document) {
    GetError().SetLastError(eInvalidDocumentHandle);
    return false;
  }
  if (!mImpl) return false;
  KFbx6WriterImpl& impl = *mImpl;
  impl.flattening.Flatten(document);
  // The writer's own file is remembered while a supplied one takes its place. ownsFile is off for
  // that time, so the caller's file is not deleted as if it were the writer's.
  KFbxFieldFile* ownFile = impl.file;
  const bool ownsFile = impl.ownsFile;
  if (file) {
    impl.file = file;
    impl.ownsFile = false;
  } else if (!impl.file) {
    // Flattening has already happened by now, so this early return has to undo it as well.
    impl.flattening.Restore();
    GetError().SetLastError(eFileNotCreated);
    return false;
  }
  KFbxFieldFile& out = *impl.file;
  impl.shared.file = &out;
  impl.scene = Fbx6SceneOf(document);
  impl.document = document;
  impl.cancelled = false;
  impl.inDefinitions = true;
  impl.attributeTemplatesWritten = false;
  impl.definitions.Clear();
  if (impl.scene) {
    KFbxSceneLayerConversionsInitialize();
    impl.scene->PrepareMaterialsForSave();
    impl.scene->PrepareLayerTexturesForSave();
  }

  // From here `result` carries the outcome along: a section is written only if those before it
  // succeeded. If the file fails during the definitions, objects, connections and takes are
  // skipped, but the cleanup at the end still runs.
  bool result = impl.WriteDescriptionSection(document);
  if (result) {
    impl.references.clear();
    result = impl.WriteReferencesSection(document);
  }
  if (result) {
    impl.WriteDefinitionsSection(document);
    result = impl.CheckFile();
  }
  if (result) {
    impl.WriteObjectsSection(document);
    // A cancelled export ends as false without an error being set here.
    result = impl.CheckFile() && !impl.cancelled;
  }
  // Not tied to `result`, so a given password is written even after a failed section. Its own
  // error is reported only if nothing failed earlier, which keeps the first error. An empty
  // password writes nothing.
  if (impl.BoolOption("Password_Enable", true)) {
    KString password = impl.StringOption("Password", "");
    if (!password.IsEmpty() && !out.WritePasswordValue(password.Text())) {
      if (result) GetError().SetLastErrorWithText(eUnidentifiedError, out.GetLastErrorText());
      result = false;
    }
  }
  if (result) {
    impl.WriteConnectionsSection(document);
    result = impl.CheckFile();
  }
  // Animation and global settings are written unless an option turns them off; the latter also
  // need the document to be a scene.
  if (result && impl.BoolOption("Animation", true)) {
    impl.WriteTakesSection(document);
    result = impl.CheckFile();
  }
  if (result && impl.scene && impl.BoolOption("Global_Settings", true)) result = impl.WriteVersion5Section(impl.scene);
  // With a supplied file only the writer's own file and its ownership are put back; ending the
  // section and writing the summary are done for the writer's own output alone.
  if (file) {
    impl.file = ownFile;
    impl.ownsFile = ownsFile;
  } else {
    out.EndSection();
    if (result && impl.scene) impl.WriteSummarySection(impl.scene);
  }
  // The file may belong to the caller, so no pointer to it is kept after the call.
  impl.shared.file = nullptr;
  impl.flattening.Restore();
  impl.definitions.Clear();
  impl.references.clear();
  impl.scene = nullptr;
  impl.document = nullptr;
  return result;
}

// ---- Registration -------------------------------------------------------------------

KFbxWriter* KFbxCreateFbx6Writer(KFbxKitManager* manager, KFbxExporter* exporter, int subIndex, int index) {
  // A negative mode means that the sub-index stands for no format of this writer, and no writer is
  // created.
  const int format = KFbxFbxWriterFileMode(subIndex);
  if (format < 0) return nullptr;
  (void)kFbx6WriterInstalled;
  return KFbxNew<KFbx6Writer>(manager, exporter, format, index);
}

// Runs during static initialization through kFbx6WriterInstalled, so KFbxSetBuiltInWriterCreate
// must not depend on anything that is set up in main.
void KFbxFbx6WritersInitialize() { KFbxSetBuiltInWriterCreate(eKFbxBuiltInFbx6Writers, &KFbxCreateFbx6Writer); }
