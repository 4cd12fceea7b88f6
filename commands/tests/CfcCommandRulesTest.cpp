// Cloud configuration and resolutions, the missing-file decisions, the
// photo command rules, the three-button popup and the script runner.
#include "QtTestSupport.h"

#include "cloud/standin/CloudStandIn.h"
#include "cloud/storage/CkvCloudConnection.h"
#include "cloud/storage/CkvCloudNames.h"
#include "commands/CfcCloudAccess.h"
#include "commands/CfcPhotoRules.h"
#include "commands/CfcScriptRunner.h"
#include "commands/CfcXrefFiles.h"
#include "commands/CkvNoElementPopup.h"
#include "editor/CfcApp.h"

#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace zp;

namespace {

TEST(CfcCloudAccess, SuffixAndResolutionTable) {
  EXPECT_EQ(CloudConfigSuffix(QStringLiteral("Dev")), "-dev");
  EXPECT_EQ(CloudConfigSuffix(QString()), "");
  // A limit of 0 falls back to 3200000. Without the override the proxy and texture values are
  // taken as given, and maximum grows to hold them: in the second row it becomes 8000000 while
  // base stays 3200000. With the override the given 1 and 2 are passed over for 30000000, and base
  // still follows the limit of 5000000.
  const struct {
    int limit;
    std::optional<int> proxy, texture;
    bool override;
    CfcMeshTechResolutions expected;  // maximum, base, proxy, texture
  } cases[] = {
      {0, std::nullopt, std::nullopt, false, {3200000, 3200000, 3200000, 3200000}},
      {0, 8000000, 4000000, false, {8000000, 3200000, 8000000, 4000000}},
      {5000000, std::nullopt, 2000000, false, {5000000, 5000000, 5000000, 2000000}},
      {5000000, 1, 2, true, {30000000, 5000000, 30000000, 30000000}},
  };
  for (const auto& c : cases) {
    const CfcMeshTechResolutions r = ComputeMeshTechResolutions(c.limit, c.proxy, c.texture, c.override);
    EXPECT_EQ(r.maximum, c.expected.maximum);
    EXPECT_EQ(r.base, c.expected.base);
    EXPECT_EQ(r.proxy, c.expected.proxy);
    EXPECT_EQ(r.proxyTexture, c.expected.proxyTexture);
  }
}

TEST(CfcCloudAccess, NullWhileSignedOutThenMadeOnce) {
  TestApp();
  // Written before the first Get(), which applies the suffix even when it returns no connection:
  // "Dev" is expected as "-dev" right after the refused call.
  OpenClientSettings(QStringLiteral("ADT_CONFIG"))
      ->setValue(QStringLiteral("RemoteConfig/VexholmConfigSuffix"), QStringLiteral("Dev"));
  bool signedIn = false;
  int asked = 0, prepared = 0;
  CfcCloudAccess access;
  access.SetCredentials([&](QString& id, QString& secret, QString& bucket) {
    ++asked;
    // Returning false means signed out. Get() then gives null and keeps nothing, so the next call
    // asks again.
    if (!signedIn) return false;
    id = QStringLiteral("id");
    secret = QStringLiteral("secret");
    bucket = QStringLiteral("bucket");
    return true;
  });
  access.SetPrepare([&](cloud::CkvCloudConnection&) { ++prepared; });
  EXPECT_EQ(access.Get(), nullptr);
  EXPECT_EQ(cloud::GetCloudConfigSuffix(), "-dev");
  signedIn = true;
  cloud::CkvCloudConnection* first = access.Get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(access.Get(), first);
  // One ask was refused and one accepted; the third Get() returned the kept connection without
  // asking. The prepare callback ran only for the connection that was really made.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(prepared, 1);
  OpenClientSettings(QStringLiteral("ADT_CONFIG"))->remove(QStringLiteral("RemoteConfig"));
  cloud::SetCloudConfigSuffix(std::string());
}

// Temporary credentials that the storage no longer takes (the service
// replaced them): the refused request of the handler asks for the credentials
// issued now, once, and is made again with them on the same connection,
// which keeps them; refused again while the service hands out the same ones,
// it fails and no more is asked for them.
TEST(CfcCloudAccess, ARefusedRequestIsMadeAgainWithTheCredentialsIssuedNow) {
  TestApp();
  cloud::standin::CloudStandIn service("AKIDFIRST0001", "first-secret");
  ASSERT_TRUE(service.start());
  service.createBucket("bucket");
  service.putObject("bucket", "2.1.0/XREF/kept", "kept bytes");
  const auto settings = OpenClientSettings(QStringLiteral("ADT_CONFIG"));
  // The port is known only after start(), and the endpoint has to be in the settings before Get()
  // makes the connection.
  settings->setValue(QStringLiteral("Storage/Endpoint"), QStringLiteral("http://127.0.0.1:%1").arg(service.port()));
  // The callback reads these by reference at each ask, so changing them later changes what is
  // issued next.
  QString issuedId = QStringLiteral("AKIDFIRST0001"), issuedSecret = QStringLiteral("first-secret");
  int asked = 0, prepared = 0;
  CfcCloudAccess access;
  access.SetCredentials([&](QString& id, QString& secret, QString& bucket) {
    ++asked;
    id = issuedId;
    secret = issuedSecret;
    bucket = QStringLiteral("bucket");
    return true;
  });
  access.SetPrepare([&](cloud::CkvCloudConnection&) { ++prepared; });
  cloud::CkvCloudConnection* first = access.Get();
  ASSERT_NE(first, nullptr);
  // A missing object also answers false, but it is no refusal: the flag stays clear and no new
  // credentials are asked for.
  EXPECT_FALSE(first->ObjectExists("2.1.0/XREF/none"));
  EXPECT_FALSE(first->CredentialsRefused());
  EXPECT_EQ(access.Get(), first);
  EXPECT_EQ(asked, 1);

  // Replaced by the service: the old ones are refused, the request goes
  // through with the new ones.
  service.setCredentials("AKIDSECOND002", "second-secret");
  // Changed together with the service's pair and before the next request, so the second ask
  // returns credentials that the service accepts.
  issuedId = QStringLiteral("AKIDSECOND002");
  issuedSecret = QStringLiteral("second-secret");
  QTemporaryDir dir;
  const QString fetched = dir.filePath(QStringLiteral("kept"));
  // The first try is refused with the old pair, asked goes from 1 to 2, and the repeated request
  // writes the file.
  EXPECT_EQ(first->DownloadFile("2.1.0/XREF/kept", CdnString(fetched)), cloud::kTransferDone);
  QFile file(fetched);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("kept bytes"));
  EXPECT_FALSE(first->CredentialsRefused());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(access.Get(), first);
  EXPECT_EQ(prepared, 1) << "the proxy settings stay the connection's";
  // Succeeds with asked still at 2, which shows that the connection kept the new pair and did not
  // use it for one request only.
  EXPECT_TRUE(first->ObjectExists("2.1.0/XREF/kept"));
  EXPECT_EQ(asked, 2);

