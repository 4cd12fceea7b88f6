// Publishing, updating, downloading and deleting assets against the web
// stand-in, with a recording editor host.
#include "webpanel/IJsInteropHost.h"
#include "webpanel/CjsInternetStatus.h"
#include "webpanel/CjsMyAssets.h"
#include "webpanel/tests/BridgeFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <functional>

using namespace zp;

namespace zp::inline webpanel::test {
namespace {

class RecordingHost : public IJsInteropHost {
public:
  explicit RecordingHost(QString folder) : folder_(std::move(folder)) {}

  QStringList ShotThumbnailPaths(int maxCount) override {
    // A negative maxCount means no limit. A count above the list's size gives the whole list,
    // since mid() stops at the end.
    QStringList out = thumbnails;
    if (maxCount >= 0) out = out.mid(0, maxCount);
    return out;
  }
  bool SaveProject(const QString& path) override {
    saved << path;
    // The hook runs after the path is recorded and before the file is written, so whatever it
    // calls reaches the bridge in the middle of a publish.
    if (whileSaving) whileSaving();
    // Only the last part of the path is tested, so a folder containing one of these characters
    // does not cause a refusal. The path stays in saved even when the save is refused.
    const QString name = QFileInfo(path).fileName();
    if (name.contains(QLatin1Char('+')) || name.contains(QLatin1Char('%')) || name.contains(QLatin1Char('#')))
      return false;
    QFile f(path);
    // A short write counts as a failed save, as does a folder that does not exist: the host
    // creates none, so the bridge must have made it before asking.
    return f.open(QIODevice::WriteOnly) && f.write(saveBytes) == saveBytes.size();
  }
  void OpenProject(const QString& path) override {
    opened << path;
    openedBytes = QFile::exists(path);
    // Clearing comes before the notice and before the return to the bridge, so an id the bridge
    // sets ahead of the open is lost. DownloadPickTest relies on this to prove that the id is set
    // afterwards.
    parent.clear();  // a newly opened project starts without a parent asset
    // The editor's host tells the bridge of the new project while it opens.
    if (tellOnOpen) tellOnOpen->ProjectChanged();
  }
  QString ChooseProjectSaveFile(const QString& caption) override {
    captions << caption;
    return saveChoice;
  }
  QString GetDownloadId() override { return parent; }
  void SetDownloadId(const QString& id) override { parent = id; }
  QString GetResultFolder() override { return meshFolder; }
  bool ExportSceneMeshObj(const QString& path) override {
    // The path is noted before the hasMesh check, so exported also lists attempts that gave no
    // mesh.
    exported << path;
    if (!hasMesh) return false;
    const QString dir = QFileInfo(path).absolutePath() + QLatin1Char('/');
    // The OBJ takes the name the bridge asked for, while the material and the texture have fixed
    // names beside it. These three files are what a publish uploads and registers as its model:
    // three uploads and three AddPindleTaveLoreFile calls.
    for (const auto& [name, bytes] : {std::pair{QFileInfo(path).fileName(), QByteArray("v 0 0 0\n")},
                                      std::pair{QStringLiteral("m.mtl"), QByteArray("newmtl a\n")},
                                      std::pair{QStringLiteral("t.jpg"), QByteArray("\xff\xd8")}}) {
      QFile f(dir + name);
      if (!f.open(QIODevice::WriteOnly)) return false;
      f.write(bytes);
    }
    return true;
  }

  QString folder_;
  QByteArray saveBytes = "PROJECT";
  QStringList thumbnails;
  QStringList saved, opened, captions, exported;
  // Left unset it is a null string, which the bridge is to take as a cancelled dialog.
  QString saveChoice;
  QString parent;
  QString meshFolder;
  bool hasMesh = true;
  bool openedBytes = false;
  // Not owned. It stays null unless a test wants the bridge told during the open, so most opens
  // send the page no project change.
  jsinterop* tellOnOpen = nullptr;
  // An empty function tests false, so an ordinary save runs no hook.
  std::function<void()> whileSaving;
};

// Gives each test a fresh host with two shots, a result folder holding an icon and a texture, and
// one named category, 12. Any other category id is unknown to the service, which the test with
// category 77 uses. The bridge gets only a raw pointer to the host, which the fixture owns.
class PublishingTest : public BridgeFixture {
protected:
  void SetUp() override {
    // The base goes first because the lines below already use its folder and web.
    BridgeFixture::SetUp();
    host = std::make_unique<RecordingHost>(folder.path());
    web.setCategory("12", "buildings");
    QDir().mkpath(folder.path() + QStringLiteral("/thumbs"));
    for (const char* name : {"a.png", "b.png"}) {
      const QString path = folder.path() + QStringLiteral("/thumbs/") + QLatin1String(name);
      writeFile(path, "PNG");
      host->thumbnails << path;
    }
    host->meshFolder = folder.path() + QStringLiteral("/mesh");
    QDir().mkpath(host->meshFolder);
    writeFile(host->meshFolder + QStringLiteral("/model_icon.png"), "ICON");
    writeFile(host->meshFolder + QStringLiteral("/texture.png"), "TEX");
  }

  // Does not sign in, so that a test can also check the signed-out bridge. A test that wants a
  // bridge without a host calls makeBridge() itself.
  jsinterop& ready() {
    makeBridge();
    bridge->SetHost(host.get());
    return *bridge;
  }

