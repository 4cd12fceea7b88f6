// The FBX 7 reader: construction, opening and closing, the options pass and
// the read flow; registration with the FBX reader family.

#include "interchange/fbx/KFbx7Reader.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxProgress.h"
#include "interchange/fbx/KFbx7ReaderImpl.h"
#include "interchange/io/KFbxFbxReaderProbe.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOEvents.h"
#include "interchange/io/KFbxIOOwnedObject.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cstring>
#include <utility>

namespace {

// Prefix for the option paths: FbxImportOption("Animation") gives
// "Import|AdvOptGrp|FileFormat|Fbx|Animation". The reader both looks up caller options and stores
// facts about the file under it.
const char* const kFbxImportOptions = "Import|AdvOptGrp|FileFormat|Fbx|";

KString FbxImportOption(const char* name) { return KString(kFbxImportOptions) + name; }

// Linking the reader installs it before main.
const bool kFbx7ReaderInstalled = (KFbxFbxReadersInitialize(), true);

}  // namespace

// ---- Header record ------------------------------------------------------------------

KFbx7HeaderRecord::~KFbx7HeaderRecord() { DestroySceneInfo(); }

void KFbx7HeaderRecord::DestroySceneInfo() { KFbxIODeleteOwned(impl ? impl->manager : nullptr, sceneInfo); }

// The scene info goes with the standard fields, so a reused record carries nothing over from an
// earlier file.
void KFbx7HeaderRecord::Reset() {
  KFbxFileHeaderRecord::Reset();
  DestroySceneInfo();
}

// ReadSceneInfo reads from impl->file, so the file passed in takes that place for the call and the
// previous one is put back. Each path returns true, which keeps a missing extension from failing
// the open.
bool KFbx7HeaderRecord::ReadExtraData(KFbxFieldFile* file) {
  if (!impl || !file) return true;
  KFbxFieldFile* previous = impl->file;
  impl->file = file;
  if (file->SelectField("FBXHeaderExtension")) {
    if (file->EnterBlock()) {
      // The new info is read before the held one is destroyed, and it replaces that one even when
      // the read gives null.
      KFbxDocumentInfo* info = impl->ReadSceneInfo();
      DestroySceneInfo();
      sceneInfo = info;
      file->LeaveBlock();
    }
    file->LeaveField();
  }
  // Back to the start of the scope, so that later searches by field name do not begin behind the
  // header extension.
  file->RewindScope();
  impl->file = previous;
  return true;
}

// ---- Private state -------------------------------------------------------------------

KFbx7ReaderImpl::KFbx7ReaderImpl(KFbxKitManager* kitManager, KFbxImporter* kitImporter, KFbx7Reader* owner,
                                 KFbxError* status)
    : manager(kitManager), importer(kitImporter), reader(owner), error(status) {
  // Without a manager tempSettings stays null; ReadGlobalSettingsAtOpen then does nothing and
  // GetAxisAndUnit returns false.
  if (manager) tempSettings = KFbxGlobalSettings::Create(manager, "TempGlobalSettings");
}

KFbx7ReaderImpl::~KFbx7ReaderImpl() {
  DestroyTemplates();
  for (int i = 0; i < takes.GetCount(); ++i)
    KFbxDelete(takes.GetAt(i));
  takes.Clear();
  // The manager may have deleted them already while it destroys its objects.
  KFbxIODeleteOwned(manager, sceneInfo);
  KFbxIODeleteOwned(manager, headerInfoCopy);
  KFbxIODeleteOwned(manager, tempSettings);
  // KFbx7Reader closes its file before it deletes this state, so a file is left here only if
  // CloseFile was not called.
  if (file) {
    file->Close();
    KFbxDelete(file);
  }
}

bool KFbx7ReaderImpl::BoolOption(const char* path, bool defaultValue) const {
  return settings ? settings->GetBoolOption(path, defaultValue) : defaultValue;
}

int KFbx7ReaderImpl::IntOption(const char* path, int defaultValue) const {
  return settings ? settings->GetIntOption(path, defaultValue) : defaultValue;
}

