// The strip's thumbnail decodes on worker threads: what a worker reads (the
// store's PNG, else the photo reduced to 256 pixels), one decode per shot,
// a replaced request dropping the older result, and a forgotten request or
// a destroyed decoder while the decode runs.
#include "editor/CfcThumbnailDecoder.h"
#include "ThumbnailDecodeGate.h"

#include "imaging/model/CdnImage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace zp;

namespace {

// Collects until nothing is pending (the timer's work, done by hand).
bool DecoderSettles(CfcThumbnailDecoder& decoder) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 10000) {
    decoder.Collect();
    if (!decoder.HasPending()) return true;
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

class ThumbnailDecoderFiles : public ::testing::Test {
protected:
  CdnString Write(const char* name, int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(image.save(path));
    return CdnString(path);
  }
  QTemporaryDir dir;
};

TEST_F(ThumbnailDecoderFiles, StorePngFirstElseThePhotoReduced) {
  const CdnString wide = Write("wide.png", 1200, 900, QColor(200, 30, 30));
  const CdnString tall = Write("tall.jpg", 450, 900, QColor(30, 30, 200));
  const CdnString stored = Write("stored.png", 64, 48, QColor(30, 200, 30));
  const CdnString missing(dir.filePath(QStringLiteral("none.png")));
  const CdnString written(dir.filePath(QStringLiteral("wide-thumb.png")));
  struct Case {
    const char* name;
    CdnString thumbnail, photo;
    bool image, fromPhoto;
    int width, height;
  } cases[] = {
      {"landscape photo, written as the PNG", written, wide, true, true, 256, 192},
      {"portrait photo", CdnString(), tall, true, true, 128, 256},
      {"the store's PNG wins", stored, wide, true, false, 64, 48},
      {"neither file", missing, missing, false, false, 0, 0},
      {"no photo", CdnString(), CdnString(), false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CfcThumbnailDecoder::Source source;
    source.thumbnailFile = c.thumbnail;
    source.photoFile = c.photo;
    source.pixelKinds = 0xFF;
    bool fromPhoto = !c.fromPhoto;
    const std::unique_ptr<CdnImage> image = CfcThumbnailDecoder::Decode(source, &fromPhoto);
    ASSERT_EQ(image != nullptr, c.image);
    EXPECT_EQ(fromPhoto, c.fromPhoto);
    if (!image) continue;
    EXPECT_EQ(image->GetWidth(), c.width);
    EXPECT_EQ(image->GetHeight(), c.height);
  }
  CfcThumbnailDecoder::Source again;
  again.thumbnailFile = written;
  bool fromPhoto = true;
  const std::unique_ptr<CdnImage> reread = CfcThumbnailDecoder::Decode(again, &fromPhoto);
  ASSERT_NE(reread, nullptr) << "the reduced photo was written as the store's PNG";
  EXPECT_FALSE(fromPhoto);
  EXPECT_EQ(reread->GetWidth(), 256);
  EXPECT_FALSE(QFileInfo::exists(written.ToQString() + QStringLiteral(".part")));
}

TEST_F(ThumbnailDecoderFiles, OneDecodePerShotAndAReplacedRequestDropsTheOlderResult) {
  CfcThumbnailDecoder::Source red, blue;
  red.photoFile = Write("red.png", 300, 200, QColor(200, 30, 30));
  blue.photoFile = Write("blue.png", 200, 300, QColor(30, 30, 200));
  red.pixelKinds = blue.pixelKinds = 0xFF;
  int arrivals = 0;
  CfcThumbnailDecoder decoder([&arrivals] { ++arrivals; });
  {
    ThumbnailDecodeGate gate;
    for (int i = 0; i < 5; ++i)  // as every repaint asks
      decoder.Request(7, CdnString("red#0"), red);
    ASSERT_TRUE(gate.WaitStarted(1));
    decoder.Request(7, CdnString("red#0"), red);
    EXPECT_TRUE(decoder.IsRequested(7, CdnString("red#0")));
    EXPECT_TRUE(decoder.HasPending());
    // The shot's photo changes while its first decode runs.
    decoder.Request(7, CdnString("blue#0"), blue);
    EXPECT_FALSE(decoder.IsRequested(7, CdnString("red#0")));
    gate.Open();
    ASSERT_TRUE(DecoderSettles(decoder));
    EXPECT_EQ(gate.Started(), 2) << "one decode per identity";
  }
  EXPECT_EQ(arrivals, 1) << "the red result was dropped";
  ASSERT_TRUE(decoder.IsDone(7));
  bool fromPhoto = false;
  std::unique_ptr<CdnImage> image = decoder.TakeImage(7, &fromPhoto);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(fromPhoto);
  EXPECT_EQ(image->GetHeight(), 256) << "the blue portrait";
  EXPECT_EQ(decoder.TakeImage(7, nullptr), nullptr) << "taken once";
  decoder.Request(7, CdnString("blue#0"), blue);
  EXPECT_FALSE(decoder.HasPending()) << "decoded already: not asked again";
}

TEST_F(ThumbnailDecoderFiles, ForgottenOrDestroyedWhileTheDecodeRuns) {
  CfcThumbnailDecoder::Source source;
  source.photoFile = Write("photo.png", 400, 300, QColor(90, 90, 90));
  source.pixelKinds = 0xFF;
  struct Case {
    const char* name;
    bool destroy, forgetAll;
  } cases[] = {{"shot forgotten", false, false}, {"project closed", false, true}, {"decoder destroyed", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int arrivals = 0;
    auto decoder = std::make_unique<CfcThumbnailDecoder>([&arrivals] { ++arrivals; });
    ThumbnailDecodeGate gate;
    decoder->Request(3, CdnString("photo#0"), source);
    decoder->Request(4, CdnString("photo#0"), source);  // queued behind or beside it
    ASSERT_TRUE(gate.WaitStarted(1));
    if (c.destroy) {
      decoder.reset();
    } else if (c.forgetAll) {
      decoder->ForgetAll();
    } else {
      decoder->Forget(3);
      decoder->Forget(4);
    }
    gate.Open();
    if (decoder) {
      ASSERT_TRUE(DecoderSettles(*decoder));
      EXPECT_FALSE(decoder->IsDone(3));
      EXPECT_EQ(decoder->TakeImage(3, nullptr), nullptr);
      EXPECT_EQ(arrivals, 0);
    } else {
      // The running decode ends on its worker and its image is freed there.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

// A decoder destroyed while a worker writes its thumbnail returns once the
// decode has ended: the thumbnail is in place and no partial file is left,
// so that no decode of it is left running at the program's end, when what
// the decode uses goes.
TEST_F(ThumbnailDecoderFiles, ADestroyedDecoderWaitsForTheDecodeItsWorkerBegan) {
  const QString folder = dir.filePath(QStringLiteral("thumbs"));
  ASSERT_TRUE(QDir().mkpath(folder));
  CfcThumbnailDecoder::Source source;
  source.photoFile = Write("large.png", 1600, 1200, QColor(120, 60, 30));
  source.thumbnailFile = CdnString(folder + QStringLiteral("/large-thumb.png"));
  source.pixelKinds = 0xFF;
  auto decoder = std::make_unique<CfcThumbnailDecoder>([] {});
  decoder->Request(5, CdnString("large#0"), source);
  // The worker is writing the thumbnail (its partial file is there), or has.
  const auto written = [&] {
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    return !names.filter(QStringLiteral(".part")).isEmpty() || names.contains(QStringLiteral("large-thumb.png"));
  };
  QElapsedTimer clock;
  clock.start();
  while (!written() && clock.elapsed() < 120000) {}
  ASSERT_TRUE(written());
  decoder.reset();
  const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  EXPECT_TRUE(left.contains(QStringLiteral("large-thumb.png"))) << left.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(left.filter(QStringLiteral(".part")).isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

}  // namespace
