// CjsChannelFacade: what the web channel publishes to the panel's pages in
// place of the bridge itself: the bridge's page-facing members, queries
// of the pages' own, and nothing else. The getters are properties (the page reads a cache that the
// stateChanged signal keeps current), the setters write those properties,
// the rest are methods. Every call first asks whether the page now shown may
// use the bridge; a refused call does nothing and answers the empty value.
// GUI thread only.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <functional>

namespace zp {
inline namespace webpanel {

class jsinterop;

class CjsChannelFacade : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString HostName READ HostName NOTIFY stateChanged)
  Q_PROPERTY(QString HostAPI READ HostAPI NOTIFY stateChanged)
  Q_PROPERTY(bool UseBetaSite READ UseBetaSite NOTIFY stateChanged)
  Q_PROPERTY(QString ThumbnailPreviewHeader READ ThumbnailPreviewHeader NOTIFY stateChanged)
  Q_PROPERTY(QString AFC READ AFC NOTIFY stateChanged)
  Q_PROPERTY(QString MachineID READ MachineID NOTIFY stateChanged)
  Q_PROPERTY(QString SessionID READ SessionID WRITE SetSessionID NOTIFY stateChanged)
  Q_PROPERTY(QString SecureSessionID READ SecureSessionID WRITE SetSecureSessionID NOTIFY stateChanged)
  Q_PROPERTY(QString AccountName READ AccountName WRITE SetAccountName NOTIFY stateChanged)
  Q_PROPERTY(QString GetAccountEmail READ GetAccountEmail WRITE SetAccountEmail NOTIFY stateChanged)
  Q_PROPERTY(bool IsPremiumUser READ IsPremiumUser NOTIFY stateChanged)
  Q_PROPERTY(bool IsSignedIn READ IsSignedIn NOTIFY stateChanged)
  Q_PROPERTY(bool IsConnectedToInternet READ IsConnectedToInternet NOTIFY stateChanged)
  // Whether the page shown may use the bridge (read by the injected script).
  Q_PROPERTY(bool PageAllowed READ PageAllowed NOTIFY stateChanged)

public:
  // allowed: whether the page shown now may use the bridge.
  CjsChannelFacade(jsinterop* bridge, std::function<bool()> allowed, QObject* parent);
  ~CjsChannelFacade() override;

  QString HostName() const;
  QString HostAPI() const;
  bool UseBetaSite() const;
  QString ThumbnailPreviewHeader() const;
  QString AFC() const;
  QString MachineID() const;
  QString SessionID() const;
  QString SecureSessionID() const;
  QString AccountName() const;
  QString GetAccountEmail() const;
  bool IsPremiumUser() const;
  bool IsSignedIn() const;
  bool IsConnectedToInternet() const;
  bool PageAllowed() const { return !m_allowed || m_allowed(); }
  void SetSessionID(const QString& value);
  void SetSecureSessionID(const QString& value);
  void SetAccountName(const QString& value);
  void SetAccountEmail(const QString& value);

  // Emits stateChanged when a published value differs from the last one sent.
  void Refresh();

  Q_INVOKABLE bool GetInternetStatus();
  Q_INVOKABLE void goPremium();
  Q_INVOKABLE void openLoginWindow();
  Q_INVOKABLE void NavigateTo(int page);
  Q_INVOKABLE bool DoQueryMemberInfo();
  Q_INVOKABLE void DeleteAsset(const QString& assetID);
  Q_INVOKABLE void DownloadMyFile(const QString& assetID, bool saveAs);
  Q_INVOKABLE void test();
  Q_INVOKABLE QString FennicAPIPublish(const QString& name, const QString& imageFiles, const QString& category,
                                       const QString& description, const QString& tags, const QString& showInGallery);
  Q_INVOKABLE QString FennicAPIUpdateExisting(const QString& name, const QString& imageFiles, const QString& category,
                                              const QString& description, const QString& tags,
                                              const QString& showInGallery, const QString& attachModel,
                                              const QString& modelFiles, const QString& assetID);
  Q_INVOKABLE void PublishToGalleryButtonClicked();
  Q_INVOKABLE void PublishToGalleryChecked(const QString& checked);
  Q_INVOKABLE QString avatarOpenPictureDialog();
  Q_INVOKABLE void DoSaveAccountInformation(const QString& memberName, const QString& password, const QString& email,
                                            const QString& location, const QString& description, const QString& twitter,
                                            const QString& facebook, const QString& personal,
                                            const QString& newsletters, const QString& avatarImage);
  Q_INVOKABLE void DoLogout();
  Q_INVOKABLE QString GetShotsFilePaths();
  // The pages' own queries, built on the bridge: whether the service can
  // be reached now (CjsServiceAnswers), and the member's assets as JSON text
  // (CjsListMyAssets), so that the session never goes into a page's address.
  Q_INVOKABLE bool IsServiceInReach();
  Q_INVOKABLE QString ListMyAssets();
  // What the publish form shows first: the open capture's name, and the
  // service's categories by display name (CjsCaptureCategoriesJson).
  Q_INVOKABLE QString CaptureName();
  Q_INVOKABLE QString CaptureCategories();
  // The category, description and tags the open capture was created with
  // (jsinterop::CaptureDetailsJson).
  Q_INVOKABLE QString CaptureDetails();

signals:
  void stateChanged();

private:
  // The bridge when the page may use it (warns otherwise), else null.
  jsinterop* Admit(const char* member) const;
  QStringList Snapshot() const;
  // Runs run on the bridge once the page's call has returned, unless a
  // publish or update waits to run or runs; false when not queued.
  bool QueuePublishing(const char* member, std::function<void(jsinterop&)> run);

  QPointer<jsinterop> m_bridge;
  std::function<bool()> m_allowed;
  QStringList m_sent;
  QTimer m_poll;
  // A publish or update is queued and has not started yet.
  bool m_publishingQueued = false;
};

}  // namespace webpanel
}  // namespace zp