  // Refused again while the service still hands out the same ones: the
  // request fails, asked once for them, not at every request.
  service.setCredentials("AKIDTHIRD0003", "third-secret");
  // The callback still issues the second pair while the service wants the third, so the one extra
  // ask brings nothing new and the download fails.
  EXPECT_NE(first->DownloadFile("2.1.0/XREF/kept", CdnString()), cloud::kTransferDone);
  ASSERT_TRUE(first->CredentialsRefused());
  EXPECT_EQ(asked, 3);
  // False here does not mean that the object is absent; CredentialsRefused() tells the two cases
  // apart.
  EXPECT_FALSE(first->ObjectExists("2.1.0/XREF/kept"));
  EXPECT_EQ(access.Get(), first);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(prepared, 1);
  // The settings outlive the test, and a leftover endpoint would send later connections to a
  // service that has stopped.
  settings->remove(QStringLiteral("Storage"));
}

// Popups answered from a script of choices, with what was asked recorded.
std::vector<int> g_popupAnswers;
// One entry for each popup shown, so its size counts the popups.
std::vector<QString> g_popupTitles;
// Answers are used up from the front. An empty list gives 0, the same as a closed popup, so an
// unexpected popup shows in the recorded titles rather than as an error here.
int AnswerPopup(QWidget*, const QString& title, const QString&, const QString&, const QString&, const QString&) {
  g_popupTitles.push_back(title);
  if (g_popupAnswers.empty()) return 0;
  const int answer = g_popupAnswers.front();
  g_popupAnswers.erase(g_popupAnswers.begin());
  return answer;
}

class CfcMissingFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    SetPopupRunner(AnswerPopup);
    // These are globals, so leftovers from an earlier test would answer this one's popups.
    g_popupAnswers.clear();
    g_popupTitles.clear();
    missing.isStored = [this](const QString& key) { return stored.contains(key); };
    // Noted before the result is known, so failed downloads are listed too. The stored list
    // decides both whether a key exists and whether its download succeeds.
    missing.download = [this](const QString& key, const QString&) {
      fetched << key;
      return stored.contains(key);
    };
    missing.stopLoading = [this] { stopped = true; };
  }
  void TearDown() override { SetPopupRunner(nullptr); }
  // Returns the request after Handle() has written its answer and result into it. The handler is
  // the fixture's member, so choices it remembers carry over from one Ask to the next within a
  // test.
  CfcMissingFileRequest Ask(int kind, const QString& key, bool force = false) {
    CfcMissingFileRequest request;
    request.mode = 1;
    request.kind = kind;
    request.force = force;
    request.files[key] = QStringLiteral("/project/") + key;
    missing.Handle(request);
    return request;
  }
  CfcMissingFiles missing;
  QStringList stored;
  QStringList fetched;
  bool stopped = false;
};

TEST_F(CfcMissingFilesTest, SourceImagesAskedOncePerOpenWhenAnsweredAgainWhenClosed) {
  // The first image takes 0, which is not remembered; the second takes 3, which is. The third gets
  // 3 with no popup, hence two titles for three requests.
  g_popupAnswers = {0, 3};
  EXPECT_EQ(Ask(1, QStringLiteral("IMAGES/a")).answer, 0);  // closed: asked again
  EXPECT_EQ(Ask(1, QStringLiteral("IMAGES/b")).answer, 3);
  EXPECT_EQ(Ask(1, QStringLiteral("IMAGES/c")).answer, 3);
  EXPECT_EQ(g_popupTitles.size(), 2u);
  EXPECT_TRUE(fetched.isEmpty());
  // A stored image is fetched without asking.
  missing.missingImagesChoice = 0;
  // The remembered choice was just cleared, so a popup would be possible again. The title count
  // staying at 2 shows that being stored is what skips it.
  stored << QStringLiteral("IMAGES/d");
  const CfcMissingFileRequest r = Ask(1, QStringLiteral("IMAGES/d"));
  EXPECT_EQ(r.answer, 1);
  EXPECT_TRUE(r.result);
  EXPECT_EQ(g_popupTitles.size(), 2u);
}

TEST_F(CfcMissingFilesTest, MissingMeshCancelStopsAndForceFetches) {
  g_popupAnswers = {3};
  const CfcMissingFileRequest cancelled = Ask(2, QStringLiteral("mesh"));
  EXPECT_EQ(cancelled.answer, 3);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(missing.loadAborted);
  EXPECT_TRUE(fetched.isEmpty());

  // Force skips the popup. The mesh is not in the stored list, so the download callback returns
  // false, yet the answer is 1: it tells the decision, not whether the transfer worked.
  const CfcMissingFileRequest forced = Ask(2, QStringLiteral("mesh"), true);
  EXPECT_EQ(forced.answer, 1);
  EXPECT_EQ(fetched, QStringList{QStringLiteral("mesh")});
  EXPECT_EQ(g_popupTitles, std::vector<QString>{QStringLiteral("Missing mesh")});

  g_popupAnswers = {2};
  // Button 2 is turned into answer 3, the same answer the cancel gave. The cancel is told apart by
  // the stopLoading call and loadAborted.
  EXPECT_EQ(Ask(2, QStringLiteral("mesh2")).answer, 3);  // Continue
  EXPECT_EQ(Ask(3, QStringLiteral("always")).answer, 1);
  missing.autoDownload = true;
  EXPECT_EQ(Ask(9, QStringLiteral("other")).answer, 1);
}