  // Each request as a short name, leaving out the sign-in's own requests.
  std::vector<std::string> calls(std::size_t from) const {
    // The parameter from is a count() taken earlier, used as the index of the first request to
    // report. The prefix "/Pindle/v1/" is 11 characters long, so "/Pindle/v1/CreateAsset" becomes
    // "CreateAsset". A path that matches no rule is kept whole, so an unexpected request shows up
    // in the comparison instead of vanishing.
    std::vector<std::string> out;
    const auto all = web.requests();
    for (std::size_t i = from; i < all.size(); ++i) {
      const std::string& p = all[i].path;
      if (p.rfind("/Pindle/v1/", 0) == 0)
        out.push_back(p.substr(11));
      else if (p == "/Utility/v1/GetCategoryNameForID")
        out.push_back("category");
      else if (p == "/API/v1/Server/Upload")
        out.push_back("server");
      else if (p == "/v1/Upload")
        out.push_back("upload");
      else
        out.push_back(p);
    }
    return out;
  }
  std::size_t count() const { return web.requests().size(); }
  std::vector<std::string> uploadNames() const {
    std::vector<std::string> names;
    for (const auto& u : web.uploads())
      names.push_back(u.first);
    return names;
  }

  std::unique_ptr<RecordingHost> host;
};

// A publish or update asked for while one runs (from a loop of its
// requests) is ignored: one asset, one "done".
TEST_F(PublishingTest, APublishOrUpdateAskedForWhileOneRunsIsIgnored) {
  ready();
  signIn();
  // Both calls are made from inside the outer publish's SaveProject. Were the inner publish not
  // ignored, it would save too and enter this hook again.
  host->whileSaving = [this] {
    bridge->FennicAPIPublish("Old mill", "", "12", "d", "t", "1");
    bridge->FennicAPIUpdateExisting("Old mill", "", "12", "d", "t", "1", "1", "", "A1");
  };
  panel.scripts.clear();
  const std::size_t from = count();
  bridge->FennicAPIPublish("Old mill", "", "12", "d", "t", "1");
  host->whileSaving = nullptr;
  const auto sent = calls(from);
  // One CreateAsset shows that the inner publish was dropped, and one UpdateAssetMetadata that the
  // inner update was. The scripts below show that neither touched the progress bar or the dialog.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "CreateAsset"), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "UpdateAssetMetadata"), 1);
  EXPECT_EQ(host->saved.size(), 1);
  EXPECT_EQ(panel.scripts,
            (QStringList{"ShowProgressBar();", "UpdateUploadDialog(\"started\");", "UpdateUploadDialog(\"done\");"}));
}

TEST_F(PublishingTest, PublishSendsEveryStepInOrderAndReportsStartedThenDone) {
  ready();
  signIn();
  host->parent = QStringLiteral("A9");
  const std::size_t from = count();
  panel.scripts.clear();
  EXPECT_TRUE(bridge->FennicAPIPublish("Old mill", "ignored", "12", "desc", "tags").isEmpty());

  // The expected run is 20 requests: 6 here, 6 for the three model files and 8 in the tail. The
  // tail sends the icon alone, then the two shots with one photo call for both, then publishes and
  // writes the final metadata.
  const std::vector<std::string> head{"category", "CreateAsset", "CreatePindleTaveLore",
                                      "server",   "upload",      "AddPindleTaveLoreFile"};
  // Model files: each uploaded, the material and texture registered at once
  // in listing order, the OBJ registered after them.
  const std::vector<std::string> tail{"upload",       "AddPindlePhoto",  // icon
                                      "upload",       "upload",         "AddPindlePhoto",
                                      "PublishAsset", "category",       "UpdateAssetMetadata"};
  const std::vector<std::string> got = calls(from);
  // Must stop the test on a mismatch, because the iterator arithmetic below would run past the end
  // of a shorter list.
  ASSERT_EQ(got.size(), head.size() + 6 + tail.size());
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + head.size()), head);
  std::vector<std::string> model(got.begin() + head.size(), got.begin() + head.size() + 6);
  // Checked before the sort, which loses the order. The OBJ's registration must be last, while the
  // order of the other five depends on how the folder lists its files, so those are compared only
  // as a sorted set.
  EXPECT_EQ(model.back(), "AddPindleTaveLoreFile");
  std::sort(model.begin(), model.end());
  EXPECT_EQ(model, (std::vector<std::string>{"AddPindleTaveLoreFile", "AddPindleTaveLoreFile", "AddPindleTaveLoreFile",
                                             "upload", "upload", "upload"}));
  EXPECT_EQ(std::vector<std::string>(got.end() - tail.size(), got.end()), tail);
  const auto requests = web.requests();
  for (std::size_t i = from; i < requests.size(); ++i)
    EXPECT_TRUE(requests[i].accepted) << requests[i].path << " " << requests[i].refusal;

  const auto metadata = web.requestsTo("CreateAsset").back().param("metadata");
  EXPECT_NE(metadata.find("\"parentAssetId\":\"A9\""), std::string::npos);
  EXPECT_NE(metadata.find("\"category\":\"buildings\""), std::string::npos);
  // The asset is created with sceneStatus 1 and gets 0 only in the last metadata, so a publish
  // that breaks off in between leaves it at 1.
  EXPECT_NE(metadata.find("\"sceneStatus\":1"), std::string::npos);
  EXPECT_NE(web.requestsTo("UpdateAssetMetadata").back().param("metadata").find("\"sceneStatus\":0"),
            std::string::npos);
  const auto fileTypes = web.requestsTo("AddPindleTaveLoreFile");
  // Four registrations are the project first and then the three model files. That fixes index 0 as
  // the 3DP and index 3 as the OBJ.
  ASSERT_EQ(fileTypes.size(), 4u);
  EXPECT_EQ(fileTypes[0].param("fileType"), "3DP");
  EXPECT_EQ(fileTypes[0].param("fileName"), "Old mill");
  EXPECT_EQ(fileTypes[3].param("fileType"), "OBJ");
  const auto photos = web.requestsTo("AddPindlePhoto");
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(photos[0].param("generateThumbnail"), "true");  // the icon
  EXPECT_EQ(photos[1].param("generateThumbnail"), "false");
  // The comma shows that the ids of both shots travel in one request, joined into one parameter.
  EXPECT_NE(photos[1].param("fileItemId").find(','), std::string::npos);
  // This publish used the five-argument form, so the gallery is on when the caller does not say.
  EXPECT_EQ(web.requestsTo("PublishAsset").back().param("gallery"), "true");
  const auto names = uploadNames();
  EXPECT_EQ(names.front(), "Old mill.3dp");
  EXPECT_NE(std::find(names.begin(), names.end(), "model_icon.png"), names.end());

