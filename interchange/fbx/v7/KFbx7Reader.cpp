// The FBX 7 reader: construction, opening and closing, the options pass and
// the read flow; registration with the FBX reader family.

#include "interchange/fbx/v7/KFbx7Reader.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxProgress.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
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

// Carries one mImpl through the open, options and document passes over a field file. Opening moves
// the header's scene information into mImpl and can fill tempSettings and the definition counts;
// the options pass copies that information for callers and scans models and takes; the document
// pass hands the original to the document and reads the content section by section. A caller may
// lend another file for the later two passes, and the reader's own file is put back afterwards.
// Most steps of the document pass hang on one result flag, so an early failure skips the reading
// that follows. The rest registers the reader and forwards alternative method names.
const char* const kFbxImportOptions = "Import|AdvOptGrp|FileFormat|Fbx|";

// Gives the full option path: "Password" becomes "Import|AdvOptGrp|FileFormat|Fbx|Password". The
// result is a temporary, so a Text() pointer taken from it is good only within the same full
// expression.
KString FbxImportOption(const char* name) { return KString(kFbxImportOptions) + name; }

// Linking the reader installs it before main.
const bool kFbx7ReaderInstalled = (KFbxFbxReadersInitialize(), true);

}  // namespace

// ---- Header record ------------------------------------------------------------------

KFbx7HeaderRecord::~KFbx7HeaderRecord() { DestroySceneInfo(); }

void KFbx7HeaderRecord::DestroySceneInfo() { KFbxIODeleteOwned(impl ? impl->manager : nullptr, sceneInfo); }

// Drops the scene information along with the base fields, so a reused record does not carry it
// over from an earlier header.
void KFbx7HeaderRecord::Reset() {
  KFbxFileHeaderRecord::Reset();
  DestroySceneInfo();
}

// ReadSceneInfo works on impl->file, so the file is lent to impl for this call and the previous
// one put back before returning. A missing header extension is no error: the result is true on
// every path.
bool KFbx7HeaderRecord::ReadExtraData(KFbxFieldFile* file) {
  if (!impl || !file) return true;
  KFbxFieldFile* previous = impl->file;
  impl->file = file;
  if (file->SelectField("FBXHeaderExtension")) {
    if (file->EnterBlock()) {
      KFbxDocumentInfo* info = impl->ReadSceneInfo();
      // The old information is deleted only after the new one has been read; the record owns what
      // it holds.
      DestroySceneInfo();
      sceneInfo = info;
      file->LeaveBlock();
    }
    file->LeaveField();
  }
  // Leaves the scope at its start, so the next search does not depend on where the header
  // extension stood.
  file->RewindScope();
  impl->file = previous;
  return true;
}

// ---- Private state -------------------------------------------------------------------

KFbx7ReaderImpl::KFbx7ReaderImpl(KFbxKitManager* kitManager, KFbxImporter* kitImporter, KFbx7Reader* owner,
                                 KFbxError* status)
    : KFbxReaderCore(kitManager, kitImporter, status), reader(owner) {
  if (manager) tempSettings = KFbxGlobalSettings::Create(manager, "TempGlobalSettings");
}

KFbx7ReaderImpl::~KFbx7ReaderImpl() {
  DestroyTemplates();
  ClearTakes();
  // The manager may have deleted them already while it destroys its objects.
  KFbxIODeleteOwned(manager, sceneInfo);
  KFbxIODeleteOwned(manager, headerInfoCopy);
  KFbxIODeleteOwned(manager, tempSettings);
  // Covers a reader destroyed without CloseFile; the file is closed before its memory is released.
  if (file) {
    file->Close();
    KFbxDelete(file);
  }
}

// Without settings the caller's default is the answer, here and in the two methods below, so an
// importer is not required.
bool KFbx7ReaderImpl::BoolOption(const char* path, bool defaultValue) const {
  return settings ? settings->GetBoolOption(path, defaultValue) : defaultValue;
}

int KFbx7ReaderImpl::IntOption(const char* path, int defaultValue) const {
  return settings ? settings->GetIntOption(path, defaultValue) : defaultValue;
}

KString KFbx7ReaderImpl::StringOption(const char* path, const char* defaultValue) const {
  return settings ? settings->GetStringOption(path, defaultValue) : KString(defaultValue);
}