TEST(CfcPhotoRules, RemovalListsAndStripPhoto) {
  // A first argument of -1 means that no strip photo is current, so the second one is used.
  EXPECT_EQ(CurrentStripPhoto(-1, 7), 7);
  EXPECT_EQ(CurrentStripPhoto(3, 7), 3);
  bool reset = false;
  EXPECT_EQ(PhotosToRemove(5, {}, &reset), std::vector<std::int32_t>{5});
  EXPECT_FALSE(reset);
  // With the current photo in the selection, the whole selection is removed in its own order.
  EXPECT_EQ(PhotosToRemove(5, {9, 5, 2}, &reset), (std::vector<std::int32_t>{9, 5, 2}));
  // With the current photo outside the selection, only that photo goes and the selection is
  // reported for resetting.
  EXPECT_EQ(PhotosToRemove(5, {9, 2}, &reset), std::vector<std::int32_t>{5});
  EXPECT_TRUE(reset);
  // Without a current photo nothing is removed, even though something is selected.
  EXPECT_TRUE(PhotosToRemove(-1, {9}).empty());
}

TEST(CfcPhotoRules, ManualStitchListsAndWarnings) {
  // Checking a stitched current photo: it goes to the stitch list only.
  const std::vector<CfcStitchPhoto> two = {{1, true, true}, {2, true, true}, {3, false, true}};
  // Photo 2 is current, so it leaves the references and only photo 1 remains, one short of the two
  // required. Photo 3 is not stitched and cannot count.
  CfcManualStitchLists lists = BuildManualStitchLists(two, 2);
  EXPECT_EQ(lists.references, std::vector<std::int32_t>{1});
  EXPECT_EQ(lists.warningText, QStringLiteral("There must be at least 2 stitched photos to start a Manual Stitch."));

  lists = BuildManualStitchLists({{1, false, true}, {2, false, true}}, 1);
  EXPECT_EQ(lists.warningTitle, QStringLiteral("Warning"));
  EXPECT_EQ(lists.warningText, QStringLiteral("None of the photos have been stitched, unable to open the tool."));

  // Unavailable photos are never offered.
  lists = BuildManualStitchLists(
      {{1, true, true}, {2, false, true}, {3, true, true}, {4, false, false}, {5, true, false}, {6, true, true}}, 3);
  EXPECT_TRUE(lists.warningText.isEmpty());
  // Stitched and available are 1, 3 and 6; the current 3 is taken out. It joins the unstitched 2
  // in the other list, where its index 1 becomes the stitch position. Photos 4 and 5 are
  // unavailable and appear in neither.
  EXPECT_EQ(lists.references, (std::vector<std::int32_t>{1, 6}));
  EXPECT_EQ(lists.toStitch, (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(lists.referencePosition, 0);
  EXPECT_EQ(lists.stitchPosition, 1);
}

TEST(CfcPhotoRules, ThumbnailRowIsProportionalAndClamped) {
  // The position is scaled and cut down to a whole pixel: 1999.9 * 200 / 2000 is 199.99, giving
  // 199. The far edge, 2000, would give 200 and is held at 199; negative positions are held at 0.
  const struct {
    double x, y;
    int column, row;
  } cases[] = {{0, 0, 0, 0}, {1999.9, 1499.9, 199, 149}, {1000, 750, 100, 75}, {2000, 1500, 199, 149}, {-5, -5, 0, 0}};
  for (const auto& c : cases) {
    // Starting at -1, outside the valid range, makes an output that was not written fail the
    // comparison.
    int column = -1, row = -1;
    ASSERT_TRUE(ThumbnailPixelOf(c.x, c.y, 2000, 1500, 200, 150, column, row));
    EXPECT_EQ(column, c.column) << c.x;
    EXPECT_EQ(row, c.row) << c.y;
  }
  int column = 0, row = 0;
  // A photo of zero width has no scale to compute, so the function reports failure.
  EXPECT_FALSE(ThumbnailPixelOf(1, 1, 0, 10, 10, 10, column, row));
}

TEST(CkvNoElementPopup, ButtonsSetTheChoiceAndClosingLeavesZero) {
  TestApp();
  for (int button = 1; button <= 3; ++button) {
    CkvNoElementPopup popup;
    // A button stays hidden until it is given a text.
    EXPECT_TRUE(popup.Button(button)->isHidden());
    popup.SetButton1Text(QStringLiteral("one"));
    popup.SetButton2Text(QStringLiteral("two"));
    popup.SetButton3Text(QStringLiteral("three"));
    // Queued before exec(), which blocks: the zero timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, &popup, [&] { popup.Button(button)->click(); });
    popup.exec();
    EXPECT_EQ(popup.choice, button);
  }
  CkvNoElementPopup closed;
  closed.SetButton2Text(QStringLiteral("two"));
  QTimer::singleShot(0, &closed, [&] { closed.close(); });
  closed.exec();
  EXPECT_EQ(closed.choice, 0);
}

// Records what the script asked for.
class RecordingScriptHost : public IfcScriptHost {
public:
  bool OpenProject(const QString& path) override {
    // Only this one path opens, so a script can reach both outcomes.
    return Note(QStringLiteral("open ") + path, path == QLatin1String("p.3dp"));
  }
  // An empty path is refused, which gives the log a failed save.
  bool SaveProject(const QString& path) override { return Note(QStringLiteral("save ") + path, !path.isEmpty()); }
  void NewDocument() override { Note(QStringLiteral("new"), true); }
  int Import(const QString& path) override {
    Note(QStringLiteral("import ") + path, true);
    // A non-zero import code; the expected log reports it as no importer found.
    return 6;
  }
  int Export(const QString& path) override {
    Note(QStringLiteral("export ") + path, true);
    return 0;
  }
  void Redraw() override { Note(QStringLiteral("redraw"), true); }
  Calibration Calibrate() override {
    Note(QStringLiteral("calibrate"), true);
    return {1, true, 0.25};
  }
  void SelectElement(std::int32_t id) override { Note(QStringLiteral("select %1").arg(id, 0, 16), true); }
  bool OpenImage(const QString& path) override { return Note(QStringLiteral("image ") + path, true); }
  bool OpenImages(const QStringList& paths) override { return Note(QStringLiteral("images ") + paths.join(','), true); }
  void OpenPano() override { Note(QStringLiteral("pano"), true); }
  // The call is recorded whatever its result, so refused requests appear in the list as well.
  bool Note(const QString& call, bool result) {
    calls << call;
    return result;
  }
  QStringList calls;
};

QString ReadScriptTestFile(const QString& path) {
  QFile file(path);
  // The marker keeps a file that cannot be opened apart from an empty one, a difference the exit
  // test relies on.
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
}

TEST(CfcScriptRunner, WordsKeywordsAndLog) {
  // Each single space separates, so a double space yields an empty word. A comment after a space
  // leaves an empty last word, while a line that is only a comment yields none.
  EXPECT_EQ(ScriptLineWords(QStringLiteral("save  p.3dp")), (QStringList{"save", "", "p.3dp"}));
  EXPECT_EQ(ScriptLineWords(QStringLiteral("# comment")), QStringList());
  EXPECT_EQ(ScriptLineWords(QStringLiteral("new #x")), (QStringList{"new", ""}));

  QTemporaryDir dir;
  const QString log = dir.filePath(QStringLiteral("run.log"));
  const QString script = dir.filePath(QStringLiteral("sample.scp"));
  {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The keyword may stand anywhere in a line, but the argument is the second word: "x p.3dp
    // save" saves p.3dp, while "save  p.3dp" saves an empty path. An unknown word is passed over.
    file.write(QStringLiteral("logFile %1\n"
                              "new\n"
                              "openImage a.jpg b.jpg\n"
                              "openImage c.jpg # one\n"
                              "openImage\n"
                              "select 12 40\n"
                              "x p.3dp save\n"
                              "save  p.3dp\n"
                              "\n"
                              "openProject p.3dp\n"
                              "import\n"
                              "import m.fbx\n"
                              "export x.obj\n"
                              "calibrate\n"
                              "frobnicate\n"
                              "flushLog\n"
                              "redraw\n")
                   .arg(log)
                   .toUtf8());
  }
  RecordingScriptHost host;
  // A script that runs to its end without exit gives no status.
  EXPECT_FALSE(RunScriptFile(script, host).has_value());
  // One select line makes a call for each number, added to hexadecimal 4000000: 12 becomes 400000c
  // and 40 becomes 4000028. The bare openImage and import lines never reach the host.
  EXPECT_EQ(host.calls,
            (QStringList{"new", "images a.jpg,b.jpg", "image c.jpg", "select 400000c", "select 4000028", "save p.3dp",
                         "save ", "open p.3dp", "import m.fbx", "export x.obj", "calibrate", "redraw"}));
  // Selecting, redrawing, the bare openImage and the unknown word leave no line, while the bare
  // import is logged as failed. Both %1 places take the script's path from the single arg call.
  const QString expected = QStringLiteral(
                               "------------\n"
                               "Begin script \t\t: %1\n"
                               "New document...\n"
                               "Open Images \t\t: a.jpg b.jpg \n"
                               "  ==> Success\n"
                               "Open Image \t\t: c.jpg\n"
                               "  ==> Success\n"
                               "Save project \t\t: p.3dp\n"
                               "  ==> Success\n"
                               "Save project \t\t: \n"
                               "  ==> FAILED !!!\n"
                               "Open project \t\t: p.3dp\n"
                               "  ==> Success\n"
                               "Import \t\t: \n"
                               "  ==> FAILED !!!\n"
                               "Import \t\t: m.fbx\n"
                               "  No importer found form.fbx\n"
                               "Export \t\t: x.obj\n"
                               "Launch Calibration\n"
                               "  Calib possible \t: 1\n"
                               "  Calib success \t: 1\n"
                               "  Calib score   \t: 0.25\n"
                               "Flush log...\n"
                               "End script  \t\t: %1\n")
                               .arg(script);
  EXPECT_EQ(ReadScriptTestFile(log), expected);
}

TEST(CfcScriptRunner, ExitReturnsItsStatusBeforeTheLogIsWritten) {
  QTemporaryDir dir;
  const QString first = dir.filePath(QStringLiteral("first.log"));
  const QString second = dir.filePath(QStringLiteral("second.log"));
  const QString script = dir.filePath(QStringLiteral("exit.scp"));
  {
    // Old content in the second log shows that the runner replaces the file and does not append to
    // it.
    QFile stale(second);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
  }
  {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("logFile %1\nnew\nlogFile %2\nflushLog\nnew\nexit\nnew\n").arg(first, second).toUtf8());
  }
  RecordingScriptHost host;
  // An exit without a number gives status 0, which is distinct from no value.
  EXPECT_EQ(RunScriptFile(script, host), std::optional<int>(0));
  // The third new comes after exit and is not run.
  EXPECT_EQ(host.calls, (QStringList{"new", "new"}));
  // The first log exists but is empty: the text gathered before the second logFile line goes to
  // the file named when the log is flushed.
  EXPECT_EQ(ReadScriptTestFile(first), QString());
  // The flush wrote what was gathered up to then. The new that follows it did run, but exit
  // returns before its line or an end line is written.
  EXPECT_EQ(ReadScriptTestFile(second),
            QStringLiteral("------------\nBegin script \t\t: %1\nNew document...\nFlush log...\n").arg(script));
  // A script that cannot be found also gives no value, the same result as one that ran to its end.
  EXPECT_FALSE(RunScriptFile(dir.filePath(QStringLiteral("none.scp")), host).has_value());
}

}  // namespace

