// fcBrowser: the web panel form: one web view and the web channel through
// which its pages reach the bridge (`jsinterop`). The bridge itself stays
// off the channel: a facade with its page-facing members is published. A
// script injected at document creation defines window.jsinterop, but only
// on the installed local pages (file:// under the program folder's
// "Marketplace") and the configured https site; the facade checks the page
// shown on every call, so other pages reach nothing through the channel. The panel
// serves the bridge as its CjsPanelPort (page scripts, page loads, the
// system browser, the picture chooser).
//
// TLS errors of page loads are refused; a certificate authority named by the
// web settings' TrustedCaFile is trusted beside the system's. Construction
// sets the application proxy from the preferences. GUI thread only.
#pragma once

#include "webpanel/CjsPorts.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QWebChannel;
class QWebEngineCertificateError;
class QWebEnginePage;
class QWebEngineView;

namespace zp {
inline namespace webpanel {

class CjsChannelFacade;
class jsinterop;

class fcBrowser : public QWidget, public CjsPanelPort {
  Q_OBJECT

public:
  // Installs itself as the bridge's panel (and uninstalls in its destructor).
  fcBrowser(QWidget* parent, const QString& programFolder, jsinterop* bridge);
  ~fcBrowser() override;

  // Loads an address (tolerant parsing).
  void LoadUrl(const QString& address);
  void ResizeView(int width, int height);
  QWebEngineView* GetWebView() const { return m_webView; }
  // Whether a page at url may use the bridge.
  bool IsBridgeOrigin(const QUrl& url) const;

  // CjsPanelPort
  void RunJavaScript(const QString& script) override;
  void LoadUrl(const QUrl& url) override;
  bool OpenExternalUrl(const QUrl& url) override;
  QString ChooseOpenFile(const QString& caption, const QString& folder, const QString& filter) override;

public slots:
  void finishLoading(bool ok);

protected:
  void changeEvent(QEvent* event) override;

private:
  void setupUi();
  void retranslateUi();
  void attachObject();
  // Refuses a certificate error unless the chain verifies against the
  // configured authority.
  void sslErrorHandler(const QWebEngineCertificateError& qnr);

  QString m_programFolder;
  QString m_pagesRoot;  // canonical "<program folder>/Marketplace"
  QPointer<jsinterop> m_bridge;
  QWebEngineView* m_webView = nullptr;
  QWebEnginePage* m_page = nullptr;
  QWebChannel* m_channel = nullptr;
  CjsChannelFacade* m_facade = nullptr;
};

}  // namespace webpanel
}  // namespace zp
