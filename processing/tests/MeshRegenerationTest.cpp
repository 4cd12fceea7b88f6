// Mesh regeneration against the stand-ins: a new tavelore naming the current
// one as reference; the photo-based fallbacks when the service gives no
// tavelore for the reference or refuses to process it; failures.
#include "processing/tests/ProcessingFixture.h"
#include "webpanel/Analytics.h"

#include <QtCore/QUrlQuery>

using namespace zp;

namespace zp::storage::cloud::processing_test {
namespace {

webpanel::standin::WebFault RegenerationFault(const char* match, int times, int status) {
  webpanel::standin::WebFault fault;
  fault.match = match;
  fault.times = times;
  fault.status = status;
  return fault;
}

class MeshRegenerationTest : public ProcessingFixture {
protected:
  void SetUp() override {
    ProcessingFixture::SetUp();
    makeBridge();
    openSession();
    makeClient();
    QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalProblem, [this](int code) { problems << code; });
    QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalFileUploaded,
                     [this](int type, int current) { uploaded << QStringLiteral("%1/%2").arg(type).arg(current); });
    for (int i = 0; i < 3; ++i)
      addShot(makePhoto(QStringLiteral("shot%1.jpg").arg(i), 64 + i, 48, "plasma:"));
    database->SetProjectId(CdnString("T-old"));
    database->SetAssetId(CdnString("A-kept"));
  }
  int regenerate() {
    return client->RegenerateMesh(QStringLiteral("Lion"), 5, 1, QStringLiteral("0,0,0,1,1,1"), 6000000);
  }
  // The form fields of each tavelore creation, in order.
  std::vector<QUrlQuery> creations() const {
    std::vector<QUrlQuery> out;
    for (const auto& r : web.requests())
      if (r.method == "POST" && r.path == "/3.1/API/tavelore")
        out.emplace_back(
            QString::fromUtf8(QByteArray::fromStdString(r.body)).replace(QLatin1Char('+'), QLatin1Char(' ')));
    return out;
  }
  static std::string field(const QUrlQuery& form, const char* name) {
    return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded).toStdString();
  }
  QList<int> problems;
  QStringList uploaded;
};

TEST_F(MeshRegenerationTest, NewTaveloreNamesTheCurrentOneAsReference) {
  signIn();
  ASSERT_EQ(regenerate(), 1) << logText().toStdString();
  EXPECT_EQ(uploaded, QStringList{QStringLiteral("3/0")});
  const auto made = creations();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(field(made[0], "refPID"), "T-old");
  EXPECT_EQ(field(made[0], "meshquality"), "5");
  EXPECT_EQ(field(made[0], "meshbbox"), "0,0,0,1,1,1");
  EXPECT_EQ(field(made[0], "scenename"), "Lion");
  const QString newId = client->m_currentTaveloreId;
  EXPECT_FALSE(newId.isEmpty());
  EXPECT_NE(newId, QStringLiteral("T-old"));
  EXPECT_EQ(database->GetProjectId().ToQString(), newId);
  // The asset of the open project is reused; no photo is sent or registered.
  EXPECT_EQ(RequestKinds(relayLog->entries()), (std::vector<std::string>{"tavelore", "credentials", "process"}));
  EXPECT_TRUE(problems.isEmpty());
  EXPECT_TRUE(client->m_pollingActive);
}

TEST_F(MeshRegenerationTest, NoTaveloreForTheReferenceRegistersThePhotosWithoutUpload) {
  signIn();
  web.inject(RegenerationFault("POST /3.1/API/tavelore", 1, 500));
  ASSERT_EQ(regenerate(), 1) << logText().toStdString();
  const auto made = creations();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(field(made[1], "refPID"), "");
  EXPECT_EQ(RequestKinds(relayLog->entries()), (std::vector<std::string>{"tavelore", "tavelore", "register", "register",
                                                                         "register", "credentials", "process"}));
  EXPECT_EQ(database->GetProjectId().ToQString(), client->m_currentTaveloreId);
}

TEST_F(MeshRegenerationTest, RefusedProcessingFallsBackToAPhotoTavelore) {
  signIn();
  // The first start is refused; then the first registration of the fallback,
  // so that photo is uploaded and registered again.
  web.inject(RegenerationFault("POST /3.1/API/tavelore/", 1, 500));
  ASSERT_EQ(regenerate(), 1);
  EXPECT_EQ(field(creations().at(0), "refPID"), "T-old");
  ASSERT_EQ(creations().size(), 2u);
  EXPECT_EQ(field(creations().at(1), "refPID"), "");
  EXPECT_EQ(RequestKinds(relayLog->entries()),
            (std::vector<std::string>{"tavelore", "credentials", "process", "tavelore", "register", "register",
                                      "register", "process"}));
  EXPECT_EQ(database->GetProjectId().ToQString(), client->m_currentTaveloreId);
  EXPECT_TRUE(problems.isEmpty());
}

TEST_F(MeshRegenerationTest, ARefusedRegistrationInTheFallbackUploadsThatPhoto) {
  signIn();
  web.inject(RegenerationFault("POST /3.1/API/tavelore/", 1, 500));
  web.inject(RegenerationFault("POST /3.1/API/file", 1, 500));
  ASSERT_EQ(regenerate(), 1);
  EXPECT_EQ(RequestKinds(relayLog->entries()),
            (std::vector<std::string>{"tavelore", "credentials", "process", "tavelore", "register", "upload",
                                      "register", "register", "register", "process"}));
}

TEST_F(MeshRegenerationTest, FailuresReportProblemSixteen) {
  // Signed out: no tavelore at all.
  EXPECT_EQ(regenerate(), -1);
  EXPECT_EQ(problems, QList<int>{16});
  EXPECT_EQ(database->GetProjectId().ToQString(), QStringLiteral("T-old"));

  // Both starts refused: the new photo tavelore stays the project's.
  signIn();
  problems.clear();
  web.inject(RegenerationFault("POST /3.1/API/tavelore/", 2, 500));
  EXPECT_EQ(regenerate(), -1);
  EXPECT_EQ(problems, QList<int>{16});
  EXPECT_NE(database->GetProjectId().ToQString(), QStringLiteral("T-old"));
}

}  // namespace
}  // namespace zp::storage::cloud::processing_test
