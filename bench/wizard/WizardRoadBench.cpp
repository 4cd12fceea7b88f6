// The capture road of the wizard against the service's stand-ins on
// loopback, in one run:
//  - the road with WIZARD_ROAD_PHOTOS photos (default 50) of 4000 x 3000
//    pixels: Create pressed, upload, the service's progress, download and
//    opening in the editor; reported: the total time and the longest
//    lateness of a 16 ms timer meanwhile (the GUI stall);
//  - the download of a 200 MB result as the result road does it (the web
//    bridge's DownloadFile), its time and the process's peak memory growth,
//    beside `curl` fetching the same file from the same stand-in (its time
//    and the child's peak memory; the ratios are reported).
// Needs an X display (xvfb-run); without one every case says so.
#include "GuiStallMeter.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "processing/tests/relay/ProcessingStandIns.h"
#include "commands/CfcCommandHandler.h"
#include "editor/CfcApp.h"
#include "webpanel/CjsInternetStatus.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVClientHooks.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVSceneManager.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QSurfaceFormat>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextEdit>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

using namespace zp;

namespace {

using processing::standin::ProcessingStandIns;

void RoadShell(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "fixture command failed: %s\n", command.c_str());
}

// Resident memory of this process in MB: now, and its peak since the last reset.
double StatusMb(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0.0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(static_cast<int>(std::strlen(field))).trimmed().split(' ')[0].toDouble() / 1024.0;
  return 0.0;
}

// Starts the peak of StatusMb("VmHWM:") again from the current resident size.
void ResetPeakResident() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Runs a program to its end; its own peak resident memory in MB, read from
// its /proc status while it runs (-1: failed). wait4's figure would count the
// parent's memory the child shared until its exec.
double RunChildPeakMb(const QString& program, const QStringList& arguments) {
  QProcess child;
  child.start(program, arguments);
  if (!child.waitForStarted()) return -1.0;
  const QString status = QStringLiteral("/proc/%1/status").arg(child.processId());
  double peak = 0.0;
  while (!child.waitForFinished(5)) {
    QFile file(status);
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : file.readAll().split('\n'))
      if (line.startsWith("VmHWM:")) peak = std::max(peak, line.mid(6).trimmed().split(' ')[0].toDouble() / 1024.0);
  }
  return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 ? peak : -1.0;
}

struct RoadFixture {
  QTemporaryDir root;
  ProcessingStandIns services;
  QStringList photos;
  CdnKVWizard* wizard = nullptr;

  RoadFixture() {
    static int argc = 1;
    static char name[] = "wizard_road_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("DISPLAY") || !services.start()) return;
    // The bridge's private folder (the session the sign-in left) under the run's own folder.
    const QString temporary = root.path() + QStringLiteral("/tmp");
    const QString privateFolder = temporary + QStringLiteral("/ZelvoPindle-") + QString::number(::getuid());
    QDir().mkpath(privateFolder);
    qputenv("TMPDIR", temporary.toLocal8Bit());
    QFile session(privateFolder + QStringLiteral("/PindleSession.txt"));
    if (session.open(QIODevice::WriteOnly))
      session.write(QByteArray(processing::standin::kSession) + ' ' + processing::standin::kSecureSession + '\n');
    session.close();
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    new QApplication(argc, argv);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root.path() + QStringLiteral("/settings"));
    auto set = [](const char* file, const QString& key, const QVariant& value) {
      QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brinmark/Zelvo Pindle"),
                         QString::fromLatin1(file));
      settings.setValue(key, value);
    };
    set("ADT_ANALYTICS", QStringLiteral("UserSettings/AllowAnalytics"), false);
    set("ADT_LIMITS", QStringLiteral("Settings/MaxNumberPhotos"), 1000);
    set("ADT_PREF", QStringLiteral("PrefKernel/WorkingDir"), root.path() + QStringLiteral("/work"));
    set("ADT_AGR", QStringLiteral("UserSettings/EMail"), QStringLiteral("ann@example.org"));
    set("ADT_AGR", QStringLiteral("UserSettings/UserName"), QStringLiteral("Ann"));
    const CjsWebSettings web = services.webSettings();
    const QString p = QStringLiteral("WebPanel/Production/");
    set("ADT_CONFIG", p + QStringLiteral("SiteHost"), web.siteHost);
    set("ADT_CONFIG", p + QStringLiteral("ApiHost"), web.apiHost);
    set("ADT_CONFIG", p + QStringLiteral("UploadUrl"), web.uploadUrl);
    set("ADT_CONFIG", p + QStringLiteral("TaveloreApiBase"), web.taveloreApiBase);
    set("ADT_CONFIG", p + QStringLiteral("SiteKey"), web.siteKey);
    set("ADT_CONFIG", QStringLiteral("WebPanel/ApplicationCode"), web.applicationCode);
    set("ADT_CONFIG", QStringLiteral("WebPanel/EventLogUrl"), web.eventLogUrl);
    set("ADT_CONFIG", QStringLiteral("WebPanel/ClientIpProbe"), web.clientIpProbe);
    set("ADT_CONFIG", QStringLiteral("WebPanel/AllowPlainLoopback"), true);
    QDir(root.path()).mkpath(QStringLiteral("work"));
    QDir(root.path()).mkpath(QStringLiteral("photos"));
    const int count = std::getenv("WIZARD_ROAD_PHOTOS") ? std::atoi(std::getenv("WIZARD_ROAD_PHOTOS")) : 50;
    const std::string folder = (root.path() + QStringLiteral("/photos")).toStdString();
    RoadShell("convert -size 1000x750 -seed 11 plasma:fractal -depth 8 -resize 4000x3000! -quality 92 " + folder +
              "/base.jpg");
    for (int i = 0; i < count; ++i) {
      const std::string file = folder + "/p" + std::to_string(i) + ".jpg";
      RoadShell("cp " + folder + "/base.jpg " + file);
      photos << QString::fromStdString(file);
    }
    RoadShell("exiftool -q -overwrite_original -Make=Bench -Model=Road -FocalLengthIn35mmFormat=28 " + folder +
              "/p*.jpg >/dev/null 2>&1");
    QFile::remove(root.path() + QStringLiteral("/photos/base.jpg"));
    CjsInternetStatus::SetOverride(true);
    CdnKVWizard::SetCloudClientSetup([this](CkvVexholmWebBlackBox& client) {
      client.SetStorageConnectionSettings(services.storageSettings());
      client.SetPollInterval(1);
    });
    InstallClientHooks();
    static CfcCommandHandler handler;
    new CdnKVSceneManager;
    wizard = new CdnKVWizard;
    wizard->show();
    QApplication::processEvents();
  }

  // Answers the submit dialog as the user does (the name "Vase").
  void AnswerSubmitDialog(QTimer& poll) {
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [] {
      auto* dialog = qobject_cast<CdnKvStopWaitConfirmDlg*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      dialog->Form().m_pLeProjectName->setText(QStringLiteral("Vase"));
      dialog->Form().m_pLeTags->setText(QStringLiteral("vase"));
      dialog->Form().m_pTeDescription->setPlainText(QStringLiteral("A vase"));
      dialog->Form().m_pPBWait->click();
    });
    poll.start();
  }
};