  EXPECT_EQ(panel.scripts,
            (QStringList{"ShowProgressBar();", "UpdateUploadDialog(\"started\");", "UpdateUploadDialog(\"done\");"}));
  // The project copy and the mesh folder are gone after the run.
  ASSERT_EQ(host->saved.size(), 1);
  // Both the saved copy and the export folder are checked through the paths the host recorded,
  // since the bridge picks those names itself.
  EXPECT_TRUE(host->saved[0].startsWith(privateFolder()));
  EXPECT_FALSE(QFileInfo::exists(host->saved[0]));
  ASSERT_EQ(host->exported.size(), 1);
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(host->exported[0]).absolutePath()));
}

// Edge cases of publishing and updating: which requests go out and the final state.
struct PublishCase {
  const char* name;
  bool signIn;
  bool mesh;
  bool shots;
  // The empty value selects the short form only for a publish. An update passes the value on as it
  // stands.
  const char* gallery;      // "" : the five-argument form
  const char* attachModel;  // nullptr: publish, else update with this value
  const char* parent;       // parent asset id of the open project
  const char* captureName;
  const char* finalState;
  // Names as calls() gives them. They are looked up without regard to order or number, so a case
  // lists only what sets it apart.
  std::vector<std::string> mustHave;
  std::vector<std::string> mustNotHave;
};

class PublishEdgeTest : public PublishingTest, public ::testing::WithParamInterface<PublishCase> {};

TEST_P(PublishEdgeTest, SendsWhatTheCaseNeeds) {
  const PublishCase& c = GetParam();
  // Added for every case, though only the updates, which name A9 as their target, use it.
  web.addAsset("A9", "M77", "Mill", "T10");
  ready();
  if (c.signIn) signIn();
  host->hasMesh = c.mesh;
  if (!c.shots) host->thumbnails.clear();
  host->parent = QString::fromLatin1(c.parent);
  const std::size_t from = count();
  panel.scripts.clear();
  const QString name = QString::fromUtf8(c.captureName);
  if (!c.attachModel) {
    if (*c.gallery)
      bridge->FennicAPIPublish(name, "", "12", "d", "t", QString::fromLatin1(c.gallery));
    else
      bridge->FennicAPIPublish(name, "", "12", "d", "t");
  } else {
    bridge->FennicAPIUpdateExisting(name, "", "12", "d", "t", QString::fromLatin1(c.gallery),
                                    QString::fromLatin1(c.attachModel), "", "A9");
  }
  const std::vector<std::string> got = calls(from);
  for (const std::string& call : c.mustHave)
    EXPECT_NE(std::find(got.begin(), got.end(), call), got.end()) << call;
  for (const std::string& call : c.mustNotHave)
    EXPECT_EQ(std::find(got.begin(), got.end(), call), got.end()) << call;
  // Signed out, the publish must fail before it sends even the category request, yet the page
  // still hears "started" first.
  if (!c.signIn) EXPECT_TRUE(got.empty());
  // Guards the index 1 below. The later count of 3 then allows only the progress bar, "started"
  // and one final state.
  ASSERT_GE(panel.scripts.size(), 2);
  EXPECT_EQ(panel.scripts[1], "UpdateUploadDialog(\"started\");");
  EXPECT_EQ(panel.scripts.back(), QStringLiteral("UpdateUploadDialog(\"%1\");").arg(QLatin1String(c.finalState)));
  EXPECT_EQ(panel.scripts.size(), 3);
  // Nothing made from the capture name lands outside the private folder.
  for (const QString& path : host->saved + host->exported)
    EXPECT_TRUE(QFileInfo(path).absoluteFilePath().startsWith(privateFolder() + QLatin1Char('/'))) << path;
}

// GalleryOff leaves out PublishAsset but still writes the final metadata. NoMesh and NoShots still
// end in "done", so a missing model or missing pictures do not fail a publish. UpdateWithoutModel
// uploads nothing at all, while UpdateWithModel looks up and deletes the old scene before it makes
// the new one and sends no photos. NameRefusedBySave forbids CreateAsset, which holds the bridge
// to saving the project before it creates anything on the service.
const PublishCase kPublishCases[] = {
    {"SignedOut", false, true, true, "", nullptr, "", "cap", "failed", {}, {}},
    {"GalleryOff", true, true, true, "0", nullptr, "", "cap", "done", {"UpdateAssetMetadata"}, {"PublishAsset"}},
    {"NoMesh", true, false, true, "1", nullptr, "", "cap", "done", {"AddPindlePhoto", "PublishAsset"}, {}},
    {"NoShots", true, true, false, "1", nullptr, "", "cap", "done", {"AddPindlePhoto"}, {}},
    {"UpdateWithoutModel",
     true,
     true,
     true,
     "1",
     "0",
     "",
     "cap",
     "done",
     {"UpdateAssetMetadata", "PublishAsset"},
     {"CreatePindleTaveLore", "upload", "GetTaveLoresForAsset"}},
    {"UpdateWithModel",
     true,
     true,
     true,
     "1",
     "1",
     "",
     "cap",
     "done",
     {"GetTaveLoresForAsset", "DeletePindleTaveLore", "CreatePindleTaveLore", "AddPindleTaveLoreFile"},
     {"AddPindlePhoto"}},
    {"NameRefusedBySave", true, true, true, "1", nullptr, "", "a+b", "failed", {}, {"CreateAsset"}},
    {"NameWithSeparators", true, true, true, "1", nullptr, "", "../../x/y", "done", {"UpdateAssetMetadata"}, {}},
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// the cases are named without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, PublishEdgeTest, ::testing::ValuesIn(kPublishCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PublishingTest, PublishWithoutMeshOrShotsSendsAnEmptyPhotoList) {
  ready();
  signIn();
  host->hasMesh = false;
  host->thumbnails.clear();
  bridge->FennicAPIPublish("cap", "", "12", "d", "t", "1");
  const auto photos = web.requestsTo("AddPindlePhoto");
  // The icon in the result folder still makes the first photo call. The second, for the shots, is
  // sent even with no shots, and its id list is then the empty string.
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(photos[1].param("fileItemId"), "");
  EXPECT_EQ(photos[1].param("generateThumbnail"), "false");
  EXPECT_EQ(web.requestsTo("AddPindleTaveLoreFile").size(), 1u);  // the project only
}

