// The category a capture is created and published with, through the service
// program: the member's processing client creates the asset with the
// category chosen, its bridge publishes it with another, and a second member
// reads each back by the name the client offers it under. A category the
// service does not name stops the creation with the reason, nothing made.
#include "processing/CkvVexholmWebBlackBox.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "database/elements/CdnDatabase.h"
#include "webpanel/IJsInteropHost.h"
#include "webpanel/jsinterop.h"
#include "webpanel/tests/StubJsInteropHost.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <cstdlib>
#include <string>

using namespace zp;

namespace service_test {
namespace {

constexpr const char* kCategoryAnn = "ann@example.org";
constexpr const char* kCategoryBob = "bob@example.org";

// A file that cannot be opened gives an empty string, so a missing password file shows up as a
// failed sign-in further on. Trimming drops the line end, which would otherwise become part of the
// password.
QString CategoryRead(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().trimmed()) : QString();
}

// Needs ImageMagick's convert on the path. A failed command is only an EXPECT, since ASSERT cannot
// be used in a function that returns a value; the path is added to the list all the same.
QStringList CategoryPhotos(const QString& folder) {
  QStringList paths;
  QDir().mkpath(folder);
  for (int i = 0; i < 3; ++i) {
    const QString path = folder + QStringLiteral("/IMG_000%1.jpg").arg(i + 1);
    // The width grows with the index, so the three photos are 80x60, 81x60 and 82x60.
    const std::string command =
        "convert -size " + std::to_string(80 + i) + "x60 plasma: -depth 8 '" + path.toStdString() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    paths << path;
  }
  return paths;
}

// The editor's side of a publish: the project copy written, no mesh, no shots.
class CategoryHost : public zp::webpanel::test::StubJsInteropHost {
public:
  bool SaveProject(const QString& path) override {
    QFile file(path);
    // The text is 9 bytes long, so a short or failed write counts as a failed save.
    return file.open(QIODevice::WriteOnly) && file.write("<project>") == 9;
  }
};

// The asset's record as the member of the session reads it.
QJsonObject CategoryRecord(const QString& webBase, const QString& session, const QString& asset) {
  // The session decides which member is asking. After a failed request the body normally holds no
  // ASSET object, so the result is empty and the callers' comparisons fail as well.
  const HttpReply reply = Fetch("GET", QUrl(webBase + QStringLiteral("/API/v1/Asset/") + asset), {},
                                {{"X-AFC", "ZPD3AC"}, {"X-Session", session.toUtf8()}});
  EXPECT_EQ(reply.status, 200) << asset.toStdString();
  return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("ASSET")).toObject();
}

}  // namespace

