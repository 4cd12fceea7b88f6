#include "WizardTestSupport.h"

#include "QtTestSupport.h"
#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "wizard/CdnKVClientHooks.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVSceneManager.h"
#include "webpanel/CjsInternetStatus.h"
#include "wizard/CdnKVWizard.h"

#include <optional>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <cstdlib>

namespace {
bool g_testWizardOnline = false;
std::string Quoted(const QString& text) { return "'" + text.toStdString() + "'"; }
}  // namespace

bool MakeTestPhoto(const QString& path, int width, int height) {
  const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                              " gradient:orange-navy " + Quoted(path) + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

QStringList MakeTestPhotos(const QString& folder, const QString& prefix, int count, int width, int height) {
  QStringList photos;
  for (int i = 0; i < count; ++i) {
    const QString path = folder + QLatin1Char('/') + prefix + QString::number(i) + QStringLiteral(".jpg");
    if (MakeTestPhoto(path, width, height)) photos << path;
  }
  return photos;
}

bool TagTestPhoto(const QString& path, const QStringList& assignments) {
  std::string command = "exiftool -q -overwrite_original";
  for (const QString& a : assignments)
    command += " " + Quoted(a);
  command += " " + Quoted(path) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

void SetTestWizardOnline(bool online) { g_testWizardOnline = online; }

const QString& TestOutputFolder() {
  static const QString folder = QDir::currentPath();
  return folder;
}

const QTemporaryDir& TestRoot() {
  static QTemporaryDir root;
  return root;
}

void SetClientSetting(const QString& file, const QString& key, const QVariant& value) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brinmark/Zelvo Pindle"), file);
  settings.setValue(key, value);
  settings.sync();
}

namespace {
// Recorders alive now (TestWizard's first construction only adds its own
// when the caller has none).
int g_liveModalRecorders = 0;

}  // namespace

CdnKVWizard* TestWizard() {
  static CdnKVWizard* wizard = []() -> CdnKVWizard* {
    TestApp();
    if (!HasDisplay()) return nullptr;
    SetClientSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics"), false);
    SetClientSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/ShowAnalyticsAlert"), true);
    SetClientSetting(QStringLiteral("ADT_PREF"), QStringLiteral("PrefKernel/WorkingDir"),
                     TestRoot().path() + QStringLiteral("/work"));
    QDir(TestRoot().path()).mkpath(QStringLiteral("work"));
    TestOutputFolder();
    QDir::setCurrent(TestRoot().path());
    // Model B: fixed focal length (flag 0) with a crop factor of 6.
    QFile table(TestRoot().path() + QStringLiteral("/cameradb.txt"));
    if (table.open(QIODevice::WriteOnly)) table.write("ModelB,,6.0,,0\nModelC,,1.0\n");
    table.close();
    InstallClientHooks();
    static CfcCommandHandler handler;
    static CdnKVSceneManager* manager = new CdnKVSceneManager;
    (void)manager;
    // Without a service of the test the server notices answer with the offline box.
    CjsInternetStatus::SetOverride(g_testWizardOnline);
    CdnKVWizard* created = nullptr;
    {
      // A recorder of the caller's, when there is one, answers the boxes of
      // the construction: a second one here would race it for each box.
      std::optional<ModalRecorder> boxes;
      if (g_liveModalRecorders == 0) boxes.emplace();
      created = new CdnKVWizard;
    }
    if (!g_testWizardOnline) CjsInternetStatus::SetOverride(std::nullopt);
    created->show();
    return created;
  }();
  return wizard;
}

CdnDatabase* TestDatabase() {
  CfcApp* window = GetMainWindow();
  return window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
}

void ResetTestCapture() {
  CdnKVWizard* wizard = TestWizard();
  if (!wizard) return;
  wizard->GetBoard()->UnwatchPhotoFiles();
  wizard->on_m_pTbBack_clicked();
}

struct ModalRecorder::State {
  std::vector<Box>* boxes = nullptr;
  std::function<void()>* onBox = nullptr;
  QTimer* timer = nullptr;
};

ModalRecorder::ModalRecorder() : m_state(std::make_shared<State>()) {
  m_state->boxes = &boxes;
  m_state->onBox = &onBox;
  m_state->timer = new QTimer(qApp);
  m_state->timer->setInterval(10);
  std::weak_ptr<State> weak = m_state;
  QObject::connect(m_state->timer, &QTimer::timeout, m_state->timer, [weak] {
    auto state = weak.lock();
    if (!state) return;
    QWidget* modal = QApplication::activeModalWidget();
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box || !box->isVisible()) return;
    state->boxes->push_back({box->windowTitle(), box->text(), static_cast<int>(box->icon())});
    if (*state->onBox) (*state->onBox)();
    QAbstractButton* button = box->defaultButton();
    if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
    if (button)
      button->click();
    else
      box->reject();
  });
  m_state->timer->start();
  ++g_liveModalRecorders;
}

ModalRecorder::~ModalRecorder() {
  --g_liveModalRecorders;
  m_state->timer->stop();
  m_state->timer->deleteLater();
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return done();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

QStringList MakeTwelvePhotos(const QString& folder) {
  QStringList photos;
  auto add = [&](const QString& name, int w, int h, const QStringList& tags) {
    const QString path = folder + QLatin1Char('/') + name;
    if (!MakeTestPhoto(path, w, h)) return;
    if (!tags.isEmpty() && !TagTestPhoto(path, tags)) return;
    photos << path;
  };
  const QStringList a = {QStringLiteral("-Make=MakerA"), QStringLiteral("-Model=ModelA"),
                         QStringLiteral("-FocalLengthIn35mmFormat=28")};
  for (int i = 0; i < 4; ++i)
    add(QStringLiteral("a_land_%1.jpg").arg(i), 64, 48, a);
  for (int i = 0; i < 2; ++i)
    add(QStringLiteral("a_port_%1.jpg").arg(i), 48, 64, a);
  const QStringList b = {QStringLiteral("-Make=MakerB"), QStringLiteral("-Model=ModelB"),
                         QStringLiteral("-FocalLength=5.0")};
  for (int i = 0; i < 3; ++i)
    add(QStringLiteral("b_%1.jpg").arg(i), 64, 48, b);
  add(QStringLiteral("n_0.jpg"), 80, 60, {});
  add(QStringLiteral("n_1.jpg"), 80, 60, {});
  add(QStringLiteral("n_2.jpg"), 60, 40, {});
  return photos;
}