// A publish or update whose chosen category the service does not name
// fails, says why and writes no other category: nothing is created or
// changed.
TEST_F(PublishingTest, ACategoryTheServiceDoesNotNameFailsThePublishWithTheReason) {
  ready();
  signIn();
  web.addAsset("A9", "M77", "Mill", "T10");
  const QString said = QStringLiteral(
      "if (window.panelFailedBecause) panelFailedBecause(\"The service refused it: it names no category 77, the "
      "one chosen (answer 404).\");");
  for (const bool update : {false, true}) {
    SCOPED_TRACE(update ? "update" : "publish");
    // Cleared in each round, so that the publish's message cannot satisfy the check on the update.
    panel.scripts.clear();
    if (update)
      bridge->FennicAPIUpdateExisting("cap", "", "77", "d", "t", "1", "1", "", "A9");
    else
      bridge->FennicAPIPublish("cap", "", "77", "d", "t", "1");
    EXPECT_TRUE(panel.scripts.contains(QStringLiteral("UpdateUploadDialog(\"failed\");")));
    EXPECT_TRUE(panel.scripts.contains(said)) << panel.scripts.join(QLatin1Char('\n')).toStdString();
  }
  // These look at every request since the start, so one check after the loop covers both rounds.
  EXPECT_TRUE(web.requestsTo("CreateAsset").empty());
  EXPECT_TRUE(web.requestsTo("UpdateAssetMetadata").empty());
  EXPECT_TRUE(web.requestsTo("PublishAsset").empty());
}

// An update the service refuses says the reason the service gave after the
// failure, for the record's call and the publish's alike; a refusal without
// a reason, or one of the sign-in, adds none.
TEST_F(PublishingTest, ARefusedUpdateSaysTheServicesReason) {
  ready();
  signIn();
  web.addAsset("A9", "M77", "Mill", "T10");
  struct Case {
    const char* name;
    const char* call;
    int status;
    const char* body;
    const char* reason;  // nullptr: none said
  };
  // The first two cases refuse different calls of the same update, so the reason has to come
  // through from either. The 401 carries a body with a reason too, and must still say none.
  const Case cases[] = {
      {"record refused", "UpdateAssetMetadata", 403, R"({"ERROR":"this asset is another member's"})",
       "this asset is another member's"},
      {"publish refused", "PublishAsset", 400, R"({"ERROR":"the gallery is closed"})", "the gallery is closed"},
      {"no reason", "UpdateAssetMetadata", 500, "{}", nullptr},
      {"sign-in refused", "UpdateAssetMetadata", 401, R"({"ERROR":"identity"})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel.scripts.clear();
    // The fault is set for one request, so each round meets only its own refusal.
    web.inject({webpanel::standin::WebFault::Kind::Status, c.call, 1, c.status, c.body});
    // With "0" for the model, the update uploads nothing and comes straight to the metadata and
    // publish calls that the cases refuse.
    bridge->FennicAPIUpdateExisting("cap", "", "12", "d", "t", "1", "0", "", "A9");
    const qsizetype failed = panel.scripts.indexOf(QStringLiteral("UpdateUploadDialog(\"failed\");"));
    // Without this stop, a missing "failed" would give -1, and mid(0) would then search all the
    // scripts instead of those after the failure.
    ASSERT_GE(failed, 0) << panel.scripts.join(QLatin1Char('\n')).toStdString();
    const QStringList after = panel.scripts.mid(failed + 1);
    const QStringList reasons = after.filter(QStringLiteral("panelFailedBecause"));
    if (c.reason) {
      // Comparing the whole filtered list also proves that the reason is said once and not
      // repeated.
      EXPECT_EQ(reasons, QStringList{QStringLiteral("if (window.panelFailedBecause) panelFailedBecause(\"The "
                                                    "service refused it: %1.\");")
                                         .arg(QLatin1String(c.reason))});
    } else {
      EXPECT_TRUE(reasons.isEmpty()) << reasons.join(QLatin1Char('\n')).toStdString();
    }
    // Holds in the 401 round too: a refused update does not sign the member out of the bridge.
    EXPECT_TRUE(bridge->IsSignedIn());
  }
}

// A publish or update of an empty name fails saying why, sending nothing.
TEST_F(PublishingTest, AnEmptyNameFailsThePublishWithTheReasonAndSendsNothing) {
  ready();
  signIn();
  web.addAsset("A9", "M77", "Mill", "T10");
  const QString said = QStringLiteral(
      "if (window.panelFailedBecause) panelFailedBecause(\"The name is empty: give the capture a name.\");");
  // Names of only spaces or a tab count as empty, so the check has to look at the trimmed name.
  const struct {
    bool update;
    const char* name;
  } cases[] = {{false, ""}, {false, "  "}, {true, ""}, {true, " \t"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.update ? "update" : "publish") + " of \"" + c.name + "\"");
    panel.scripts.clear();
    if (c.update)
      bridge->FennicAPIUpdateExisting(QString::fromLatin1(c.name), "", "12", "d", "t", "1", "1", "", "A9");
    else
      bridge->FennicAPIPublish(QString::fromLatin1(c.name), "", "12", "d", "t", "1");
    const qsizetype failed = panel.scripts.indexOf(QStringLiteral("UpdateUploadDialog(\"failed\");"));
    ASSERT_NE(failed, -1) << panel.scripts.join(QLatin1Char('\n')).toStdString();
    // The reason must be the very next script after the failure, with nothing in between.
    EXPECT_EQ(panel.scripts.indexOf(said), failed + 1) << panel.scripts.join(QLatin1Char('\n')).toStdString();
  }
  EXPECT_TRUE(web.requestsTo("CreateAsset").empty());
  EXPECT_TRUE(web.requestsTo("UpdateAssetMetadata").empty());
  EXPECT_TRUE(web.requestsTo("PublishAsset").empty());
}