KString KFbx7ReaderImpl::StringOption(const char* path, const char* defaultValue) const {
  return settings ? settings->GetStringOption(path, defaultValue) : KString(defaultValue);
}

void KFbx7ReaderImpl::SetError(int code) { error->SetLastError(code); }

void KFbx7ReaderImpl::SetError(int code, const char* text) { error->SetLastErrorWithText(code, text); }

// Codes outside the reader's own range become eUnidentifiedError, while the file's text is kept.
// With a range of 0 to 4, code 3 passes unchanged, and 7 or -1 is replaced. Call this before the
// field file is deleted, as both code and text come from it.
void KFbx7ReaderImpl::SetErrorFromFile() {
  const int code = file ? file->GetLastErrorCode() : KFbxReader::eUnidentifiedError;
  const char* text = file ? file->GetLastErrorText() : "";
  SetError(code >= 0 && code <= KFbxReader::eFileNotCreated ? code : int(KFbxReader::eUnidentifiedError), text);
}

// Call LeaveFieldBlock only after a true result. On false the field has already been left, and
// another leave would unbalance the scope.
bool KFbx7ReaderImpl::EnterFieldBlock(const char* name) {
  if (!file->SelectField(name)) return false;
  if (file->EnterBlock()) return true;
  file->LeaveField();
  return false;
}

void KFbx7ReaderImpl::LeaveFieldBlock() {
  file->LeaveBlock();
  file->LeaveField();
}

// Fills tempSettings, not a scene, so axis, unit and time mode can be queried before a document is
// read. It starts and ends with a rewind, so the position in the file does not matter to it or to
// the next step.
void KFbx7ReaderImpl::ReadGlobalSettingsAtOpen() {
  if (!file || !tempSettings) return;
  if (file->GetCurrentSection() < 0 && !file->SelectFirstSection()) return;
  file->RewindScope();
  const int version = file->GetFileVersion();
  // 7.0 files keep "GlobalSettings" inside "Objects".
  bool inObjects = false;
  bool proceed = true;
  // Tests the minor version digit: 7000 % 1000 / 100 is 0 and goes through "Objects", while 7400
  // gives 4 and searches the top level directly. If "Objects" cannot be entered, proceed stays
  // false and the search is skipped.
  if (version % 1000 / 100 == 0) {
    proceed = false;
    if (file->SelectField("Objects")) {
      if (file->EnterBlock()) {
        inObjects = proceed = true;
      } else {
        file->LeaveField();
      }
    }
  }
  if (proceed && file->SelectField("GlobalSettings")) {
    if (file->EnterBlock()) {
      file->ReadIntField("Version", 1000);
      ReadObjectProperties(tempSettings);
      file->LeaveBlock();
    }
    file->LeaveField();
  }
  // Undoes the extra nesting in reverse order, block before field, and only if "Objects" was
  // really entered.
  if (inObjects) {
    file->LeaveBlock();
    file->LeaveField();
  }
  file->RewindScope();
}

// ---- Reader --------------------------------------------------------------------------

KFbx7Reader::KFbx7Reader(KFbxKitManager* manager, KFbxImporter* importer, int readerId)
    : KFbxReader(manager, readerId) {
  (void)kFbx7ReaderInstalled;
  // The private state gets the address of this reader's status, so errors set there are the
  // reader's errors. It must exist before SetIOSettings below, which copies the settings pointer
  // into it.
  mImpl = KFbxNew<KFbx7ReaderImpl>(manager, importer, this, &GetStatus());
  if (importer) SetIOSettings(importer->GetIOSettings());
}

KFbx7Reader::~KFbx7Reader() {
  if (IsFileOpen()) CloseFile();
  KFbxDelete(mImpl);
}

// The section readers look options up through mImpl->settings, so that pointer has to follow the
// one in the base class.
void KFbx7Reader::SetIOSettings(KFbxIOSettings* settings) {
  KFbxReader::SetIOSettings(settings);
  if (mImpl) mImpl->settings = settings;
}

