#include "webpanel/form/fcBrowser.h"

#include "webpanel/CjsApplicationProxy.h"
#include "webpanel/form/CjsChannelFacade.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslError>
#include <QtWebChannel/QWebChannel>
#include <QtWebEngineCore/QWebEngineCertificateError>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QFileDialog>

// The library is static: its resources are registered by hand.
static void InitWebPanelFormResources() { Q_INIT_RESOURCE(webpanel_form); }

namespace zp {
inline namespace webpanel {

namespace {

QString ReadResourceText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Adds the certificate authorities of a PEM file to the default TLS
// configuration (used by certificate verification), once per file.
void TrustCertificateAuthorities(const QString& pemFile) {
  static QStringList added;
  if (pemFile.isEmpty() || added.contains(pemFile)) return;
  const QList<QSslCertificate> cas = QSslCertificate::fromPath(pemFile, QSsl::Pem);
  if (cas.isEmpty()) {
    qWarning("fcBrowser: no certificate authority read from the trusted CA file");
    return;
  }
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(cas);
  QSslConfiguration::setDefaultConfiguration(configuration);
  added << pemFile;
}

}  // namespace

fcBrowser::fcBrowser(QWidget* parent, const QString& programFolder, jsinterop* bridge)
    : QWidget(parent), m_programFolder(programFolder), m_bridge(bridge) {
  if (bridge) {
    CjsApplyApplicationProxy(bridge->CurrentPreferences());
    TrustCertificateAuthorities(bridge->GetWebSettings().trustedCaFile);
  }
  InitWebPanelFormResources();
  m_pagesRoot = QFileInfo(programFolder + QStringLiteral("/Marketplace")).canonicalFilePath();
  setupUi();
  connect(m_webView, &QWebEngineView::loadFinished, this, &fcBrowser::finishLoading);

  attachObject();
  connect(m_page, &QWebEnginePage::certificateError, this, &fcBrowser::sslErrorHandler);

  if (bridge) bridge->SetPanel(this);
}

// The bridge becomes the pages' "jsinterop" object: the channel's facade and
// the script that names it, put into each document as it is created.
void fcBrowser::attachObject() {
  m_channel = new QWebChannel(this);
  m_facade = new CjsChannelFacade(
      m_bridge, [this] { return m_page && IsBridgeOrigin(m_page->url()); }, this);
  m_channel->registerObject(QStringLiteral("jsinteropFacade"), m_facade);
  // The page's cache learns at once whether the page now shown may use the bridge.
  connect(m_page, &QWebEnginePage::urlChanged, m_facade, &CjsChannelFacade::Refresh);

  QWebEngineScript shim;
  shim.setName(QStringLiteral("jsinterop"));
  shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
  shim.setWorldId(QWebEngineScript::MainWorld);
  shim.setRunsOnSubFrames(false);
  shim.setSourceCode(ReadResourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QLatin1Char('\n') +
                     ReadResourceText(QStringLiteral(":/webpanel/jsinterop-shim.js")));
  m_page->scripts().insert(shim);
  // The channel stays attached: switching it per navigation races with the
  // renderer's document creation. Pages of other origins find no jsinterop
  // (the facade tells the script) and every call is checked on this side.
  m_page->setWebChannel(m_channel);
}

fcBrowser::~fcBrowser() {
  if (m_bridge && m_bridge->GetPanel() == this) m_bridge->SetPanel(nullptr);
  // The page goes before the view and the channel it uses.
  m_webView->setPage(nullptr);
  delete m_page;
  m_page = nullptr;
}

void fcBrowser::setupUi() {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("fcBrowser"));
  resize(538, 984);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHorizontalStretch(0);
  policy.setVerticalStretch(0);
  policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
  setSizePolicy(policy);
  m_webView = new QWebEngineView(this);
  m_webView->setObjectName(QStringLiteral("webView"));
  m_webView->setGeometry(QRect(0, 0, 535, 981));
  m_page = new QWebEnginePage(this);
  // The installed pages reach the service only through the bridge.
  m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  m_webView->setPage(m_page);
  m_webView->setUrl(QUrl(QStringLiteral("about:blank")));
  retranslateUi();
  QMetaObject::connectSlotsByName(this);
}

void fcBrowser::retranslateUi() { setWindowTitle(QCoreApplication::translate("fcBrowser", "Form")); }

void fcBrowser::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslateUi();
}

void fcBrowser::finishLoading(bool) {}

bool fcBrowser::IsBridgeOrigin(const QUrl& url) const {
  if (url.isLocalFile()) {
    // Canonical: links and ".." cannot lead out of the installed pages.
    const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
    return !m_pagesRoot.isEmpty() && path.startsWith(m_pagesRoot + QLatin1Char('/'));
  }
  if (!m_bridge || url.scheme() != u"https") return false;
  const QUrl site(m_bridge->HostName());
  return site.scheme() == u"https" && !site.host().isEmpty() &&
         url.host().compare(site.host(), Qt::CaseInsensitive) == 0 && url.port(443) == site.port(443);
}

// qnr: the request's certificate error, through which the request goes on
// or is refused.
void fcBrowser::sslErrorHandler(const QWebEngineCertificateError& qnr) {
  QWebEngineCertificateError error = qnr;
  // Trusted only when the chain verifies against the system's authorities
  // and the configured one (Chromium has refused it already for the first).
  bool trusted = error.isOverridable() && m_bridge && !m_bridge->GetWebSettings().trustedCaFile.isEmpty() &&
                 !error.certificateChain().isEmpty();
  if (trusted) {
    const QList<QSslError> errlist = QSslCertificate::verify(error.certificateChain(), error.url().host());
    trusted = errlist.isEmpty();
  }
  if (trusted)
    error.acceptCertificate();
  else
    error.rejectCertificate();
}

void fcBrowser::LoadUrl(const QString& address) { LoadUrl(QUrl(address, QUrl::TolerantMode)); }

void fcBrowser::LoadUrl(const QUrl& url) { m_webView->setUrl(url); }

void fcBrowser::ResizeView(int width, int height) { m_webView->resize(width, height); }

void fcBrowser::RunJavaScript(const QString& script) {
  if (!IsBridgeOrigin(m_page->url())) {
    qWarning("fcBrowser: page script dropped: the page shown may not use the bridge");
    return;
  }
  m_page->runJavaScript(script);
}

bool fcBrowser::OpenExternalUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

QString fcBrowser::ChooseOpenFile(const QString& caption, const QString& folder, const QString& filter) {
  return QFileDialog::getOpenFileName(this, caption, folder, filter);
}

}  // namespace webpanel
}  // namespace zp
