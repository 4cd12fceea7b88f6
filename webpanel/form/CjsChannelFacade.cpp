#include "webpanel/form/CjsChannelFacade.h"

#include "webpanel/CjsCaptureCategories.h"
#include "webpanel/CjsMyAssets.h"
#include "webpanel/CjsServiceReach.h"
#include "webpanel/jsinterop.h"

namespace zp {
inline namespace webpanel {

namespace {
// Client code (the wizard, the sign-in) changes the session outside page
// calls; the page's cache follows within this period.
constexpr int kFacadePollMs = 500;
}  // namespace

CjsChannelFacade::CjsChannelFacade(jsinterop* bridge, std::function<bool()> allowed, QObject* parent)
    : QObject(parent), m_bridge(bridge), m_allowed(std::move(allowed)) {
  if (bridge) connect(bridge, &jsinterop::signalSignedIn, this, &CjsChannelFacade::Refresh);
  m_poll.setInterval(kFacadePollMs);
  connect(&m_poll, &QTimer::timeout, this, &CjsChannelFacade::Refresh);
  m_poll.start();
  m_sent = Snapshot();
}

CjsChannelFacade::~CjsChannelFacade() = default;

jsinterop* CjsChannelFacade::Admit(const char* member) const {
  if (!m_bridge) return nullptr;
  if (m_allowed && !m_allowed()) {
    qWarning("jsinterop: %s refused: the page shown may not use the bridge", member);
    return nullptr;
  }
  return m_bridge;
}

QStringList CjsChannelFacade::Snapshot() const {
  jsinterop* b = m_bridge;
  if (!b) return {};
  auto flag = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
  return {b->HostName(),
          b->HostAPI(),
          flag(b->UseBetaSite()),
          b->ThumbnailPreviewHeader(),
          b->AFC(),
          b->MachineID(),
          b->SessionID(),
          b->SecureSessionID(),
          b->AccountName(),
          b->GetAccountEmail(),
          flag(b->IsPremiumUser()),
          flag(b->IsSignedIn()),
          flag(b->IsConnectedToInternet()),
          flag(PageAllowed())};
}

void CjsChannelFacade::Refresh() {
  QStringList now = Snapshot();
  if (now == m_sent) return;
  m_sent = std::move(now);
  emit stateChanged();
}

// ---- properties ----

// Read by the channel for every page it serves (the blank start page too):
// a refused read answers the empty value without a warning.
#define DN_FACADE_GETTER(Type, Name, Empty) \
  Type CjsChannelFacade::Name() const { return m_bridge && PageAllowed() ? m_bridge->Name() : Empty; }
DN_FACADE_GETTER(QString, HostName, QString())
DN_FACADE_GETTER(QString, HostAPI, QString())
DN_FACADE_GETTER(bool, UseBetaSite, false)
DN_FACADE_GETTER(QString, ThumbnailPreviewHeader, QString())
DN_FACADE_GETTER(QString, AFC, QString())
DN_FACADE_GETTER(QString, MachineID, QString())
DN_FACADE_GETTER(QString, SessionID, QString())
DN_FACADE_GETTER(QString, SecureSessionID, QString())
DN_FACADE_GETTER(QString, AccountName, QString())
DN_FACADE_GETTER(QString, GetAccountEmail, QString())
DN_FACADE_GETTER(bool, IsPremiumUser, false)
DN_FACADE_GETTER(bool, IsSignedIn, false)
DN_FACADE_GETTER(bool, IsConnectedToInternet, false)
#undef DN_FACADE_GETTER

#define DN_FACADE_SETTER(Name)                        \
  void CjsChannelFacade::Name(const QString& value) { \
    if (jsinterop* b = Admit(#Name)) b->Name(value);  \
    Refresh();                                        \
  }
DN_FACADE_SETTER(SetSessionID)
DN_FACADE_SETTER(SetSecureSessionID)
DN_FACADE_SETTER(SetAccountName)
DN_FACADE_SETTER(SetAccountEmail)
#undef DN_FACADE_SETTER

// ---- methods: each admitted, forwarded, then the cache refreshed ----

bool CjsChannelFacade::GetInternetStatus() {
  jsinterop* b = Admit("GetInternetStatus");
  return b && b->GetInternetStatus();
}

void CjsChannelFacade::goPremium() {
  if (jsinterop* b = Admit("goPremium")) b->goPremium();
}

void CjsChannelFacade::openLoginWindow() {
  if (jsinterop* b = Admit("openLoginWindow")) b->openLoginWindow();
  Refresh();
}

void CjsChannelFacade::NavigateTo(int page) {
  if (jsinterop* b = Admit("NavigateTo")) b->NavigateTo(page);
}

bool CjsChannelFacade::DoQueryMemberInfo() {
  jsinterop* b = Admit("DoQueryMemberInfo");
  const bool ok = b && b->DoQueryMemberInfo();
  Refresh();
  return ok;
}

void CjsChannelFacade::DeleteAsset(const QString& assetID) {
  if (jsinterop* b = Admit("DeleteAsset")) b->DeleteAsset(assetID);
}

void CjsChannelFacade::DownloadMyFile(const QString& assetID, bool saveAs) {
  if (jsinterop* b = Admit("DownloadMyFile")) b->DownloadMyFile(assetID, saveAs);
}

void CjsChannelFacade::test() {
  if (jsinterop* b = Admit("test")) b->test();
}

// A publish or update runs after the page's call has returned, never inside
// the channel's handling of the page's message: its requests' loops would
// handle the page's later messages from within it. One asked for while one
// is waiting to run or running is ignored; the page learns the end through
// UpdateUploadDialog.
bool CjsChannelFacade::QueuePublishing(const char* member, std::function<void(jsinterop&)> run) {
  jsinterop* b = Admit(member);
  if (!b || m_publishingQueued || b->IsPublishing()) return false;
  m_publishingQueued = true;
  QTimer::singleShot(0, this, [this, run = std::move(run)] {
    m_publishingQueued = false;
    if (jsinterop* bridge = m_bridge) run(*bridge);
  });
  return true;
}

QString CjsChannelFacade::FennicAPIPublish(const QString& name, const QString& imageFiles, const QString& category,
                                           const QString& description, const QString& tags,
                                           const QString& showInGallery) {
  QueuePublishing("FennicAPIPublish", [=](jsinterop& b) {
    b.FennicAPIPublish(name, imageFiles, category, description, tags, showInGallery);
  });
  return QString();
}

QString CjsChannelFacade::FennicAPIUpdateExisting(const QString& name, const QString& imageFiles,
                                                  const QString& category, const QString& description,
                                                  const QString& tags, const QString& showInGallery,
                                                  const QString& attachModel, const QString& modelFiles,
                                                  const QString& assetID) {
  QueuePublishing("FennicAPIUpdateExisting", [=](jsinterop& b) {
    b.FennicAPIUpdateExisting(name, imageFiles, category, description, tags, showInGallery, attachModel, modelFiles,
                              assetID);
  });
  return QString();
}

void CjsChannelFacade::PublishToGalleryButtonClicked() {
  if (jsinterop* b = Admit("PublishToGalleryButtonClicked")) b->PublishToGalleryButtonClicked();
}

void CjsChannelFacade::PublishToGalleryChecked(const QString& checked) {
  if (jsinterop* b = Admit("PublishToGalleryChecked")) b->PublishToGalleryChecked(checked);
}

QString CjsChannelFacade::avatarOpenPictureDialog() {
  jsinterop* b = Admit("avatarOpenPictureDialog");
  return b ? b->avatarOpenPictureDialog() : QString();
}

void CjsChannelFacade::DoSaveAccountInformation(const QString& memberName, const QString& password,
                                                const QString& email, const QString& location,
                                                const QString& description, const QString& twitter,
                                                const QString& facebook, const QString& personal,
                                                const QString& newsletters, const QString& avatarImage) {
  if (jsinterop* b = Admit("DoSaveAccountInformation"))
    b->DoSaveAccountInformation(memberName, password, email, location, description, twitter, facebook, personal,
                                newsletters, avatarImage);
  Refresh();
}

void CjsChannelFacade::DoLogout() {
  if (jsinterop* b = Admit("DoLogout")) b->DoLogout();
  Refresh();
}

QString CjsChannelFacade::GetShotsFilePaths() {
  jsinterop* b = Admit("GetShotsFilePaths");
  return b ? b->GetShotsFilePaths() : QString();
}

bool CjsChannelFacade::IsServiceInReach() {
  jsinterop* b = Admit("IsServiceInReach");
  return b && CjsServiceAnswers(*b);
}

QString CjsChannelFacade::CaptureName() {
  jsinterop* b = Admit("CaptureName");
  return b ? b->GetCaptureName() : QString();
}

QString CjsChannelFacade::CaptureDetails() {
  jsinterop* b = Admit("CaptureDetails");
  return b ? b->CaptureDetailsJson() : QString();
}

QString CjsChannelFacade::CaptureCategories() {
  return Admit("CaptureCategories") ? CjsCaptureCategoriesJson() : QString();
}

QString CjsChannelFacade::ListMyAssets() {
  jsinterop* b = Admit("ListMyAssets");
  const QString answer = b ? CjsListMyAssets(*b) : QString();
  Refresh();
  return answer;
}

}  // namespace webpanel
}  // namespace zp