// Splits the number by decimal digits: 7400 gives 7, 4, 0. With no file open all three are 0.
void KFbx7Reader::GetVersionNumbers(int& major, int& minor, int& revision) {
  const int version = mImpl->file ? mImpl->file->GetFileVersion() : 0;
  major = version / 1000;
  minor = version % 1000 / 100;
  revision = version % 100;
}

// The flags must be stored first because OpenFileByName acts on them. Called directly, that method
// uses the flags of the last OpenFile, or the defaults: no global settings, but object counts.
bool KFbx7Reader::OpenFile(const char* fileName, int flags) {
  mImpl->readGlobalSettingsAtOpen = (flags & eReadGlobalSettings) != 0;
  mImpl->readCountsAtOpen = (flags & eReadObjectCounts) != 0;
  return OpenFileByName(fileName);
}

bool KFbx7Reader::OpenFileByName(const char* fileName) {
  KFbx7ReaderImpl& impl = *mImpl;
  if (!impl.file) {
    impl.file = KFbxNew<KFbxFieldFile>();
    if (!impl.file) {
      impl.SetError(eUnidentifiedError, "Out of memory");
      return false;
    }
    impl.file->SetArraysAllowed(true);
  }
  impl.fileName = KFbxCleanPath(KFbxGetAbsolutePath(fileName ? fileName : "").Text());
  KFbx7HeaderRecord header(mImpl);
  if (!impl.file->Open(impl.fileName.Text(), &header)) {
    // Code and text are taken from the field file before it is deleted. Clearing the pointer then
    // makes IsFileOpen return false after a failed open.
    impl.SetErrorFromFile();
    KFbxDelete(impl.file);
    impl.file = nullptr;
    return false;
  }
  // The header's scene info goes to the reader; the one it held goes with the header.
  std::swap(header.sceneInfo, impl.sceneInfo);
  const KFbxCameraResolution& resolution = header.cameraResolution;
  // The resolution is passed on only when it is complete: flagged valid, both sides non-zero and a
  // mode named.
  if (resolution.valid && resolution.width != 0.0 && resolution.height != 0.0 && !resolution.resolutionMode.IsEmpty())
    SetCameraResolutionInfo(resolution.cameraName.Text(), resolution.resolutionMode.Text(), resolution.width,
                            resolution.height);
  if (impl.readGlobalSettingsAtOpen) impl.ReadGlobalSettingsAtOpen();
  if (impl.readCountsAtOpen) impl.ReadDefinitionCounts();
  return true;
}

// The field file is deleted even when Close reports a failure, so the reader counts as closed
// either way and only the result tells. Takes, temporary settings, counts and the info copy stay
// available until the reader is destroyed.
bool KFbx7Reader::CloseFile() {
  KFbx7ReaderImpl& impl = *mImpl;
  if (!impl.file) {
    impl.SetError(eFileNotOpened);
    return false;
  }
  const bool closed = impl.file->Close();
  if (!closed) {
    if (impl.file->GetLastErrorCode() == KFbxFieldFile::eFileNotOpened)
      impl.SetError(eFileNotOpened);
    else
      impl.SetError(eUnidentifiedError, impl.file->GetLastErrorText());
  }
  KFbxDelete(impl.file);
  impl.file = nullptr;
  return closed;
}

bool KFbx7Reader::IsFileOpen() { return mImpl->file != nullptr; }

bool KFbx7Reader::ReadOptions(bool parseFile) { return ReadOptionsFrom(nullptr, parseFile); }

