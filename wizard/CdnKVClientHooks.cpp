#include "wizard/CdnKVClientHooks.h"

#include "catalog/DefaultMessages.h"
#include "processing/CkvProcessingPorts.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "cloud/storage/CkvWizardProgress.h"
#include "commands/CfcCommandHandler.h"
#include "commands/CfcProjectFiles.h"
#include "commands/CfcTemporaryFiles.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcPrefDialog.h"
#include "framework/CdnFileCopy.h"
#include "framework/CdnNameWalk.h"
#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnImageServices.h"
#include "imaging/model/CdnRenderData.h"
#include "imaging/view/CdnImagingServices.h"
#include "kernel/base/CdnPreferencesKernelPort.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "webpanel/CjsServiceReach.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zp {
inline namespace wizard {

namespace {

CfcEditorKernel* HookKernel() {
  CfcApp* window = GetMainWindow();
  return window ? window->GetKernel() : nullptr;
}

// A locator node placed by hand: a user locator (type 1 or 3) that automatic
// matching did not make.
bool HookIsManualLocator(CdnEntity* entity) {
  const auto* locator = dynamic_cast<CsgLocator*>(entity);
  return locator && locator->IsAutoLocator() && !locator->IsAutoMatched();
}

// A file a save wrote, known by its identity: removed later only while it
// is still that file, unchanged.
struct WrittenFile {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
};

bool Identify(const std::string& path, WrittenFile& file) {
  CdnNameWalk walk;
  struct stat info {};
  if (!walk.Walk(path) || walk.Name().empty() || !walk.Stat(info) || !S_ISREG(info.st_mode) ||
      info.st_uid != ::geteuid())
    return false;
  file = {path, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
  return true;
}

void RemoveIfUnchanged(const WrittenFile& file) {
  CdnNameWalk walk;
  struct stat info {};
  if (!walk.Walk(file.path) || walk.Name().empty() || !walk.Stat(info) || !S_ISREG(info.st_mode)) return;
  if (info.st_dev != file.device || info.st_ino != file.inode || info.st_size != file.size ||
      info.st_mtim.tv_sec != file.modified.tv_sec || info.st_mtim.tv_nsec != file.modified.tv_nsec)
    return;
  walk.RemoveEntry(walk.Name());
}

// The entries of a folder (none when it is not a real folder).
std::set<std::string> FolderEntries(const std::string& folder, bool* isFolder) {
  std::set<std::string> names;
  struct stat info {};
  *isFolder = ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  if (!*isFolder) return names;
  for (const QString& name : QDir(QFile::decodeName(folder.c_str()))
                                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    names.insert(QFile::encodeName(name).toStdString());
  return names;
}

// What one save for upload wrote: the copy beside the document, the files
// and folders it added to the copy's data and texture folders, and the
// temporary name its unpacked copy lies under.
struct UploadCopy {
  std::vector<WrittenFile> files;
  std::vector<std::string> madeFolders;  // deepest last
  QString reservedName;
};

std::vector<UploadCopy>& PendingUploadCopies() {
  static std::vector<UploadCopy> pending;
  return pending;
}

// Gives back what the saves for upload wrote once the upload has ended:
// each file only while still as written, a folder the save made only when
// it is empty then, the unpacked copy with its temporary name.
void HookReleaseUploadCopies() {
  std::vector<UploadCopy> pending;
  pending.swap(PendingUploadCopies());
  for (const UploadCopy& copy : pending) {
    for (const WrittenFile& file : copy.files)
      RemoveIfUnchanged(file);
    for (auto folder = copy.madeFolders.rbegin(); folder != copy.madeFolders.rend(); ++folder) {
      CdnNameWalk walk;
      if (walk.Walk(*folder) && !walk.Name().empty()) ::unlinkat(walk.Folder(), walk.Name().c_str(), AT_REMOVEDIR);
    }
    if (!copy.reservedName.isEmpty()) RemoveTempName(CdnString(copy.reservedName));
  }
}

// The project copy a resubmission sends: the open project saved by the
// wizard as "<title>~<extension>" beside its document (more tildes when
// something has that name: an earlier new mesh's result, a file of the
// user's, a link; none is replaced), then unpacked into a folder of a
// temporary name of its own under the document's own file name. In the copy
// each shot of names refers to its photo by the name sent, with the size
// sent; the open project keeps its own. Empty when the copy was not written.
// What it wrote goes again with HookReleaseUploadCopies.
QString HookSaveProjectForUpload(QStringList* savedFiles, const std::map<CdnShot*, CkvUploadName>& names) {
  CdnKVWizard* wizard = GetWizard();
  CfcEditorKernel* kernel = HookKernel();
  const QString document = kernel ? kernel->GetDocumentName().ToQString() : QString();
  if (!wizard || document.isEmpty()) return QString();
  const QFileInfo info(document);
  const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  const QString copy = CdnKVWizard::FreeResultPath(info.path() + QLatin1Char('/') + info.completeBaseName() +
                                                   QLatin1Char('~') + extension);

  struct KeptPhoto {
    CdnShot* shot;
    CdnString file;
    std::int32_t width, height;
  };
  std::vector<KeptPhoto> kept;
  for (const auto& [shot, name] : names) {
    if (!shot) continue;
    kept.push_back({shot, shot->GetImageFile(), shot->GetWidth(), shot->GetHeight()});
    shot->SetImageFile(CdnString(name.fileName), shot->GetKind());
    shot->SetImageSize(name.width, name.height);
  }
  // The copy's side folders as they were: what the save adds there is its own.
  const QString dataFolder = ProjectDataFolder(copy);
  const std::string sideFolders[] = {QFile::encodeName(dataFolder).toStdString(),
                                     QFile::encodeName(dataFolder + QStringLiteral("_TX")).toStdString()};
  bool wasFolder[2] = {false, false};
  const std::set<std::string> before[2] = {FolderEntries(sideFolders[0], &wasFolder[0]),
                                           FolderEntries(sideFolders[1], &wasFolder[1])};
  QString report;
  // The copy leaves the computer: its root names the file it is sent as,
  // none of the user's folders.
  CdnDatabase* database = kernel->Database();
  const CdnString recorded = database ? database->GetRecordedPath() : CdnString();
  if (database) database->SetRecordedPath(CdnString(info.fileName()));
  const bool saved = wizard->SaveIntermediateProject(copy, &report, 3);
  if (database) database->SetRecordedPath(recorded);
  for (const KeptPhoto& photo : kept) {
    photo.shot->SetImageFile(photo.file, photo.shot->GetKind());
    photo.shot->SetImageSize(photo.width, photo.height);
  }
  if (!saved) return QString();
  if (savedFiles) savedFiles->append(copy);
  UploadCopy written;
  WrittenFile file;
  if (Identify(QFile::encodeName(copy).toStdString(), file)) written.files.push_back(file);
  for (int i = 0; i < 2; ++i) {
    bool isFolder = false;
    for (const std::string& name : FolderEntries(sideFolders[i], &isFolder))
      if (!before[i].count(name) && Identify(sideFolders[i] + "/" + name, file)) written.files.push_back(file);
    if (isFolder && !wasFolder[i]) written.madeFolders.push_back(sideFolders[i]);
  }
  PendingUploadCopies().push_back(written);
  UploadCopy& pending = PendingUploadCopies().back();

  // Unpacked under a temporary name of its own, given back with it (at the
  // program's end at the latest).
  const QString reserved = MakeTempFileName(GetTempDirectory(false), false).ToQString();
  if (!reserved.endsWith(QStringLiteral(".tmp"))) return QString();
  pending.reservedName = reserved;
  const QString folder = reserved.chopped(4) + QStringLiteral("tmp");
  bool made = false;
  std::string failure;
  const int opened =
      CdnMakeFolder(QFile::encodeName(folder).toStdString(), 0700, CdnFolderUse::Private, &made, &failure);
  if (opened < 0) return QString();
  ::close(opened);
  const QString target = folder + QLatin1Char('/') + info.fileName();
  if (!GzipDecompressFile(CdnString(copy), CdnString(target))) return QString();
  if (savedFiles) savedFiles->append(target);
  return target;
}

}  // namespace

void InstallClientHooks() {
  static const CdnImagingServices imagingServices;
  static bool installed = false;
  if (installed) return;
  installed = true;
  LoadDefaultMessages();
  CdnImageServices::Install(&imagingServices);
  // Rendering data's output and mask images are the image library's rasters.
  SetRenderImageFactory(&GetImageRenderImageFactory());
  CdnPreferencesPort::SetFactory([] { return std::make_unique<CdnPreferencesKernelPort>(); });
  CkvProcessingPorts ports;
  ports.bridge = [] { return GetMainWindow() ? GetMainWindow()->GetJsInterop() : nullptr; };
  ports.database = []() -> CdnDatabase* {
    CfcApp* window = GetMainWindow();
    return window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  };
  ports.documentName = [] {
    CfcApp* window = GetMainWindow();
    return window && window->GetKernel() ? window->GetKernel()->GetDocumentName().ToQString() : QString();
  };
  ports.preferences = []() -> const CdnPreferences* { return CdnApplication::GetPreferences(); };
  ports.isManualLocator = HookIsManualLocator;
  // A regeneration saves its capture where the capture is: one opened from
  // My corner stays in the folder it was opened in, beside the photos fetched
  // for it, so that no photo is copied into another capture's folder. Only a
  // capture never saved asks for a name. One saved at its name and unchanged
  // since is not written again.
  ports.saveProject = [] {
    CfcCommandHandler* handler = GetCommandHandler();
    CfcEditorKernel* kernel = HookKernel();
    if (!handler) return;
    const QString document = kernel ? kernel->GetDocumentName().ToQString() : QString();
    CdnDatabase* database = kernel ? kernel->Database() : nullptr;
    if (database && !database->IsModified() && !document.isEmpty() &&
        ProjectSaveName(QString(), document) == document && QFileInfo(document).isFile())
      return;
    handler->SaveProject(false, IsInProgramTemporaryFolder(document) ? document : QString(), 0);
  };
  ports.saveProjectForUpload = HookSaveProjectForUpload;
  ports.releaseUploadCopy = HookReleaseUploadCopies;
  InstallProcessingPorts(std::move(ports));
  cloud::SetDownloadProgressReceiver(
      [](std::int64_t written, std::uint32_t total) { WizardDownloadProgress(written, total); });
  // The preferences dialog, opened by the network-problem box at a page; its
  // connection test goes through the wizard's processing client. A client
  // whose storage check failed is still made, and the test then says so. The
  // test succeeds only when the service answers, as the start page judges
  // it: a service on a loopback host needs no network, so the network check
  // alone would call a stopped service working.
  CdnKVWizard::SetPreferencesOpener([](int page) { CfcPrefDialog::ShowModal(GetMainWindow(), page); });
  CfcPrefProxyPage::SetConnectionTestWithReason([](QString* why) -> int {
    CdnKVWizard* wizard = GetWizard();
    if (!wizard) return -1;
    wizard->EnsureCloudClient();
    if (!wizard->GetCloudClient()) return -1;
    jsinterop* bridge = GetMainWindow() ? GetMainWindow()->GetJsInterop() : nullptr;
    if (!bridge) return 0;
    if (!bridge->CheckInternetQuickly(true)) {
      *why = QCoreApplication::translate("CdnKVWizard", "this computer is not connected to a network");
      return 0;
    }
    // The way the requests go: with a proxy set, its failure is the reason.
    const QUrl service(bridge->GetWebSettings().apiHost);
    if (!CjsServiceReachableWithin(*bridge, service, 2000, why)) {
      if (why->isEmpty())
        *why = QCoreApplication::translate("CdnKVWizard", "the service %1 does not answer").arg(service.authority());
      return 0;
    }
    // Through the proxy the preferences give, as every request of the client
    // goes: a proxy that does not answer fails the test.
    return bridge->ServiceAnswersThroughProxy(why) ? 1 : 0;
  });
}

void InstallCaptureNameSource() {
  CfcApp* window = GetMainWindow();
  jsinterop* bridge = window ? window->GetJsInterop() : nullptr;
  if (!bridge) return;
  bridge->SetCaptureNameSource([] {
    CfcEditorKernel* kernel = HookKernel();
    return kernel ? QFileInfo(kernel->GetDocumentName().ToQString()).completeBaseName() : QString();
  });
  // The details given at the submission of the open capture's asset, while
  // the wizard holds them; else the asset, whose record has them.
  bridge->SetCaptureDetailsSource([] {
    jsinterop::CaptureDetails details;
    CfcEditorKernel* kernel = HookKernel();
    CdnDatabase* database = kernel ? kernel->Database() : nullptr;
    if (!database) return details;
    details.assetId = database->GetAssetId().ToQString();
    CdnKVWizard* wizard = GetWizard();
    CkvVexholmWebBlackBox* client = wizard ? wizard->GetCloudClient() : nullptr;
    if (details.assetId.isEmpty() || !client || client->m_currentAssetId != details.assetId) return details;
    const CdnKVWizard::CaptureDetails& given = wizard->GetCaptureDetails();
    // A submit dialog always gives a category: none, no submission here.
    if (given.categoryId <= 0) return details;
    details.known = true;
    details.categoryId = given.categoryId;
    details.description = given.description;
    details.tags = given.tags;
    return details;
  });
}

}  // namespace wizard
}  // namespace zp