// The open project's parent is A9 in the first update, which is also the asset being updated, and
// naming it would make the asset its own parent. With B1 the two differ, so the metadata carries
// the parent again.
TEST_F(PublishingTest, UpdateOfTheAssetItWasDownloadedFromHasNoParent) {
  web.addAsset("A9", "M77", "Mill", "T10");
  ready();
  signIn();
  host->parent = QStringLiteral("A9");
  bridge->FennicAPIUpdateExisting("cap", "", "12", "d", "t", "1", "0", "", "A9");
  EXPECT_EQ(web.requestsTo("UpdateAssetMetadata").back().param("metadata").find("parentAssetId"), std::string::npos);
  host->parent = QStringLiteral("B1");
  bridge->FennicAPIUpdateExisting("cap", "", "12", "d", "t", "1", "0", "", "A9");
  EXPECT_NE(web.requestsTo("UpdateAssetMetadata").back().param("metadata").find("\"parentAssetId\":\"B1\""),
            std::string::npos);
}

// ---- downloads ----

std::string AssetRecord(const std::string& id, const std::string& name, const std::string& price,
                        const std::string& formats) {
  // The values are joined in without escaping, so callers pass text that is already valid inside
  // JSON. The formats are the array's elements without the brackets, for example one or more
  // {"NAME":...,"FILEID":...} objects parted by commas.
  return "{\"ASSET\":{\"ASSET_ID\":\"" + id + "\",\"ASSET_NAME\":\"" + name + "\",\"PRICE\":\"" + price +
         "\",\"FILEFORMATS\":{\"FILEFORMAT\":[" + formats + "]}}}";
}

struct DownloadPick {
  const char* name;
  std::string formats;
  // The file the bridge is expected to choose from formats.
  std::string fileId;
};

class DownloadPickTest : public PublishingTest, public ::testing::WithParamInterface<DownloadPick> {};

TEST_P(DownloadPickTest, PicksTheProjectFileElseTheFirst) {
  ready();
  signIn();
  web.putAsset("77", AssetRecord("77", "Mill", "0", GetParam().formats));
  // A download is addressed by asset id and file id joined with an underscore, such as 77_F2.
  // Bytes are stored only under the expected id, so a wrong choice also fails the check on the
  // content.
  web.putDownload("77_" + GetParam().fileId, "3DP-BYTES");
  bridge->DownloadMyFile("77");
  ASSERT_EQ(web.requestsTo("/Download/").size(), 1u);
  EXPECT_EQ(web.requestsTo("/Download/").back().param("id"), "77_" + GetParam().fileId);
  ASSERT_EQ(host->opened.size(), 1);
  EXPECT_EQ(host->opened[0], privateFolder() + QStringLiteral("/77/Mill.3dp"));
  EXPECT_EQ(readFile(host->opened[0]), "3DP-BYTES");
  // Set after the open: the opened project carries the asset as its parent.
  EXPECT_EQ(host->parent, QStringLiteral("77"));
}