// A given file stands in for the reader's own only during this call. With parseFile false nothing
// is scanned and the result is false, though the info copy is still refreshed.
bool KFbx7Reader::ReadOptionsFrom(KFbxFieldFile* given, bool parseFile) {
  KFbx7ReaderImpl& impl = *mImpl;
  KFbxFieldFile* own = impl.file;
  if (given) impl.file = given;
  if (!impl.file) {
    impl.SetError(eFileNotOpened);
    return false;
  }
  // ReadFrom hands sceneInfo over to the document, so GetDocumentInfo answers from this separate
  // copy, which the reader keeps.
  if (impl.sceneInfo && GetManager()) {
    KFbxDocumentInfo* copy = KFbxDocumentInfo::Create(GetManager(), "");
    if (copy) copy->Copy(*impl.sceneInfo);
    KFbxIODeleteOwned(GetManager(), impl.headerInfoCopy);
    impl.headerInfoCopy = copy;
  }
  KFbxFieldFile& file = *impl.file;
  // Publishes facts about the file in the settings and reads the takes. ReadFrom applies takes
  // only if the list is not empty, so this pass matters for animation.
  auto preScan = [&] {
    file.RewindScope();
    if (impl.settings) {
      impl.settings->SetBoolOption(FbxImportOption("Password_Enable").Text(), file.IsPasswordProtected());
      impl.settings->SetIntOption(FbxImportOption("Model_Count").Text(), file.GetInstanceCountOf("Model"));
      while (file.SelectField("Model")) {
        const KString name = file.ReadString();
        file.LeaveField();
        // Only the part after the last colon is compared: "Model::~fbxexport~" yields
        // "~fbxexport~" and matches. A name without a colon is compared whole.
        const char* colon = std::strrchr(name.Text(), ':');
        if (KString(colon ? colon + 1 : name.Text()) == KString("~fbxexport~")) {
          impl.settings->SetBoolOption(FbxImportOption("Template").Text(), true);
          break;
        }
      }
      // The loop above moved through the "Model" fields and may have stopped midway, so the scope
      // is rewound before the next step.
      file.RewindScope();
      impl.settings->SetIntOption(FbxImportOption("Device_Count").Text(), file.GetInstanceCountOf("Device"));
    }
    impl.ReadTakes();
    file.RewindScope();
  };
  bool result = parseFile;
  // With no section selected, the first one must be selectable before the scan can run; a failure
  // there becomes the result. A section already selected is scanned as it is.
  if (file.GetCurrentSection() < 0) {
    if (parseFile) {
      result = file.SelectFirstSection();
      if (result) preScan();
    }
  } else if (parseFile) {
    preScan();
  }
  // The early return above needs no such restore: it is reached only when both the given file and
  // the reader's own are null.
  impl.file = own;
  return result;
}

bool KFbx7Reader::ReadDocument(KFbxDocument* document) {
  if (!document) {
    mImpl->SetError(eStreamOptionsNotSet);
    return false;
  }
  const bool scene = document->Is(KFbxScene::ClassId());
  // Only scenes are announced to plugins. The matching call after the read is made whatever the
  // result, so each "before" has its "after".
  if (scene) NotifyPluginsBeforeRead(document);
  const bool result = ReadFrom(document, nullptr);
  if (scene) NotifyPluginsAfterRead(document);
  return result;
}