RoadFixture& Fixture() {
  static RoadFixture fixture;
  return fixture;
}

bool Ready(benchmark::State& state) {
  if (Fixture().wizard) return true;
  state.SkipWithError("no X display or no stand-ins");
  return false;
}

void BM_CaptureRoad(benchmark::State& state) {
  if (!Ready(state)) return;
  RoadFixture& f = Fixture();
  double stall = 0.0, seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    f.wizard->GetBoard()->UnwatchPhotoFiles();
    f.wizard->on_m_pTbBack_clicked();
    f.wizard->show();
    QFile::remove(QFileInfo(f.photos.first()).absolutePath() + QStringLiteral("/Vase.3dp"));
    // The service's result: the project of these photos.
    f.wizard->AddPhotos(f.photos);
    const QString result = f.root.path() + QStringLiteral("/result.3dp");
    QString output;
    f.wizard->SaveIntermediateProject(result, &output, 3);
    QFile file(result);
    if (file.open(QIODevice::ReadOnly)) f.services.web.putFile("result.3dp", file.readAll().toStdString());
    f.services.web.setSceneLink(f.services.webRelay.base() + "/files/result.3dp");
    f.services.web.setProgressScript({{"PREPARING", "0"}, {"PROCESSING", "50"}, {"DONE", "100"}});
    f.wizard->GetBoard()->UnwatchPhotoFiles();
    f.wizard->on_m_pTbBack_clicked();
    f.wizard->AddPhotos(f.photos);
    QTimer answer;
    f.AnswerSubmitDialog(answer);
    GuiStallMeter meter;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    f.wizard->on_m_pBLaunchStitch_clicked();
    while (f.wizard->isVisible())
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stall = meter.Worst();
  }
  state.counters["photos"] = f.photos.size();
  state.counters["road_s"] = seconds;
  state.counters["longest_stall_ms"] = stall;
}

void BM_Download200MB(benchmark::State& state) {
  if (!Ready(state)) return;
  RoadFixture& f = Fixture();
  constexpr std::size_t kBytes = 200u * 1024u * 1024u;
  static bool stored = false;
  if (!stored) {
    std::string bytes(kBytes, '\0');
    for (std::size_t i = 0; i < kBytes; ++i)
      bytes[i] = static_cast<char>((i * 2654435761u) >> 24);
    f.services.web.putFile("big.3dp", bytes);
    stored = true;
  }
  const QString url = QString::fromStdString(f.services.web.base() + "/files/big.3dp");
  const QString target = f.root.path() + QStringLiteral("/big.3dp");
  const QString curlTarget = f.root.path() + QStringLiteral("/big-curl.3dp");
  jsinterop* bridge = GetMainWindow()->GetJsInterop();
  double ours = 0.0, curl = 0.0, ourPeak = 0.0, curlPeak = 0.0;
  for (auto _ : state) {
    QFile::remove(target);
    ResetPeakResident();
    const double before = StatusMb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const bool done = bridge->DownloadFile(url, target, 0);
    ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ourPeak = StatusMb("VmHWM:") - before;
    if (!done || QFileInfo(target).size() != static_cast<qint64>(kBytes)) state.SkipWithError("download failed");
    state.PauseTiming();
    QFile::remove(curlTarget);
    const auto curlStart = std::chrono::steady_clock::now();
    curlPeak = RunChildPeakMb(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), curlTarget, url});
    curl = std::chrono::duration<double>(std::chrono::steady_clock::now() - curlStart).count();
    state.ResumeTiming();
  }
  state.counters["ours_s"] = ours;
  state.counters["curl_s"] = curl;
  state.counters["time_ratio"] = curl > 0 ? ours / curl : 0.0;
  // The bridge holds the whole reply in memory before writing it; curl streams it.
  state.counters["ours_peak_growth_MB"] = ourPeak;
  state.counters["curl_peak_MB"] = curlPeak;
}

}  // namespace

BENCHMARK(BM_CaptureRoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Download200MB)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