namespace {
struct FakeShotCamera {
  bool calibrated;
};

TEST(CfcPhotoRules, FirstCalibratedCameraTable) {
  // Two calibrated cameras make the pointer comparison show which one was found, not merely that
  // one was.
  FakeShotCamera uncal{false}, cal{true}, cal2{true};
  // For shots 10, 20, 30 the search passes over the uncalibrated camera and stops at 20. With none
  // calibrated the last shot decides, even when that means null. In the last row shot 10 has no
  // camera of its own and the one under 11 is used.
  const struct {
    const char* name;
    std::map<std::int32_t, FakeShotCamera*> cameras;
    std::vector<std::int32_t> shots;
    FakeShotCamera* expected;
  } cases[] = {
      {"second photo is the first calibrated", {{10, &uncal}, {20, &cal}, {30, &cal2}}, {10, 20, 30}, &cal},
      {"none calibrated: the last shot's camera", {{10, &uncal}, {20, &uncal}}, {10, 20}, &uncal},
      {"last shot without a camera", {{10, &uncal}}, {10, 20}, nullptr},
      {"no shots", {{10, &cal}}, {}, nullptr},
      {"camera under the id plus one", {{11, &cal}}, {10}, &cal},
  };
  for (const auto& c : cases) {
    FakeShotCamera* found = FirstCalibratedShotCamera<FakeShotCamera>(
        c.shots,
        [&](std::int32_t id) {
          // An unknown id has to come back as null, and the calibration callback reads through its
          // pointer, so the search must test for null before calling it.
          const auto it = c.cameras.find(id);
          return it == c.cameras.end() ? nullptr : it->second;
        },
        [](FakeShotCamera* camera) { return camera->calibrated; });
    EXPECT_EQ(found, c.expected) << c.name;
  }
}
}  // namespace