// After the null check there is no early return: a failure only clears result and later steps test
// it. This way the table, the file pointer and targetScene are always restored at the end. The
// pre-import event is emitted on each such read, the post-import event only on success.
bool KFbx7Reader::ReadFrom(KFbxDocument* document, KFbxFieldFile* given) {
  KFbx7ReaderImpl& impl = *mImpl;
  if (!document) {
    impl.SetError(eStreamOptionsNotSet);
    return false;
  }
  impl.targetScene = document->Is(KFbxScene::ClassId()) ? static_cast<KFbxScene*>(document) : nullptr;
  document->Emit(KFbxEventPreImport(document));
  // Templates and ids belong to one read; left over, they would tie this document to objects of
  // the previous one.
  impl.DestroyTemplates();
  impl.ClearIds();
  impl.cancelled = false;
  bool result = true;
  KFbxFieldFile* own = impl.file;
  if (given) impl.file = given;
  if (!impl.file) {
    impl.SetError(eFileNotOpened);
    result = false;
  }
  // The manager's external-reference table finds media folders while the
  // file is read; the file's own table comes back afterwards.
  KFbxFieldFile* const tableFile = impl.file;
  KFbxXRefManager* const ownTable = tableFile ? tableFile->GetXRefManager() : nullptr;
  KFbxXRefManager* const managerTable = GetManager() ? GetManager()->GetXRefManager() : nullptr;
  if (tableFile && managerTable) tableFile->SetXRefManager(managerTable);
  if (result) {
    // A given file that already has a section selected keeps its position, since its caller chose
    // it. The reader's own file is rewound, because earlier passes may have moved it.
    if (impl.file->GetCurrentSection() < 0) {
      if (!impl.file->SelectFirstSection()) {
        impl.SetError(eFileCorrupted);
        result = false;
      }
    } else if (!given) {
      impl.file->RewindScope();
    }
  }
  // A protected file reads only with its password (never logged).
  if (result && !given && impl.file->IsPasswordProtected()) {
    const KString password = impl.StringOption(FbxImportOption("Password").Text(), "");
    if (!impl.file->CheckPassword(password.Text())) {
      impl.SetError(eWrongPassword);
      result = false;
    }
  }
  // This does not depend on result, so a scene is emptied even when the read has already failed.
  // objectTable holds plain node pointers, so it is cleared together with the scene.
  if (impl.targetScene) {
    impl.targetScene->Clear();
    impl.objectTable.clear();
  }
  if (impl.sceneInfo) {
    document->SetDocumentInfo(impl.sceneInfo);
    // The document now holds the info. Without this reset the destructor would delete it too. A
    // second read from the same open file therefore has no scene info to hand over.
    impl.sceneInfo = nullptr;
  }
  KFbxReferenceList references;
  std::vector<KString> types;
  if (result) {
    KFbxFieldFile& file = *impl.file;
    if (impl.targetScene && file.SelectField("GlobalSettings")) {
      if (file.EnterBlock()) {
        file.ReadIntField("Version", 1000);
        impl.ReadObjectProperties(impl.targetScene->GetGlobalSettings());
        file.LeaveBlock();
      }
      file.LeaveField();
    }
    result = impl.ReadDocumentsSection(document);
  }
  // A false answer from the references section only skips the resolving; it does not fail the
  // read.
  if (result && impl.ReadReferencesSection(document, references)) {
    KFbxDocument* root = document->GetRootDocument();
    const int documents = KFbxKitManager::GetDocumentCount(GetManager());
    for (int i = 0; i < documents; ++i) {
      KFbxDocument* other = KFbxKitManager::GetDocument(GetManager(), i);
      // Documents under the same root are skipped, so only other document trees can satisfy an
      // external reference.
      if (other && other->GetRootDocument() != root) references.Resolve(other);
    }
    // Unresolved references set an error code but leave result alone, so a read can succeed with
    // an error recorded.
    if (!references.AllExternalResolved()) impl.SetError(eDocumentNotSupported);
  }
  // Fills types, the list that ReadObjectsSection takes below, so definitions have to come before
  // objects.
  if (result) result = impl.ReadDefinitions(types);
  if (result) {
    // Progress is unmuted for the switcher and object sections only, then muted again.
    impl.quietProgress = false;
    if (impl.targetScene) impl.ReadSwitcher();
    impl.file->RewindScope();
    result = impl.ReadObjectsSection(document, types, references);
    impl.quietProgress = true;
  }
  if (result) {
    KFbxFieldFile& file = *impl.file;
    if (impl.targetScene && impl.BoolOption(FbxImportOption("Global_Settings").Text(), true) &&
        file.SelectField("Version5")) {
      if (file.EnterBlock()) {
        impl.ReadLegacyVersion5(impl.targetScene);
        file.LeaveBlock();
      }
      file.LeaveField();
    }
    // Connections name their objects by id, so they can be read only once the object section has
    // registered them.
    result = impl.ReadConnections(document);
  }
  if (result && impl.targetScene) impl.AdoptDefaultCameras(impl.targetScene);
  // The results of applying takes and of reading embedded files are ignored; neither can fail the
  // read.
  if (result && impl.BoolOption(FbxImportOption("Animation").Text(), true) && impl.takes.GetCount() > 0)
    impl.ApplyTakes(document);
  if (result) impl.ReadEmbeddedFiles(document);
  if (result && impl.targetScene) impl.PostProcessScene(impl.targetScene);
  if (result) {
    // The argument false asks for the folder without creating it. When there is one, its path is
    // recorded in the document info, which is created first if the document has none.
    const KString folder = impl.MediaFolder(false);
    if (!folder.IsEmpty()) {
      if (!document->GetDocumentInfo() && GetManager())
        document->SetDocumentInfo(KFbxDocumentInfo::Create(GetManager(), ""));
      if (KFbxDocumentInfo* info = document->GetDocumentInfo()) info->EmbeddedUrl.SetValue(&folder, eKFbxString);
    }
    impl.StripDocumentPrefixes(document);
  }
  if (tableFile) tableFile->SetXRefManager(ownTable);
  impl.file = own;
  if (result) document->Emit(KFbxEventPostImport(document));
  impl.targetScene = nullptr;
  return result;
}