TEST(ServiceCategory, TheCategoryChosenAtCreationAndPublishIsTheOneAnotherMemberReads) {
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  const QString data = base.path() + QStringLiteral("/data");
  ServiceProcess service;
  ASSERT_TRUE(service.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data,
                             QStringLiteral("--batch"), QStringLiteral(DN_FAKE_BATCH_PROGRAM),
                             QStringLiteral("--member-email"), QString::fromLatin1(kCategoryAnn),
                             QStringLiteral("--add-member"), QString::fromLatin1(kCategoryBob)}))
      << service.output.toStdString() << service.errors.toStdString();
  const QString bobSession =
      SignIn(service.webBase(), QString::fromLatin1(kCategoryBob), CategoryRead(data + QStringLiteral("/password-M2")))
          .first;
  ASSERT_FALSE(bobSession.isEmpty());

  ServiceClient ann(base.path() + QStringLiteral("/ann"), QStringLiteral("Brinmark/ServiceCategoryTests"));
  const QString failed =
      ann.connect(service, QString::fromLatin1(kCategoryAnn), CategoryRead(data + QStringLiteral("/password")));
  // An empty string means connected; otherwise it holds the reason.
  ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
  ASSERT_TRUE(ann.addPhotos(CategoryPhotos(base.path() + QStringLiteral("/ann/photos"))));

  // A category the service does not name: no asset, the reason given.
  EXPECT_NE(
      ann.client->CreateTavelore(ann.database->GetShotIterator(), QStringLiteral("Cube"), 6000000,
                                 QStringLiteral("Cube"), QStringLiteral("A cube"), QStringLiteral("cube"), 77, false),
      1);
  EXPECT_EQ(ann.client->GetProblemReason(), QStringLiteral("it names no category 77, the one chosen (answer 404)"));
  EXPECT_TRUE(ann.database->GetAssetId().ToQString().isEmpty());

  // Created with Geometric Shapes.
  ASSERT_EQ(ann.client->CreateTavelore(ann.database->GetShotIterator(), QStringLiteral("Cube"), 6000000,
                                       QStringLiteral("Cube"), QStringLiteral("A cube"), QStringLiteral("cube, box"),
                                       920380, false),
            1);
  const QString created = ann.client->m_currentAssetId;
  ASSERT_FALSE(created.isEmpty());
  // The job has to end before the record is read and before anything is published from the same
  // client.
  ASSERT_TRUE(ann.waitForTheJob(30000)) << service.output.toStdString();
  EXPECT_EQ(CategoryRecord(service.webBase(), ann.bridge->SessionID(), created).value(QStringLiteral("CATEGORY")),
            QStringLiteral("Geometric Shapes"));

  // Published with Geometric Shapes, then one with Sports & Hobbies: the
  // other member reads each as chosen, with its description and tags.
  CategoryHost host;
  ann.bridge->SetHost(&host);
  struct Published {
    const char* id;
    const char* name;
  };
  // The first pass repeats the category used at creation, so alone it could not tell the two
  // apart; the second differs from it and shows that the category given to the publish is the one
  // that counts.
  for (const Published& chosen : {Published{"920380", "Geometric Shapes"}, Published{"920272", "Sports & Hobbies"}}) {
    SCOPED_TRACE(chosen.name);
    // The id of the new asset is found by comparing Ann's list before and after the publish: with
    // A before and A, B after, it is B. The list is fetched anew in each pass, so the asset of the
    // first pass is already known in the second.
    const HttpReply before = Fetch("GET", QUrl(service.webBase() + QStringLiteral("/API/v1/Member/Assets")), {},
                                   {{"X-AFC", "ZPD3AC"}, {"X-Session", ann.bridge->SessionID().toUtf8()}});
    QStringList known;
    for (const QJsonValue& one :
         QJsonDocument::fromJson(before.body).object().value(QStringLiteral("ASSETS")).toArray())
      known << one.toObject().value(QStringLiteral("ASSET_ID")).toString();
    ann.bridge->FennicAPIPublish(QStringLiteral("Cube"), QString(), QString::fromLatin1(chosen.id),
                                 QStringLiteral("A cube"), QStringLiteral("cube, box"), QStringLiteral("1"));
    // Fetched straight after the call with no wait, so the asset must be listed by the time the
    // publish returns.
    const HttpReply after = Fetch("GET", QUrl(service.webBase() + QStringLiteral("/API/v1/Member/Assets")), {},
                                  {{"X-AFC", "ZPD3AC"}, {"X-Session", ann.bridge->SessionID().toUtf8()}});
    QString published;
    for (const QJsonValue& one : QJsonDocument::fromJson(after.body).object().value(QStringLiteral("ASSETS")).toArray())
      if (!known.contains(one.toObject().value(QStringLiteral("ASSET_ID")).toString()))
        published = one.toObject().value(QStringLiteral("ASSET_ID")).toString();
    ASSERT_FALSE(published.isEmpty()) << after.body.toStdString();
    // Read with Bob's session, not Ann's, so it shows what the service gives to another member.
    const QJsonObject record = CategoryRecord(service.webBase(), bobSession, published);
    EXPECT_EQ(record.value(QStringLiteral("CATEGORY")).toString(), QString::fromUtf8(chosen.name));
    EXPECT_EQ(record.value(QStringLiteral("DESCRIPTION")).toString(), QStringLiteral("A cube"));
    EXPECT_EQ(record.value(QStringLiteral("TAGS")).toString(), QStringLiteral("cube, box"));
    EXPECT_TRUE(record.value(QStringLiteral("PUBLISHED")).toBool());
  }
  // The host is declared after the client and is therefore destroyed first; the bridge must let go
  // of it before that.
  ann.bridge->SetHost(nullptr);
  EXPECT_EQ(service.stop(), 0);
}

}  // namespace service_test