// In the first case the 3dp entry wins although it comes second. In the second there is none, so
// the first entry, F1, is taken and still saved as Mill.3dp.
INSTANTIATE_TEST_SUITE_P(
    Formats, DownloadPickTest,
    ::testing::Values(DownloadPick{"ObjAnd3dp", R"({"NAME":"obj","FILEID":"F1"},{"NAME":"3dp","FILEID":"F2"})", "F2"},
                      DownloadPick{"ObjAndFbx", R"({"NAME":"obj","FILEID":"F1"},{"NAME":"fbx","FILEID":"F3"})", "F1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PublishingTest, PricedAssetShowsTheMessageAndDownloadsNothing) {
  ready();
  signIn();
  web.putAsset("78", AssetRecord("78", "Paid", "0.99", R"({"NAME":"3dp","FILEID":"F2"})"));
  panel.scripts.clear();
  bridge->DownloadMyFile("78");
  EXPECT_TRUE(web.requestsTo("/Download/").empty());
  EXPECT_TRUE(host->opened.isEmpty());
  // The progress bar is hidden again although nothing was transferred, so a refused open does not
  // leave it standing.
  EXPECT_EQ(panel.scripts,
            (QStringList{"ShowProgressBar();", "HandleMessage(\"msgNotFreeAsset\");", "HideProgressBar();"}));
}

// Open when the service gives no record: offline the page is told that
// opening needs the service; with the service in reach, that it refused
// another account's asset, has none of the id, did not give it, or asks for
// a sign-in first; in no case that the asset holds no capture file.
TEST_F(PublishingTest, AnUngivenRecordIsSaidAsTheServicesNotTheAssets) {
  ready();
  signIn();
  struct Case {
    const char* name;
    const char* asset;
    bool network;
    const char* message;
  };
  // The first two cases ask for the same asset with the same answer set, so only the network state
  // tells msgServiceOffline from msgAssetUnanswered.
  const Case cases[] = {{"offline", "81", false, "msgServiceOffline"},
                        {"not given", "81", true, "msgAssetUnanswered"},
                        {"another account's", "82", true, "msgAssetRefused"},
                        {"no such asset", "83", true, "msgAssetUnknown"},
                        {"no sign-in", "85", true, "msgAssetSignIn"}};
  web.inject({webpanel::standin::WebFault::Kind::Status, "GET /API/v1/Asset/81", -1, 500, "{}"});
  web.inject({webpanel::standin::WebFault::Kind::Status, "GET /API/v1/Asset/82", -1, 403, "{}"});
  web.inject({webpanel::standin::WebFault::Kind::Status, "GET /API/v1/Asset/83", -1, 404, "{}"});
  web.inject({webpanel::standin::WebFault::Kind::Status, "GET /API/v1/Asset/85", -1, 401, "{\"ERROR\":\"identity\"}"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel.scripts.clear();
    // A static setting that outlasts the bridge, so it is put back to true right after the call,
    // before the checks and the next round.
    CjsInternetStatus::SetOverride(c.network);
    bridge->DownloadMyFile(c.asset);
    CjsInternetStatus::SetOverride(true);
    EXPECT_EQ(panel.scripts, (QStringList{"ShowProgressBar();", QStringLiteral("HandleMessage(\"%1\");").arg(c.message),
                                          "HideProgressBar();"}));
  }
  EXPECT_TRUE(host->opened.isEmpty());
}

// A transfer that fails still leads to the open, during which the page is
// told of another project (and drops its status line): the failure is said
// after the open, so the page keeps it, with why the download failed.
TEST_F(PublishingTest, AFailedTransferIsSaidAfterTheOpenItLeadsTo) {
  ready();
  signIn();
  // No bytes are stored for 84_F2, which is what makes the service answer 404. The record itself
  // is given, so the bridge gets as far as the transfer.
  web.putAsset("84", AssetRecord("84", "Vase", "0", R"({"NAME":"3dp","FILEID":"F2"})"));
  host->tellOnOpen = bridge.get();
  panel.scripts.clear();
  bridge->DownloadMyFile("84");
  ASSERT_EQ(host->opened.size(), 1);
  EXPECT_EQ(panel.scripts, (QStringList{"ShowProgressBar();", "if (window.panelProjectChanged) panelProjectChanged();",
                                        "HandleMessage(\"msgDownloadFailed\",\"The download failed: the service "
                                        "answered with the status 404.\");",
                                        "HideProgressBar();"}))
      << panel.scripts.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PublishingTest, SaveAsDownloadsToTheChosenPathOrNothingWhenCancelled) {
  ready();
  signIn();
  // An empty price counts as free, just as "0" does in the other tests.
  web.putAsset("79", AssetRecord("79", "Kept", "", R"({"NAME":"3dp","FILEID":"F2"})"));
  web.putDownload("79_F2", "KEPT");
  bridge->DownloadMyFile("79", true);  // cancelled
  // saveChoice is still unset here, so the dialog was shown, as the caption proves, but no request
  // followed.
  EXPECT_TRUE(web.requestsTo("/Download/").empty());
  EXPECT_EQ(host->captions, QStringList{"Saving..."});
  host->saveChoice = folder.path() + QStringLiteral("/chosen.3dp");
  bridge->DownloadMyFile("79", true);
  EXPECT_EQ(readFile(host->saveChoice), "KEPT");
  // Saving to a chosen path leaves the open project alone, after the finished download as after
  // the cancelled one.
  EXPECT_TRUE(host->opened.isEmpty());
}

TEST_F(PublishingTest, DownloadNamesFromTheRecordStayInThePrivateFolder) {
  ready();
  signIn();
  // The record's own id and name try to climb out of the folder, while the call asks for plain 80.
  // No bytes are stored, but a failed transfer still leads to the open, so the path can be
  // checked.
  web.putAsset("80", AssetRecord("../80", "../../evil", "0", R"({"NAME":"3dp","FILEID":"F2"})"));
  bridge->DownloadMyFile("80");
  ASSERT_EQ(host->opened.size(), 1);
  const QString opened = QFileInfo(host->opened[0]).absoluteFilePath();
  EXPECT_TRUE(opened.startsWith(privateFolder() + QLatin1Char('/'))) << opened.toStdString();
  EXPECT_FALSE(opened.contains(QStringLiteral("..")));
}

// Two opens of one asset (two running copies of the program) each have a
// folder of their own: closing one capture, which removes its folder,
// leaves the other's.
TEST_F(PublishingTest, EachOpenOfOneAssetHasItsOwnFolder) {
  ready();
  signIn();
  web.putAsset("82", AssetRecord("82", "Jug", "0", R"({"NAME":"3dp","FILEID":"F2"})"));
  web.putDownload("82_F2", "3DP-BYTES");
  bridge->DownloadMyFile("82");
  bridge->DownloadMyFile("82");
  ASSERT_EQ(host->opened.size(), 2);
  const QString first = QFileInfo(host->opened[0]).absolutePath(), second = QFileInfo(host->opened[1]).absolutePath();
  // The first open gets the plain folder 82. It still exists at the second open, which must
  // therefore take a new name starting with 82-.
  EXPECT_EQ(first, privateFolder() + QStringLiteral("/82"));
  EXPECT_NE(second, first);
  EXPECT_TRUE(second.startsWith(privateFolder() + QStringLiteral("/82-"))) << second.toStdString();
  // The second folder must give its group no reading and others neither reading nor entry.
  EXPECT_EQ(QFileInfo(second).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
  ASSERT_TRUE(QDir(first).removeRecursively());
  EXPECT_EQ(readFile(host->opened[1]), "3DP-BYTES");
}

// A capture published from the panel is computed already: once the publish's
// last metadata says its scene is complete, the member's list gives it done
// and its record the project it published, which Open downloads and opens;
// so it stays after a restart of a service that keeps its assets.
TEST_F(PublishingTest, APublishedCaptureIsDoneWithTheProjectItPublished) {
  const QString assetFile = folder.path() + QStringLiteral("/assets.txt");
  ASSERT_TRUE(web.setAssetFile(assetFile.toStdString()));
  ready();
  signIn();
  // Gives the id and status of the member's one asset, or two empty strings when there is not
  // exactly one. That is why the asset of the failed publish has to be deleted before the next
  // publish.
  const auto listed = [&]() -> std::pair<QString, QString> {
    const QJsonArray assets =
        QJsonDocument::fromJson(CjsListMyAssets(*bridge).toUtf8()).object().value(QStringLiteral("ASSETS")).toArray();
    if (assets.size() != 1) return {};
    const QJsonObject asset = assets[0].toObject();
    return {asset.value(QStringLiteral("ASSET_ID")).toString(), asset.value(QStringLiteral("STATUS")).toString()};
  };
  // Between its creation and the last metadata the publish is not done.
  web.inject({webpanel::standin::WebFault::Kind::Status, "UpdateAssetMetadata", 1, 500, "{}"});
  bridge->FennicAPIPublish("Old mill", "ignored", "12", "desc", "tags");
  ASSERT_EQ(panel.scripts.last(), QStringLiteral("UpdateUploadDialog(\"failed\");"));
  const QString failed = listed().first;
  ASSERT_FALSE(failed.isEmpty());
  EXPECT_EQ(listed().second, QStringLiteral("running"));
  ASSERT_TRUE(bridge->DeleteAssetRequest(failed));

  // Each save gets its own bytes, so the content that is opened tells which project the service
  // handed out.
  host->saveBytes = "OLD-MILL-3DP";
  bridge->FennicAPIPublish("Old mill", "ignored", "12", "desc", "tags");
  ASSERT_EQ(panel.scripts.last(), QStringLiteral("UpdateUploadDialog(\"done\");"));
  const QString asset = listed().first;
  ASSERT_FALSE(asset.isEmpty());
  EXPECT_EQ(listed().second, QStringLiteral("done"));
  const QJsonObject record = QJsonDocument::fromJson(bridge->GetAsset(asset).toUtf8()).object();
  EXPECT_EQ(record.value(QStringLiteral("ASSET")).toObject().value(QStringLiteral("STATUS")).toString(),
            QStringLiteral("done"));
  const auto open = [&] {
    // Cleared so that the size check counts this open alone. A missing open gives empty bytes,
    // which match no expected project.
    host->opened.clear();
    bridge->DownloadMyFile(asset);
    return host->opened.size() == 1 ? readFile(host->opened[0]) : QByteArray();
  };
  EXPECT_EQ(open(), "OLD-MILL-3DP");
  // Updated with its model replaced, it stays done and opens the new project.
  host->saveBytes = "NEW-MILL-3DP";
  bridge->FennicAPIUpdateExisting("Old mill", "", "12", "d", "t", "1", "1", "", asset);
  ASSERT_EQ(panel.scripts.last(), QStringLiteral("UpdateUploadDialog(\"done\");"));
  EXPECT_EQ(listed().second, QStringLiteral("done"));
  EXPECT_EQ(open(), "NEW-MILL-3DP");

  // Kept across a restart.
  const int port = web.port();
  web.stop();
  webpanel::standin::WebStandIn again{kSiteKey, kAppCode};
  // The same two session values as before, so the signed-in bridge goes on without a new sign-in.
  again.addMember({kSession, kSecureSession, "Ann O'Brien", "ann@example.org", "M77", "[{\"ID\":\"3\"}]"});
  ASSERT_TRUE(again.setAssetFile(assetFile.toStdString()));
  ASSERT_TRUE(again.start(port)) << again.startError();
  EXPECT_EQ(listed(), (std::pair{asset, QStringLiteral("done")}));
  EXPECT_EQ(open(), "NEW-MILL-3DP");
  // Deleted, its project goes with it.
  const QStringList kept = QDir(folder.path()).entryList({QStringLiteral("assets.txt.project-*")}, QDir::Files);
  // One file, although two projects were uploaded for this asset: the update must have removed the
  // one it replaced.
  EXPECT_EQ(kept.size(), 1) << kept.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(bridge->DeleteAssetRequest(asset));
  EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("assets.txt.project-*")}, QDir::Files).isEmpty());
  again.stop();
}

// The ids issued after a restart go above those of the projects kept: a
// project attached then never takes the file of one published before.
TEST_F(PublishingTest, AProjectAttachedAfterARestartKeepsTheEarlierOnesFile) {
  const QString assetFile = folder.path() + QStringLiteral("/assets.txt");
  // The last field, 140, is also the number in the project file's name below, which ties asset 101
  // to those bytes.
  writeFile(assetFile, "101\tM77\t\tOld mill\t0\t140\n");
  writeFile(assetFile + QStringLiteral(".project-140.3dp"), "OLD-MILL-3DP");
  ASSERT_TRUE(web.setAssetFile(assetFile.toStdString()));
  ready();
  signIn();
  writeFile(folder.path() + QStringLiteral("/new.3dp"), "NEW-3DP");
  const QString upload = QStringLiteral("http://") + bridge->GetUploadServer() + QStringLiteral("/v1/Upload");
  const QString asset = bridge->CreateAsset(QStringLiteral("{\"title\":\"New\",\"sceneStatus\":1}"));
  ASSERT_FALSE(asset.isEmpty());
  // Each attach takes two ids (the upload's and the scene file's): past the
  // earlier project's.
  for (int i = 0; i < 25; ++i) {
    const QString item = bridge->UploadFilesMultipart(upload, folder.path() + QStringLiteral("/new.3dp"));
    const QString file =
        bridge->AddTaveLoreFile(asset, QStringLiteral("New"), QStringLiteral("1"), item, QStringLiteral("3DP"));
    // An attach that failed would issue fewer ids and let the test pass without having tried the
    // clash.
    ASSERT_FALSE(file.isEmpty());
  }
  host->opened.clear();
  bridge->DownloadMyFile(QStringLiteral("101"));
  ASSERT_EQ(host->opened.size(), 1);
  EXPECT_EQ(readFile(host->opened[0]), "OLD-MILL-3DP");
}

// Another member cannot make the member's uploaded project its own asset's
// capture: the file item is not attached, and nothing of it is downloaded.
TEST_F(PublishingTest, AnotherMembersUploadIsNotAttached) {
  ready();
  signIn();
  writeFile(folder.path() + QStringLiteral("/secret.3dp"), "ANNS-PROJECT");
  const QString upload = QStringLiteral("http://") + bridge->GetUploadServer() + QStringLiteral("/v1/Upload");
  const QString item = bridge->UploadFilesMultipart(upload, folder.path() + QStringLiteral("/secret.3dp"));
  ASSERT_FALSE(item.isEmpty());

  web.addMember({"sess-other", "secure-other", "Bob", "bob@example.org", "M99", "[]"});
  // Both session ids must be replaced before the member is queried, so that the calls below go out
  // as the second member while item still belongs to the first.
  bridge->SetSessionID(QStringLiteral("sess-other"));
  bridge->SetSecureSessionID(QStringLiteral("secure-other"));
  ASSERT_TRUE(bridge->DoQueryMemberInfo());
  const QString asset = bridge->CreateAsset(QStringLiteral("{\"title\":\"Mine\",\"sceneStatus\":1}"));
  ASSERT_FALSE(asset.isEmpty());
  const QString tavelore = bridge->CreateAssetTaveLore(asset);
  const QString file = bridge->AddTaveLoreFile(asset, QStringLiteral("Mine"), tavelore, item, QStringLiteral("3DP"));
  // Completes the scene as a real publish would, so the empty format list below is not merely that
  // of an unfinished asset.
  ASSERT_TRUE(bridge->UpdateAssetMetadata(asset, QStringLiteral("{\"title\":\"Mine\",\"sceneStatus\":0}")));
  const QJsonObject record = QJsonDocument::fromJson(bridge->GetAsset(asset).toUtf8()).object();
  EXPECT_TRUE(record.value(QStringLiteral("ASSET"))
                  .toObject()
                  .value(QStringLiteral("FILEFORMATS"))
                  .toObject()
                  .value(QStringLiteral("FILEFORMAT"))
                  .toArray()
                  .isEmpty())
      << bridge->GetAsset(asset).toStdString();
  // The result of the attach is not checked by itself. What counts is that whatever id it gave
  // downloads nothing and leaves no file behind.
  EXPECT_FALSE(bridge->DownloadAssetFile(asset, file, folder.path() + QStringLiteral("/taken.3dp")));
  EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/taken.3dp")));
}

TEST_F(PublishingTest, DeleteReportsItsResult) {
  ready();
  signIn();
  web.addAsset("5", "M77", "Jug", "T6");
  panel.scripts.clear();
  bridge->DeleteAsset("5");
  // Set after the first delete, so that only the second one meets the fault.
  web.inject({webpanel::standin::WebFault::Kind::Status, "DeleteAsset", 1, 500, ""});
  bridge->DeleteAsset("6");
  EXPECT_EQ(panel.scripts, (QStringList{"ShowProgressBar();", "UpdateUploadDialog(\"deleteDone\");",
                                        "ShowProgressBar();", "UpdateUploadDialog(\"deleteFailed\");"}));
}

TEST_F(PublishingTest, WithoutAHostPublishingFailsAndDownloadOpensNothing) {
  // Not ready(), which would set the host.
  makeBridge();
  signIn();
  panel.scripts.clear();
  bridge->FennicAPIPublish("cap", "", "12", "d", "t");
  EXPECT_EQ(panel.scripts.back(), "UpdateUploadDialog(\"failed\");");
  // With no host there is nobody to save the project, and the publish must end before it creates
  // an asset.
  EXPECT_TRUE(web.requestsTo("CreateAsset").empty());
}

TEST(PageCalls, ArgumentsReachThePageAsJsonStrings) {
  // The result includes its own quotes, so a caller puts it into a script as it is and adds none.
  EXPECT_EQ(jsinterop::JsonString(QStringLiteral("a\"b\\c\n")), QStringLiteral("\"a\\\"b\\\\c\\n\""));
  // Each dot, slash and backslash here becomes one underscore, so the leading "../" turns into
  // three. An empty name becomes "_", so that a path built from it never has an empty part.
  EXPECT_EQ(jsinterop::SafeFileName(QStringLiteral("../a/b\\c")), QStringLiteral("___a_b_c"));
  EXPECT_EQ(jsinterop::SafeFileName(QStringLiteral("")), QStringLiteral("_"));
  // These characters are kept, although RecordingHost refuses to save under them.
  EXPECT_EQ(jsinterop::SafeFileName(QStringLiteral("a+b%c#")), QStringLiteral("a+b%c#"));
}

}  // namespace
}  // namespace zp::inline webpanel::test