// Needs an open file, and reads from its current position into the object; otherwise it does
// nothing.
void KFbx7Reader::ReadObjectContent(KFbxObject* object) {
  if (object && mImpl->file) mImpl->ReadObjectProperties(object);
}

// The values come from the file only if it was opened with eReadGlobalSettings; otherwise they are
// those tempSettings was created with. True means just that the settings object exists.
bool KFbx7Reader::GetAxisAndUnit(KFbxAxisConvention& axisSystem, KFbxUnitScale& unit) {
  if (!mImpl->tempSettings) return false;
  axisSystem = mImpl->tempSettings->GetAxisSystem();
  unit = mImpl->tempSettings->GetSystemUnit();
  return true;
}

// Without counts from the open the caller's tally is cleared, so no old numbers remain in it.
bool KFbx7Reader::GetObjectCounts(KFbxObjectTally& counts) {
  if (!mImpl->definitionCounts) {
    counts.Clear();
    return false;
  }
  counts = *mImpl->definitionCounts;
  return true;
}

// Mode 0 counts as "not known" and gives false, also when there are no temporary settings.
bool KFbx7Reader::GetFileTimeMode(int& timeMode) {
  timeMode = mImpl->tempSettings ? mImpl->tempSettings->GetTimeMode() : 0;
  return timeMode != 0;
}

// Null until ReadOptions or ReadOptionsFrom has made the copy. The reader keeps ownership, and a
// later options pass may replace the object.
KFbxDocumentInfo* KFbx7Reader::GetDocumentInfo() { return mImpl->headerInfoCopy; }

// Points at the reader's own list, whose entries are deleted with the reader; callers must not
// delete them.
KPtrArray<KFbxTakeEntry*>* KFbx7Reader::GetTakeEntries() { return &mImpl->takes; }

void KFbx7Reader::SetProgressMeter(KFbxProgress* progress) { mImpl->progress = progress; }

void KFbx7Reader::SetMediaFolder(const char* folder) { mImpl->mediaFolder = folder ? folder : ""; }

KFbxGlobalSettings* KFbx7Reader::GetOpenGlobalSettings() const { return mImpl->tempSettings; }

// ---- Registration --------------------------------------------------------------------

KFbxReader* KFbxMakeFbx7Reader(KFbxKitManager* manager, KFbxImporter* importer, int index) {
  return KFbxNew<KFbx7Reader>(manager, importer, index);
}

// Runs during static initialization through kFbx7ReaderInstalled, so it must not rely on static
// objects of other source files being constructed already.
void KFbxFbxReadersInitialize() {
  KFbxFbxReaderClasses classes;
  classes.version7 = &KFbxMakeFbx7Reader;
  KFbxSetFbxReaderClasses(classes);
  KFbxSetBuiltInReaderCreate(eKFbxBuiltInFbxReaders, &KFbxCreateFbxReader);
}