// Fills tempSettings, from which GetAxisAndUnit and GetFileTimeMode answer before the document is
// read. Anything missing just leaves tempSettings as it was.
void KFbx7ReaderImpl::ReadGlobalSettingsAtOpen() {
  if (!file || !tempSettings) return;
  // A negative section number means none is selected yet; the search below needs one.
  if (file->GetCurrentSection() < 0 && !file->SelectFirstSection()) return;
  file->RewindScope();
  const int version = file->GetFileVersion();
  // 7.0 files keep "GlobalSettings" inside "Objects".
  bool inObjects = false;
  bool proceed = true;
  // Takes the hundreds digit: 7099 gives 99 / 100 = 0 and searches inside "Objects", while 7100
  // gives 1 and searches at the top level.
  if (version % 1000 / 100 == 0) {
    proceed = false;
    if (file->SelectField("Objects")) {
      if (file->EnterBlock()) {
        // Remembers that "Objects" is still open, so that it is closed again at the end whether or
        // not the settings were found.
        inObjects = proceed = true;
      } else {
        // The field was selected though its block could not be entered, so only the field is left.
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
  if (inObjects) {
    file->LeaveBlock();
    file->LeaveField();
  }
  file->RewindScope();
}

// ---- Reader --------------------------------------------------------------------------

using KFbx7ReaderBase = KFbxVersionReader<KFbx7ReaderImpl>;

void KFbx7Reader::GetVersionNumbers(int& major, int& minor, int& revision) {
  // Without a file the version counts as 0, so all three numbers come out as 0.
  KFbxSplitFileVersion(mImpl->file ? mImpl->file->GetFileVersion() : 0, major, minor, revision);
}

template <> bool KFbx7ReaderBase::OpenSource(const char* fileName, KFbxStream* stream) {
  KFbx7ReaderImpl& impl = *mImpl;
  KFbx7HeaderRecord header(mImpl);
  // On failure nothing has been swapped yet, so the reader keeps the scene information it had.
  if (!impl.OpenFieldFile(impl.file, fileName, header, true, stream)) return false;
  // The header's scene info goes to the reader; the one it held goes with the header.
  std::swap(header.sceneInfo, impl.sceneInfo);
  KFbxTakeCameraResolution(*this, header.cameraResolution, true);
  // Both reads are optional and need the file that OpenFieldFile has just opened.
  if (impl.readGlobalSettingsAtOpen) impl.ReadGlobalSettingsAtOpen();
  if (impl.readCountsAtOpen) impl.ReadDefinitionCounts();
  return true;
}

template <> bool KFbx7ReaderBase::CloseFile() { return mImpl->CloseFieldFile(mImpl->file, false); }

template <> bool KFbx7ReaderBase::IsFileOpen() { return mImpl->file != nullptr; }

template <> bool KFbx7ReaderBase::ReadOptionsFrom(KFbxFieldFile* given, bool parseFile) {
  KFbx7ReaderImpl& impl = *mImpl;
  KFbxFieldFile* own = impl.SwapInFile(given);
  if (!impl.file) {
    impl.SetError(eFileNotOpened);
    return false;
  }
  // GetDocumentInfo must go on answering after ReadFrom has given the original to the document,
  // hence a copy. On a later options pass sceneInfo is null and the earlier copy is kept.
  if (impl.sceneInfo && GetManager()) {
    KFbxDocumentInfo* copy = KFbxDocumentInfo::Create(GetManager(), "");
    if (copy) copy->Copy(*impl.sceneInfo);
    KFbxIODeleteOwned(GetManager(), impl.headerInfoCopy);
    impl.headerInfoCopy = copy;
  }
  KFbxFieldFile& file = *impl.file;
  // Needs a selected section, so both calls below make sure of one first. It rewinds before,
  // between and after its searches because SelectField moves the position.
  auto preScan = [&] {
    file.RewindScope();
    if (impl.settings) {
      impl.settings->SetBoolOption(FbxImportOption("Password_Enable").Text(), file.IsPasswordProtected());
      impl.settings->SetIntOption(FbxImportOption("Model_Count").Text(), file.GetInstanceCountOf("Model"));
      // Each SelectField goes on to the next "Model", so the loop ends at the last one or at the
      // first marker found.
      while (file.SelectField("Model")) {
        const KString name = file.ReadString();
        file.LeaveField();
        // Only the part after the last colon is compared: "Model::~fbxexport~" gives "~fbxexport~"
        // and matches. A name without a colon is compared whole.
        const char* colon = std::strrchr(name.Text(), ':');
        if (KString(colon ? colon + 1 : name.Text()) == KString("~fbxexport~")) {
          impl.settings->SetBoolOption(FbxImportOption("Template").Text(), true);
          break;
        }
      }
      file.RewindScope();
      impl.settings->SetIntOption(FbxImportOption("Device_Count").Text(), file.GetInstanceCountOf("Device"));
    }
    // Takes are read even when there are no settings to store the counts in.
    impl.ReadTakes();
    file.RewindScope();
  };
  // With parseFile false nothing is scanned and the result is false; only the copy of the scene
  // information is refreshed.
  bool result = parseFile;
  if (file.GetCurrentSection() < 0) {
    if (parseFile) {
      // A file in which no first section can be selected gives false, without a scan.
      result = file.SelectFirstSection();
      if (result) preScan();
    }
  } else if (parseFile) {
    preScan();
  }
  impl.file = own;
  return result;
}

template <> bool KFbx7ReaderBase::ReadFrom(KFbxDocument* document, KFbxFieldFile* given) {
  KFbx7ReaderImpl& impl = *mImpl;
  KFbxFieldFile* own = nullptr;
  // When the read cannot begin, the method returns without EndDocumentRead, which the other paths
  // reach.
  if (!impl.BeginDocumentRead(document, given, own)) return false;
  impl.ClearIds();
  impl.cancelled = false;
  bool result = impl.file != nullptr;
  if (!result) impl.SetError(eFileNotOpened);
  if (result) {
    if (impl.file->GetCurrentSection() < 0) {
      if (!impl.file->SelectFirstSection()) {
        const char* text = impl.file->GetLastErrorText();
        // The field file's own message is preferred; the fixed text stands in when that message is
        // null or empty.
        impl.SetError(eFileCorrupted, text && *text ? text : "File is corrupted: it holds no section to read");
        result = false;
      }
    } else if (!given) {
      // The reader's own file starts again from the top, which is what makes a repeated read
      // possible. A file lent by the caller is read from where it stands.
      impl.file->RewindScope();
    }
  }
  // The check for the last section and the password check are for the reader's own file and are
  // passed over for a lent one.
  if (result && !given) {
    static const char* const kLastSections[] = {"Takes", nullptr};
    // Files of other programs often end with their connections.
    impl.WarnWithoutLastSection(kLastSections, GetWarningTextObject(), "Connections");
  }
  // A protected file reads only with its password (never logged).
  if (result && !given && impl.file->IsPasswordProtected()) {
    const KString password = impl.StringOption(FbxImportOption("Password").Text(), "");
    if (!impl.file->CheckPassword(password.Text())) {
      impl.SetError(eWrongPassword);
      result = false;
    }
  }
  // Clearing does not depend on result: the target scene is emptied even after a wrong password.
  // The object table is emptied with it, so it keeps no entries for the earlier content.
  if (impl.targetScene) {
    impl.targetScene->Clear();
    impl.objectTable.clear();
  }
  if (impl.sceneInfo) {
    document->SetDocumentInfo(impl.sceneInfo);
    // The document has the information now; setting the pointer to null keeps the destructor from
    // deleting it.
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
  // A false answer here does not stop the read. External references that stay unresolved set an
  // error, but result is unchanged and the objects are still read.
  if (result && impl.ReadReferencesSection(document, references)) {
    references.ResolveInManager(document, GetManager());
    if (!references.AllExternalResolved()) impl.SetError(eDocumentNotSupported);
  }
  // Fills types, which ReadObjectsSection needs below, so the definitions must come first.
  if (result) result = impl.ReadDefinitions(types);
  if (result) {
    impl.quietProgress = false;
    if (impl.targetScene) impl.ReadSwitcher();
    // ReadSwitcher may have moved the position, so the objects are searched for from the start.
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
    // Connections join objects to each other, so the objects must have been read before.
    result = impl.ReadConnections(document);
  }
  if (result && impl.targetScene) impl.AdoptDefaultCameras(impl.targetScene);
  // The takes are those gathered by ReadTakes, which the options pass calls; with an empty list or
  // the option off, no animation is applied.
  if (result && impl.BoolOption(FbxImportOption("Animation").Text(), true) && impl.takes.GetCount() > 0)
    impl.ApplyTakes(document);
  if (result) impl.ReadEmbeddedFiles(document);
  if (result && impl.targetScene) impl.PostProcessScene(impl.targetScene);
  if (result) {
    const KString folder = impl.MediaFolder(false);
    if (!folder.IsEmpty()) {
      // The folder is stored in the document information, so a document without one gets it here.
      // Without a manager none can be created and the folder is not recorded.
      if (!document->GetDocumentInfo() && GetManager())
        document->SetDocumentInfo(KFbxDocumentInfo::Create(GetManager(), ""));
      if (KFbxDocumentInfo* info = document->GetDocumentInfo()) info->EmbeddedUrl.SetValue(&folder, eKFbxString);
    }
    impl.StripDocumentPrefixes(document);
  }
  // Comes last, so damage found here turns an otherwise complete read into a failure.
  if (result) result = impl.CheckFileDamage();
  return impl.EndDocumentRead(document, own, result);
}

template <> void KFbx7ReaderBase::ReadObjectContent(KFbxObject* object) {
  if (object && mImpl->file) mImpl->ReadObjectProperties(object);
}

template <> bool KFbx7ReaderBase::GetAxisAndUnit(KFbxAxisConvention& axisSystem, KFbxUnitScale& unit) {
  // Without settings both output arguments are left untouched.
  if (!mImpl->tempSettings) return false;
  axisSystem = mImpl->tempSettings->GetAxisSystem();
  unit = mImpl->tempSettings->GetSystemUnit();
  return true;
}

template <> bool KFbx7ReaderBase::GetObjectCounts(KFbxObjectTally& counts) {
  return KFbxAnswerObjectCounts(mImpl->definitionCounts.get(), counts);
}

template <> bool KFbx7ReaderBase::GetFileTimeMode(int& timeMode) {
  timeMode = mImpl->tempSettings ? mImpl->tempSettings->GetTimeMode() : 0;
  // 0 stands for no time mode, so the caller gets false and timeMode set to 0.
  return timeMode != 0;
}

template <> KFbxDocumentInfo* KFbx7ReaderBase::GetDocumentInfo() { return mImpl->headerInfoCopy; }

// A null folder is stored as an empty string.
template <> void KFbx7ReaderBase::SetMediaFolder(const char* folder) { mImpl->mediaFolder = folder ? folder : ""; }

KFbxGlobalSettings* KFbx7Reader::GetOpenGlobalSettings() const { return mImpl->tempSettings; }

KFbx7Reader::KFbx7Reader(KFbxKitManager* manager, KFbxImporter* importer, int readerId)
    : KFbx7ReaderBase(manager, readerId) {
  (void)kFbx7ReaderInstalled;
  // The core is given the address of this reader's status, so errors set while reading show up on
  // the reader itself.
  mImpl = AdoptCore(KFbxNew<KFbx7ReaderImpl>(manager, importer, this, &GetStatus()), importer);
}

KFbx7Reader::~KFbx7Reader() { ReleaseCore(mImpl); }

// Must stay below the member specializations above: C++ requires them to be declared before the
// class is instantiated.
template class KFbxVersionReader<KFbx7ReaderImpl>;

// ---- Registration --------------------------------------------------------------------

KFbxReader* KFbxMakeFbx7Reader(KFbxKitManager* manager, KFbxImporter* importer, int index) {
  return KFbxNew<KFbx7Reader>(manager, importer, index);
}

// Runs during static initialization through kFbx7ReaderInstalled, so it must not rely on anything
// set up in main.
void KFbxFbxReadersInitialize() {
  KFbxFbxReaderClasses classes;
  classes.version7 = &KFbxMakeFbx7Reader;
  KFbxSetFbxReaderClasses(classes);
  KFbxSetBuiltInReaderCreate(eKFbxBuiltInFbxReaders, &KFbxCreateFbxReader);
}

// This version's names of the reader operations.
void KFbx7Reader::GetFileVersion(int& major, int& minor, int& revision) { GetVersionNumbers(major, minor, revision); }

bool KFbx7Reader::OpenFileWithFlags(const char* fileName, int flags) { return OpenFile(fileName, flags); }

bool KFbx7Reader::IsOpen() { return IsFileOpen(); }

void KFbx7Reader::ReadPropertiesInto(KFbxObject* object) { ReadObjectContent(object); }

bool KFbx7Reader::GetDefinitionCounts(KFbxObjectTally& counts) { return GetObjectCounts(counts); }

bool KFbx7Reader::GetTimeMode(int& timeMode) { return GetFileTimeMode(timeMode); }

KFbxDocumentInfo* KFbx7Reader::GetHeaderSceneInfo() { return GetDocumentInfo(); }

KPtrArray<KFbxTakeEntry*>* KFbx7Reader::GetTakeList() { return GetTakeEntries(); }

bool KFbx7Reader::GetDefaultResolution(KString& cameraName, KString& resolutionMode, double& width, double& height) {
  return GetCameraResolutionInfo(cameraName, resolutionMode, width, height);
}

void KFbx7Reader::SetProgress(KFbxProgress* progress) { SetProgressMeter(progress); }
