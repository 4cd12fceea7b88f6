// Photo preparation and upload: the reduced JPEG copy, the content key, and
// the upload with its file record, also from a path the user's code page
// cannot hold.
#include "processing/CkvPhotoPreparation.h"
#include "processing/tests/ProcessingFixture.h"
#include "framework/CdnTempFiles.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <unistd.h>

using namespace zp;

namespace zp::storage::cloud::processing_test {
namespace {

class PhotoPreparationTest : public ProcessingFixture {
protected:
  void SetUp() override {
    ProcessingFixture::SetUp();
    makeBridge();
    makeClient();
    out = folder.path() + QStringLiteral("/out");
    QDir().mkpath(out);
  }
  // A storage connection the way the client gets one: a signed-out submission.
  void connectStorage() {
    openSession();
    addShot(makePhoto(QStringLiteral("first.jpg"), 40, 30, "plasma:"));
    ASSERT_EQ(submit(), 1);
    ASSERT_NE(client->GetStorageConnection(), nullptr);
  }
  QString out;
};

TEST_F(PhotoPreparationTest, APhotoAboveTheBudgetBecomesAReducedJpegCopy) {
  CdnShot* shot = addShot(makePhoto(QStringLiteral("large.jpg"), 4000, 3000));
  int width = 0, height = 0;
  const QString copy = client->PrepareImage(shot, out, 6000000, width, height);
  EXPECT_EQ(copy, out + QStringLiteral("/large.jpg"));
  EXPECT_EQ(width, 2828);
  EXPECT_EQ(height, 2121);
  CdnShot reread;
  ASSERT_TRUE(reread.SetImageFile(CdnString(copy), ShotPlain));
  EXPECT_EQ(reread.GetWidth(), 2828);
  EXPECT_EQ(reread.GetHeight(), 2121);
}

struct PreparationCase {
  const char* name;
  int width, height;  // of the photo
  int budget;
  bool trailingSeparator;
  bool existingOutput;
  int expectedWidth;  // 0: no copy
};

class PreparationEdgeTest : public PhotoPreparationTest, public ::testing::WithParamInterface<PreparationCase> {};

TEST_P(PreparationEdgeTest, CopyOrNone) {
  const PreparationCase& c = GetParam();
  CdnShot* shot = addShot(makePhoto(QStringLiteral("p.png"), c.width, c.height, "plasma:"));
  if (c.existingOutput) {
    QFile junk(out + QStringLiteral("/p.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a photo");
  }
  int width = -7, height = -7;
  const QString copy =
      client->PrepareImage(shot, c.trailingSeparator ? out + QLatin1Char('/') : out, c.budget, width, height);
  if (c.expectedWidth == 0) {
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(width, -7);  // untouched
    return;
  }
  // Same name as the photo, whatever its extension; JPEG bytes inside.
  EXPECT_EQ(copy, out + QStringLiteral("/p.png"));
  EXPECT_EQ(width, c.expectedWidth);
  QFile written(copy);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.read(2) == QByteArray("\xFF\xD8", 2));
}

INSTANTIATE_TEST_SUITE_P(Cases, PreparationEdgeTest,
                         ::testing::Values(PreparationCase{"BudgetEqualToThePhoto", 400, 300, 120000, false, false, 0},
                                           PreparationCase{"BudgetAboveThePhoto", 400, 300, 6000000, false, false, 0},
                                           PreparationCase{"NoBudget", 400, 300, 0, false, false, 0},
                                           PreparationCase{"HalfTheBudget", 400, 300, 60000, false, false, 282},
                                           PreparationCase{"TrailingSeparator", 400, 300, 60000, true, false, 282},
                                           PreparationCase{"ReplacedOutput", 400, 300, 60000, false, true, 282}),
                         [](const ::testing::TestParamInfo<PreparationCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PhotoPreparationTest, NoShotOrAnUnavailablePhotoGivesNoCopy) {
  int width = -1, height = -1;
  EXPECT_TRUE(client->PrepareImage(nullptr, out, 100, width, height).isEmpty());
  CdnShot* shot = addShot(makePhoto(QStringLiteral("gone.jpg"), 400, 300, "plasma:"));
  shot->SetImagePresent(false);
  EXPECT_TRUE(client->PrepareImage(shot, out, 100, width, height).isEmpty());
  EXPECT_TRUE(ResizePhotoToJpeg(nullptr, QStringLiteral("x.jpg"), out, 100, width, height).isEmpty());
}

TEST_F(PhotoPreparationTest, KeysNameTheBytesTheSizeAndTheBudget) {
  const QString photo = makePhoto(QStringLiteral("k.jpg"), 50, 40, "plasma:");
  const QString key = CkvVexholmWebBlackBox::MakeImageKey(photo, 6000000);
  const QRegularExpression shape(QStringLiteral("^IMAGES/([A-Za-z0-9P1]{4}/){6}[A-Za-z0-9P1]{3}=-(\\d+)-6000000$"));
  const auto match = shape.match(key);
  ASSERT_TRUE(match.hasMatch()) << key.toStdString();
  EXPECT_EQ(match.captured(2).toLongLong(), QFileInfo(photo).size());
  EXPECT_NE(key, CkvVexholmWebBlackBox::MakeImageKey(photo, 0));
  EXPECT_TRUE(CkvVexholmWebBlackBox::MakeImageKey(photo, 0).endsWith(QStringLiteral("-0")));
  // An unreadable file still gets a key: that of no bytes, size 0.
  EXPECT_EQ(CkvVexholmWebBlackBox::MakeImageKey(out + QStringLiteral("/missing.jpg"), 5),
            QStringLiteral("IMAGES/") + InsertPathSlashes(MakeContentId(QByteArray()), 4) + QStringLiteral("-0-5"));
  EXPECT_EQ(MakeFileContentId(CdnString(photo)), MakeContentId([&] {
              QFile f(photo);
              return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }()));
}

TEST_F(PhotoPreparationTest, SlashesEveryNCharacters) {
  const std::vector<std::tuple<QString, int, QString>> cases{
      {QStringLiteral("abcdefgh"), 4, QStringLiteral("abcd/efgh")},
      {QStringLiteral("abcdefghi"), 4, QStringLiteral("abcd/efgh/i")},
      {QStringLiteral("abc"), 4, QStringLiteral("abc")},
      {QString(), 4, QString()},
      {QString(28, QLatin1Char('x')), 4, QStringLiteral("xxxx/xxxx/xxxx/xxxx/xxxx/xxxx/xxxx")},
  };
  for (const auto& [text, n, expected] : cases)
    EXPECT_EQ(InsertPathSlashes(text, n), expected) << text.toStdString();
}

TEST_F(PhotoPreparationTest, UploadNeedsAConnectionAndAReadableFile) {
  const QString photo = makePhoto(QStringLiteral("u.jpg"), 40, 30, "plasma:");
  EXPECT_EQ(client->UploadImage(photo, QStringLiteral("IMAGES/x"), false, true, QStringLiteral("T1"), QString(),
                                "image", 0, nullptr, 0, false),
            1);
  connectStorage();
  EXPECT_EQ(client->UploadImage(out + QStringLiteral("/missing.jpg"), QStringLiteral("IMAGES/x"), false, true,
                                QStringLiteral("T1"), QString(), "image", 0, nullptr, 0, false),
            4);
}

TEST_F(PhotoPreparationTest, APathOutsideTheCodePageGoesUpFromACopyThatIsRemoved) {
  connectStorage();
  const QString photo = makePhoto(QStringLiteral("löwe-ü.jpg"), 40, 30, "plasma:");
  // The C locale's code page holds no "ö": the upload must go through a copy.
  const QByteArray previous = qgetenv("LC_ALL");
  qputenv("LC_ALL", "C");
  const bool safe = IsNarrowSafe(CdnString(photo));
  const QString temp = GetTempDirectory(false).ToQString();
  const QStringList before = QDir(temp).entryList(QDir::Files);
  const int result = client->UploadImage(photo, QStringLiteral("IMAGES/lion"), false, true, QStringLiteral("T9"),
                                         QStringLiteral("M77"), "image", 0, nullptr, 3, false);
  const QStringList after = QDir(temp).entryList(QDir::Files);
  if (previous.isNull())
    qunsetenv("LC_ALL");
  else
    qputenv("LC_ALL", previous);
  EXPECT_FALSE(safe);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(QDir(QStringLiteral("/tmp/vexholmTmp-") + QString::number(getuid())).entryList(QDir::Files).isEmpty());
  cloud::standin::StoredObject object;
  ASSERT_TRUE(cloudService.getObject(kBucket, "IMAGES/lion", object));
  QFile original(photo);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(object.data, original.readAll().toStdString());
  EXPECT_EQ(object.contentType, "application/octet-stream");
  EXPECT_EQ(object.storageClass, "REDUCED_REDUNDANCY");
  EXPECT_EQ(object.serverSideEncryption, "AES256");
}

}  // namespace
}  // namespace zp::storage::cloud::processing_test
