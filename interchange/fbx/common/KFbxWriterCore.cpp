// The private state and output steps the FBX writers of every version share.

#include "interchange/fbx/common/KFbxWriterCore.h"
#include "interchange/fbx/common/KFbxWriterBodies.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxProgress.h"
#include "interchange/base/plugins/KFbxPluginLoader.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOEvents.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/document/KFbxScene.h"

namespace {

// Keeps the state and output steps that the FBX writers share: option lookup, the field file's
// creation, closing and abandoning, and the frame around a document write. KFbxWriterCore holds
// the file with its ownership, path, format and progress; KFbxFieldFileWriter works on it through
// mCore and turns file failures into the writer codes in mErrors. PrepareOutput comes first, then
// the derived writer's creation step, FinishOutput, the content, and CloseOutput or AbandonOutput.
// A write into a caller's file swaps that file in with TakeOutput and back out with RestoreOutput.
KString FbxExportOption(const char* name) { return KString("Export|AdvOptGrp|Fbx|") + name; }

}  // namespace

KFbxWriterCore::KFbxWriterCore(KFbxWriter* writer, KFbxKitManager* kitManager, KFbxExporter* kitExporter)
    : owner(writer), manager(kitManager), exporter(kitExporter) {}

KFbxWriterCore::~KFbxWriterCore() {
  // A file lent through TakeOutput has ownsFile false, so it stays with its caller.
  if (ownsFile) KFbxDelete(file);
}

bool KFbxWriterCore::BoolOption(const char* name, bool defaultValue) const {
  KFbxIOSettings* settings = Settings();
  // The default answers when there is no owner or no settings. The name "Password_Enable" is
  // looked up as "Export|AdvOptGrp|Fbx|Password_Enable".
  return settings ? settings->GetBoolOption(FbxExportOption(name).Text(), defaultValue) : defaultValue;
}

int KFbxWriterCore::IntOption(const char* name, int defaultValue) const {
  KFbxIOSettings* settings = Settings();
  return settings ? settings->GetIntOption(FbxExportOption(name).Text(), defaultValue) : defaultValue;
}

KString KFbxWriterCore::StringOption(const char* name, const char* defaultValue) const {
  KFbxIOSettings* settings = Settings();
  return settings ? settings->GetStringOption(FbxExportOption(name).Text(), defaultValue) : KString(defaultValue);
}

// Field file codes from 0 up are errors, 0 included; a negative code means none.
bool KFbxWriterCore::FileHasError() const { return !file || file->GetLastErrorCode() >= 0; }

bool KFbxWriterCore::TakeOutput(KFbxFieldFile* given) {
  outputGiven = given != nullptr;
  if (!given) return file != nullptr;
  // The own file and its ownership are set aside together. There is one slot for them, so each
  // call with a given file needs its RestoreOutput before the next.
  heldFile = file;
  heldOwnsFile = ownsFile;
  file = given;
  ownsFile = false;
  return true;
}

bool KFbxWriterCore::RestoreOutput() {
  // The flag decides, not heldFile, because the own file set aside may itself have been null.
  if (!outputGiven) return false;
  file = heldFile;
  ownsFile = heldOwnsFile;
  heldFile = nullptr;
  heldOwnsFile = false;
  outputGiven = false;
  return true;
}

void KFbxWriterCore::Step(const char* name) {
  // inDefinitions starts true, so no step is counted until a writer clears it.
  if (!progress || inDefinitions) return;
  progress->Advance(1.0f, name);
  cancelled = progress->cancelled;
}

std::vector<KFbxPluginModule*> KFbxWriterCore::LoadedPlugins(KFbxKitManager* kitManager) {
  std::vector<KFbxPluginModule*> loaded;
  if (!kitManager) return loaded;
  KPtrArray<KFbxPluginModule*> plugins;
  kitManager->GetPlugins(plugins);
  // Null entries are dropped here, so callers use each pointer unchecked.
  for (int i = 0; i < plugins.GetCount(); ++i)
    if (KFbxPluginModule* plugin = plugins.GetAt(i)) loaded.push_back(plugin);
  return loaded;
}

KFbxScene* KFbxWriterCore::SceneOf(KFbxDocument* document) {
  return document && document->Is(KFbxScene::ClassId()) ? static_cast<KFbxScene*>(document) : nullptr;
}

bool KFbxWriterCore::Binary() const {
  return fileFormat == KFbxFieldFileWriter::eBINARY || fileFormat == KFbxFieldFileWriter::eENCRYPTED;
}

KFbxFieldFileWriter::KFbxFieldFileWriter(KFbxKitManager* manager, int writerId, const FileErrors& errors)
    : KFbxWriter(manager, writerId), mErrors(errors) {}

void KFbxFieldFileWriter::SetFileFormat(int format) {
  if (mCore) mCore->fileFormat = format;
}

int KFbxFieldFileWriter::GetFileFormat() const { return mCore ? mCore->fileFormat : eBINARY; }

KFbxFieldFile* KFbxFieldFileWriter::GetFieldFile() const { return mCore ? mCore->file : nullptr; }

