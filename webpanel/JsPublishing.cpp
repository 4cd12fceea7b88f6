// Publishing the open capture to the community gallery, updating an asset,
// downloading an asset's project, deleting an asset and the gallery controls
// of the page's publish dialog. Each runs synchronously on the GUI thread and
// reports to the page through its page functions.
//
// Temporary files (the project copy, the mesh folder, downloads) live in the
// bridge's private folder; names made from the page's texts or the asset
// record pass SafeFileName first. Publishing and updating remove their
// project copy and mesh folder when the run ends.
#include "framework/CdnNameWalk.h"
#include "framework/CdnTempFiles.h"
#include "webpanel/Analytics.h"
#include "webpanel/CjsCaptureCategories.h"
#include "webpanel/CjsServiceReach.h"
#include "webpanel/IJsInteropHost.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QScopedValueRollback>
#include <QtCore/QUuid>

namespace zp {
inline namespace webpanel {

namespace {

void PublishingEvent(bool allowed, const char* command, const std::string& data) {
  if (allowed) QtAnalytics::GetInstance()->LogEvent("app.command", command, data, false);
}

// The project copy and the mesh folder of one publish or update run; both are
// removed when the run ends, whatever its result.
struct PublishScratch {
  QString projectCopy;
  QString meshFolder;
  QString meshFile;
  // The side-file folder the copy's save makes beside it (the copy's name
  // without ".3dp"), when it was not there before.
  QString copyDataFolder;

  ~PublishScratch() {
    if (!projectCopy.isEmpty()) QFile::remove(projectCopy);
    if (!meshFolder.isEmpty()) CdnRemoveTree(QFile::encodeName(meshFolder).toStdString());
    if (!copyDataFolder.isEmpty()) CdnRemoveTree(QFile::encodeName(copyDataFolder).toStdString());
  }
};

// Paths of the run in folder: the project copy name.3dp (name + a fresh
// braced UUID when a stale copy cannot be removed), a fresh mesh folder and
// the mesh file inside it.
bool PreparePublishScratch(const QString& folder, const QString& name, PublishScratch& scratch) {
  if (folder.isEmpty()) return false;
  const QString sep = QDir::separator();
  QString copy = folder + sep + name + QStringLiteral(".3dp");
  if (QFileInfo::exists(copy) && !QFile::remove(copy))
    copy = folder + sep + name + QUuid::createUuid().toString(QUuid::WithBraces) + QStringLiteral(".3dp");
  scratch.projectCopy = copy;
  const QString dataFolder = copy.chopped(4);
  if (!QFileInfo::exists(dataFolder)) scratch.copyDataFolder = dataFolder;
  scratch.meshFolder = folder + sep + QUuid::createUuid().toString(QUuid::WithBraces) + sep;
  scratch.meshFile = scratch.meshFolder + name + QStringLiteral(".obj");
  return true;
}

bool ExportScratchMesh(jsinterop& bridge, const PublishScratch& scratch) {
  if (!QDir().mkpath(scratch.meshFolder)) return false;
  return bridge.ExportSceneMeshObj(scratch.meshFile);
}

// Uploads the project copy and registers it with the tavelore, then the mesh
// files when a mesh was written; false when the project copy did not get through.
bool SendScratchFiles(jsinterop& bridge, const QString& assetId, const QString& name, const QString& taveLoreId,
                      const QString& uploadUrl, const PublishScratch& scratch, bool meshWritten) {
  const QString projectItem = bridge.UploadFilesMultipart(uploadUrl, scratch.projectCopy);
  if (projectItem.isEmpty()) return false;
  if (bridge.AddTaveLoreFile(assetId, name, taveLoreId, projectItem, QStringLiteral("3DP")).isEmpty()) return false;
  if (meshWritten) bridge.AddModelFilesToTavelore(assetId, taveLoreId, uploadUrl, scratch.meshFolder);
  return true;
}

}  // namespace

QString jsinterop::SafeFileName(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0) c = QLatin1Char('_');
  out.replace(QStringLiteral(".."), QStringLiteral("__"));
  if (out.isEmpty() || out == QStringLiteral(".")) out = QStringLiteral("_");
  return out;
}

IJsInteropHost* jsinterop::RequireHost(const char* what) {
  if (!m_host) qWarning("jsinterop: no editor host installed; %s not done", what);
  return m_host;
}

QString jsinterop::JsonString(const QString& text) {
  const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(json.mid(1, json.size() - 2));
}

void jsinterop::CallPage(const QString& function, const QString& argument) {
  // The argument as a JSON string literal: the page reads it as data only.
  QString text = JsonString(argument);
  // Separators JSON leaves raw end a script line in older engines.
  text.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
  RunScript(function + QLatin1Char('(') + text + QStringLiteral(");"));
}

void jsinterop::UpdateUploadDialog(const QString& state) { CallPage(QStringLiteral("UpdateUploadDialog"), state); }

void jsinterop::HandleMessage(const QString& messageId) { CallPage(QStringLiteral("HandleMessage"), messageId); }

// The reason of a failed download as the page's sentence; empty without one.
static QString JsDownloadFailureSentence(const QString& reason) {
  return reason.isEmpty() ? QString()
                          : QCoreApplication::translate("jsinterop", "The download failed: %1.").arg(reason);
}

void jsinterop::HandleMessage(const QString& messageId, const QString& detail) {
  if (detail.isEmpty()) {
    HandleMessage(messageId);
    return;
  }
  QString text = JsonString(messageId) + QLatin1Char(',') + JsonString(detail);
  text.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
  RunScript(QStringLiteral("HandleMessage(") + text + QStringLiteral(");"));
}

void jsinterop::ProjectChanged() {
  if (m_panel) RunScript(QStringLiteral("if (window.panelProjectChanged) panelProjectChanged();"));
}

void jsinterop::ProjectRenamed() {
  if (m_panel) RunScript(QStringLiteral("if (window.panelProjectRenamed) panelProjectRenamed();"));
}

void jsinterop::CaptureChanged() {
  if (m_panel) RunScript(QStringLiteral("if (window.panelCaptureChanged) panelCaptureChanged();"));
}

void jsinterop::CaptureDetailsChanged() {
  if (m_panel) RunScript(QStringLiteral("if (window.panelFillCaptureDetails) panelFillCaptureDetails();"));
}

bool jsinterop::ExportSceneMeshObj(const QString& path) {
  IJsInteropHost* host = RequireHost("mesh export");
  return host && host->ExportSceneMeshObj(path);
}

bool jsinterop::AddProjectIconPhoto(const QString& assetId, const QString& uploadUrl) {
  IJsInteropHost* host = RequireHost("icon upload");
  const QString folder = host ? host->GetResultFolder() : QString();
  if (folder.isEmpty()) return false;
  const QDir dir(folder);
  const QStringList pngs = dir.entryList({QStringLiteral("*.png")}, QDir::Files);
  QString icon;
  if (pngs.size() == 1) {
    icon = pngs.first();
  } else {
    for (const QString& name : pngs)
      if (name.endsWith(QStringLiteral("icon.png"), Qt::CaseSensitive)) {
        icon = name;
        break;
      }
  }
  if (icon.isEmpty()) return false;
  const QString ids = UploadFilesMultipart(uploadUrl, dir.filePath(icon));
  return !ids.isEmpty() && AddAssetPhoto(assetId, ids, true);
}

// ---- publish and update ----

QString jsinterop::FennicAPIPublish(QString name, QString, QString category, QString description, QString tags,
                                    QString showInGallery) {
  if (m_publishing) return QString();
  const QScopedValueRollback running(m_publishing, true);
  RunScript(QStringLiteral("ShowProgressBar();"));
  UpdateUploadDialog(QStringLiteral("started"));
  PublishingEvent(m_allowAnalytics, "PublishPindle", "ButtonClicked");
  if (RefuseEmptyName(name)) return QString();
  const bool signedIn = IsSignedIn();
  const bool ok = PublishSteps(name, category, description, tags, showInGallery);
  const QString refusal = ok ? QString() : m_limitRefusal;
  UpdateUploadDialog(ok ? QStringLiteral("done") : QStringLiteral("failed"));
  if (!ok && signedIn) SaySignInEnded();
  if (!refusal.isEmpty()) SayLimitRefusal(refusal);
  return QString();
}

void jsinterop::SayLimitRefusal(const QString& reason) {
  const QString text = QCoreApplication::translate("jsinterop", "The service refused it: %1.").arg(reason);
  RunScript(QStringLiteral("if (window.panelFailedBecause) panelFailedBecause(") + JsonString(text) +
            QStringLiteral(");"));
}

bool jsinterop::RefuseEmptyName(const QString& name) {
  if (!name.trimmed().isEmpty()) return false;
  UpdateUploadDialog(QStringLiteral("failed"));
  const QString text = QCoreApplication::translate("jsinterop", "The name is empty: give the capture a name.");
  RunScript(QStringLiteral("if (window.panelFailedBecause) panelFailedBecause(") + JsonString(text) +
            QStringLiteral(");"));
  return true;
}

void jsinterop::SaySignInEnded() {
  if (IsSignedIn()) return;
  const QString text =
      m_sessionEndReason.isEmpty()
          ? QCoreApplication::translate("jsinterop", "The service ended your sign-in: sign in, then try again.")
          : QCoreApplication::translate("jsinterop", "The service ended your sign-in (%1): sign in, then try again.")
                .arg(m_sessionEndReason);
  RunScript(QStringLiteral("if (window.panelFailedBecause) panelFailedBecause(") + JsonString(text) +
            QStringLiteral(");"));
}

bool jsinterop::PublishSteps(const QString& name, const QString& category, const QString& description,
                             const QString& tags, const QString& showInGallery) {
  if (!IsSignedIn()) return false;
  IJsInteropHost* host = RequireHost("publishing");
  if (!host) return false;
  PublishScratch scratch;
  if (!PreparePublishScratch(m_privateFolder, SafeFileName(name), scratch)) return false;
  if (!host->SaveProject(scratch.projectCopy)) return false;
  const bool meshWritten = ExportScratchMesh(*this, scratch);
  const QString parentAssetId = host->GetDownloadId();

  const QString assetId =
      CreateAsset(BuildSceneDescription(name, description, tags, category, parentAssetId, QStringLiteral("1")));
  if (assetId.isEmpty()) return false;
  const QString taveLoreId = CreateAssetTaveLore(assetId);
  if (taveLoreId.isEmpty()) return false;
  const QString uploadUrl = QStringLiteral("http://") + GetUploadServer() + QStringLiteral("/v1/Upload");
  if (!SendScratchFiles(*this, assetId, name, taveLoreId, uploadUrl, scratch, meshWritten)) return false;
  const bool iconAdded = AddProjectIconPhoto(assetId, uploadUrl);

  QString photoItems;
  for (const QString& thumbnail : host->ShotThumbnailPaths(-1)) {
    const QString item = UploadFilesMultipart(uploadUrl, thumbnail);
    if (!item.isEmpty()) photoItems += item + QLatin1Char(',');
  }
  if (!photoItems.isEmpty()) photoItems.chop(1);
  if (!AddAssetPhoto(assetId, photoItems, !iconAdded)) return false;
  if (showInGallery == u"1" && !PublishAsset(assetId, true)) return false;
  return UpdateAssetMetadata(
      assetId, BuildSceneDescription(name, description, tags, category, parentAssetId, QStringLiteral("0")));
}

QString jsinterop::FennicAPIUpdateExisting(QString name, QString, QString category, QString description, QString tags,
                                           QString showInGallery, QString attachModel, QString, QString assetID) {
  if (m_publishing) return QString();
  const QScopedValueRollback running(m_publishing, true);
  RunScript(QStringLiteral("ShowProgressBar();"));
  UpdateUploadDialog(QStringLiteral("started"));
  if (RefuseEmptyName(name)) return QString();
  const bool signedIn = IsSignedIn();
  const bool ok = UpdateSteps(name, category, description, tags, showInGallery, attachModel, assetID);
  const QString refusal = ok ? QString() : m_limitRefusal;
  UpdateUploadDialog(ok ? QStringLiteral("done") : QStringLiteral("failed"));
  if (!ok && signedIn) SaySignInEnded();
  if (!refusal.isEmpty()) SayLimitRefusal(refusal);
  return QString();
}

bool jsinterop::UpdateSteps(const QString& name, const QString& category, const QString& description,
                            const QString& tags, const QString& showInGallery, const QString& attachModel,
                            const QString& assetId) {
  if (!IsSignedIn() || assetId.isEmpty()) return false;
  IJsInteropHost* host = RequireHost("updating");
  if (!host) return false;
  QString parentAssetId = host->GetDownloadId();
  if (parentAssetId == assetId) parentAssetId.clear();
  if (!UpdateAssetMetadata(
          assetId, BuildSceneDescription(name, description, tags, category, parentAssetId, QStringLiteral("1"))))
    return false;
  if (!PublishAsset(assetId, showInGallery == u"1")) return false;
  if (attachModel != u"1") return true;

  for (const QString& id : JsonArrayField(GetTaveLoresForAsset(assetId), QStringLiteral("id")))
    if (!DeleteTaveLore(assetId, id)) break;
  PublishScratch scratch;
  if (!PreparePublishScratch(m_privateFolder, SafeFileName(name), scratch)) return false;
  if (!host->SaveProject(scratch.projectCopy)) return false;
  const bool meshWritten = ExportScratchMesh(*this, scratch);
  const QString taveLoreId = CreateAssetTaveLore(assetId);
  if (taveLoreId.isEmpty()) return false;
  const QString uploadUrl = QStringLiteral("http://") + GetUploadServer() + QStringLiteral("/v1/Upload");
  if (!SendScratchFiles(*this, assetId, name, taveLoreId, uploadUrl, scratch, meshWritten)) return false;
  return true;
}

QString jsinterop::CaptureDetailsJson() {
  CaptureDetails details = m_captureDetails ? m_captureDetails() : CaptureDetails();
  if (!details.known && !details.assetId.isEmpty() && IsSignedIn()) {
    const QString record = GetAsset(details.assetId);
    const QString category = JsonValue(record, QStringLiteral("ASSET.CATEGORY"));
    // The record names the category as the scene description did.
    for (const CjsCaptureCategory& c : kCjsCaptureCategories)
      if (!category.isEmpty() && category.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
        details.categoryId = c.id;
    // "-" is what an asset made without details holds.
    const auto given = [&record](const QString& path) {
      const QString value = JsonValue(record, path);
      return value == u"-" ? QString() : value;
    };
    details.description = given(QStringLiteral("ASSET.DESCRIPTION"));
    details.tags = given(QStringLiteral("ASSET.TAGS"));
  }
  const QJsonObject answer{
      {QStringLiteral("category"), details.categoryId > 0 ? QString::number(details.categoryId) : QString()},
      {QStringLiteral("description"), details.description},
      {QStringLiteral("tags"), details.tags}};
  return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// ---- download, delete, gallery controls ----

void jsinterop::DownloadMyFile(QString assetID, bool saveAs) {
  RunScript(QStringLiteral("ShowProgressBar();"));
  const QString record = GetAsset(assetID);
  const QString formats = QStringLiteral("ASSET.FILEFORMATS.FILEFORMAT");
  QString fileId = JsonLookup(record, formats, QStringLiteral("NAME"), QStringLiteral("3dp"), QStringLiteral("FILEID"));
  if (fileId.isEmpty()) {
    const QStringList ids = JsonPathArrayField(record, formats, QStringLiteral("FILEID"));
    if (!ids.isEmpty()) fileId = ids.first();
  }
  if (record.isEmpty()) {
    // No record: the service asks for a sign-in (none, or one it ended),
    // refused it (another account's asset), has no asset of the id, or did
    // not give it (out of reach or no answer), which
    // says nothing of the asset's files.
    HandleMessage(m_assetStatus == 401       ? QStringLiteral("msgAssetSignIn")
                  : m_assetStatus == 403     ? QStringLiteral("msgAssetRefused")
                  : m_assetStatus == 404     ? QStringLiteral("msgAssetUnknown")
                  : CjsServiceAnswers(*this) ? QStringLiteral("msgAssetUnanswered")
                                             : QStringLiteral("msgServiceOffline"));
  } else if (fileId.isEmpty()) {
    // Nothing to open: the page says why (still computed, failed, stopped
    // before its end, or no capture file).
    const QString status = JsonValue(record, QStringLiteral("ASSET.STATUS"));
    HandleMessage(status == u"running"     ? QStringLiteral("msgAssetRunning")
                  : status == u"failed"    ? QStringLiteral("msgAssetFailed")
                  : status == u"cancelled" ? QStringLiteral("msgAssetCancelled")
                                           : QStringLiteral("msgNoCaptureFile"));
  } else {
    const QString id = JsonValue(record, QStringLiteral("ASSET.ASSET_ID"));
    const QString name = JsonValue(record, QStringLiteral("ASSET.ASSET_NAME"));
    bool isNumber = false;
    double price = JsonValue(record, QStringLiteral("ASSET.PRICE")).toDouble(&isNumber);
    if (!isNumber) price = 0.0;
    IJsInteropHost* host = nullptr;
    if (price > 0.000001) {
      HandleMessage(QStringLiteral("msgNotFreeAsset"));
    } else if (!(host = RequireHost("download"))) {
      // nothing to save or open with
    } else if (saveAs) {
      QString path = host->ChooseProjectSaveFile(QCoreApplication::translate("FCUI", "Saving..."));
      // A capture file is a .3dp, whatever name was typed: the program opens
      // only those.
      if (!path.isEmpty() && QFileInfo(path).suffix().compare(QLatin1String("3dp"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".3dp");
      if (path.isEmpty()) {
        // cancelled
      } else if (DownloadAssetFile(id, fileId, path)) {
        HandleMessage(QStringLiteral("msgAssetSaved"));
      } else {
        HandleMessage(QStringLiteral("msgDownloadFailed"), JsDownloadFailureSentence(LastDownloadFailure()));
      }
    } else if (!m_privateFolder.isEmpty()) {
      // Each open has a folder of its own: another running copy may have
      // the capture open from the folder of an earlier download.
      const QString folder =
          MakeOwnFolder(CdnString(m_privateFolder + QDir::separator() + SafeFileName(id))).ToQString();
      const QString path = folder + QDir::separator() + SafeFileName(name) + QStringLiteral(".3dp");
      if (folder.isEmpty()) {
        HandleMessage(
            QStringLiteral("msgDownloadFailed"),
            JsDownloadFailureSentence(QCoreApplication::translate("jsinterop", "no folder could be made for it in %1")
                                          .arg(QDir::toNativeSeparators(m_privateFolder))));
      } else {
        // The open is tried either way; the page says that the transfer
        // failed once the open (which clears the page's status) is done.
        const bool downloaded = DownloadAssetFile(id, fileId, path);
        const QString why = downloaded ? QString() : JsDownloadFailureSentence(LastDownloadFailure());
        host->OpenProject(path);
        host->SetDownloadId(id);
        if (!downloaded) HandleMessage(QStringLiteral("msgDownloadFailed"), why);
      }
    }
  }
  PublishingEvent(m_allowAnalytics, "Download", assetID.toStdString());
  RunScript(QStringLiteral("HideProgressBar();"));
}

void jsinterop::DeleteAsset(QString assetID) {
  RunScript(QStringLiteral("ShowProgressBar();"));
  UpdateUploadDialog(DeleteAssetRequest(assetID) ? QStringLiteral("deleteDone") : QStringLiteral("deleteFailed"));
}

void jsinterop::PublishToGalleryButtonClicked() {
  PublishingEvent(m_allowAnalytics, "PublishToTheGallery", "ButtonClicked");
}

void jsinterop::PublishToGalleryChecked(QString checked) {
  if (checked == u"0") PublishingEvent(m_allowAnalytics, "PublishInTheGalleryCheck", "Unchecked");
}

}  // namespace webpanel
}  // namespace zp