bool KFbxFieldFileWriter::PrepareOutput(const char* fileName) {
  if (!mCore) return false;
  KFbxWriterCore& core = *mCore;
  // A file that is already there is reused, and the cache size is set only when one is made.
  if (!core.file) {
    core.file = KFbxNew<KFbxFieldFile>();
    core.ownsFile = core.file != nullptr;
    if (!core.file) {
      GetError().SetLastError(mErrors.notCreated);
      return false;
    }
    KFbxIOSettings* settings = GetIOSettings();
    core.file->SetStreamBufferSetting(settings ? settings->GetIntOption("Export|AdvOptGrp|Cache|CacheSize", 8) : 8);
  }
  // A relative name is resolved against the current folder, and a null name counts as empty.
  core.outputPath = KFbxGetFullPath(KFbxGetCurrentFolder().Text(), fileName ? fileName : "");
  return true;
}

bool KFbxFieldFileWriter::CheckDocument(KFbxDocument* document) {
  if (document) return true;
  GetError().SetLastError(eInvalidDocumentHandle);
  return false;
}

bool KFbxFieldFileWriter::FinishOutput(bool created) {
  if (created) return true;
  // The core and its file must exist here, so this follows a successful PrepareOutput. Code 0
  // becomes corrupted, eFileNotCreated becomes notCreated, and every other code, a negative one
  // too, becomes other.
  const int fileCode = mCore->file->GetLastErrorCode();
  const int code = fileCode == 0                                ? mErrors.corrupted
                   : fileCode == KFbxFieldFile::eFileNotCreated ? mErrors.notCreated
                                                                : mErrors.other;
  GetError().SetLastErrorWithText(code, mCore->file->GetLastErrorText());
  return false;
}

bool KFbxFieldFileWriter::CloseOutput() {
  if (!mCore || !mCore->file) {
    GetError().SetLastError(mErrors.notOpened);
    return false;
  }
  KFbxWriterCore& core = *mCore;
  // Close can return true and still leave an error code, so both are tested. The error is read
  // before the file is deleted below.
  const bool result = core.file->Close() && core.file->GetLastErrorCode() < 0;
  if (!result) {
    if (core.file->GetLastErrorCode() == KFbxFieldFile::eFileNotOpened)
      GetError().SetLastError(mErrors.notOpened);
    else
      GetError().SetLastErrorWithText(mErrors.other, core.file->GetLastErrorText());
  }
  // The file is let go even when closing failed, so a second CloseOutput reports notOpened.
  if (core.ownsFile) KFbxDelete(core.file);
  core.file = nullptr;
  core.ownsFile = false;
  return result;
}

void KFbxFieldFileWriter::AbandonOutput() {
  if (mCore) KFbxAbandonHeldFile(mCore->file, mCore->ownsFile);
}

bool KFbxFieldFileWriter::IsOutputOpen() { return mCore && mCore->file; }

void KFbxFieldFileWriter::SetProgressMeter(KFbxProgress* progress) {
  if (mCore) mCore->progress = progress;
}

void KFbxFieldFileWriter::NotifyPluginsBefore(KFbxScene* scene) {
  for (KFbxPluginModule* plugin : KFbxWriterCore::LoadedPlugins(GetManager()))
    plugin->BeforeWrite(scene);
}

void KFbxFieldFileWriter::NotifyPluginsAfter(KFbxScene* scene) {
  for (KFbxPluginModule* plugin : KFbxWriterCore::LoadedPlugins(GetManager()))
    plugin->AfterWrite(scene);
}

void KFbxFieldFileWriter::WritePluginParameterBlocks(KFbxFieldFile& out,
                                                     const std::function<void(KFbxObject*)>& writeId,
                                                     const std::function<bool()>& stop) {
  for (KFbxPluginModule* plugin : KFbxWriterCore::LoadedPlugins(GetManager())) {
    // Asked before each plug-in; blocks already written stay in the file.
    if (stop && stop()) break;
    KFbxWritePluginParameters(out, *this, plugin, writeId);
  }
}

bool KFbxFieldFileWriter::WriteDocumentFramed(KFbxDocument* document, const std::function<bool()>& content) {
  KFbxScene* scene = KFbxWriterCore::SceneOf(document);
  // The document is used unchecked, so a null one must be turned away first, as CheckDocument
  // does.
  document->Emit(KFbxEventPreExport(document));
  if (scene) {
    // Every file a texture, light or shader description of the scene names is
    // written through a video of its own.
    KFbxDocument::CreateMediaVideos(scene);
    PrepareScene(scene);
    NotifyPluginsBefore(scene);
  }
  const bool result = content();
  if (scene) {
    // This runs whether or not content succeeded, so a prepared scene is finished after a failed
    // write too. The order mirrors the start: plug-ins are told while the scene is still prepared.
    NotifyPluginsAfter(scene);
    FinishScene(scene);
  }
  document->Emit(KFbxEventPostExport(document));
  return result;
}

// The header only forward-declares KFbxExporter, so the AdoptCore template gets the settings
// through this function, where the type is complete.
KFbxIOSettings* KFbxFieldFileWriter::ExporterSettings(KFbxExporter* exporter) { return exporter->GetIOSettings(); }
