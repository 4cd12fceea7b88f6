// Cross-referenced files fetched from cloud storage (the stand-in service on
// 127.0.0.1): a local path the user's code page cannot write (LC_ALL=C) is
// downloaded under a plain temporary name and copied into place.
#include "QtTestSupport.h"

#include "cloud/storage/CkvCloudConnection.h"
#include "cloud/standin/CloudStandIn.h"
#include "commands/CfcCommandHandler.h"
#include "framework/CdnTempFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace zp;

TEST(CfcXrefDownload, ANonAsciiTargetIsFetchedThroughAPlainName) {
  TestApp();
  cloud::standin::CloudStandIn service("AKIDSTANDIN0001", "stand-in-secret");
  ASSERT_TRUE(service.start());
  service.createBucket("photos");
  service.putObject("photos", "IMAGES/p1.jpg", std::string("photo bytes"));
  CfcCommandHandler handler;
  handler.GetCloudAccess().Adopt(std::make_unique<cloud::CkvCloudConnection>(
      0, std::string("AKIDSTANDIN0001"), std::string("stand-in-secret"), CdnString(QStringLiteral("photos")),
      CdnString(QStringLiteral("Files")), CdnString(), service.connectionSettings()));
  QTemporaryDir dir;
  const QString local = dir.filePath(QStringLiteral("proj\u00e8t/images/p1.jpg"));

  const QByteArray previous = qgetenv("LC_ALL");
  qputenv("LC_ALL", "C");
  const bool narrowSafe = IsNarrowSafe(CdnString(local));
  const bool fetched = handler.DownloadXrefFile(QStringLiteral("IMAGES/p1.jpg"), local);
  const bool missing = handler.DownloadXrefFile(QStringLiteral("IMAGES/none.jpg"), local + QStringLiteral("x"));
  if (previous.isNull())
    qunsetenv("LC_ALL");
  else
    qputenv("LC_ALL", previous);
  service.stop();

  EXPECT_FALSE(narrowSafe);
  ASSERT_TRUE(fetched);
  QFile file(local);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("photo bytes"));
  EXPECT_FALSE(missing);
  EXPECT_FALSE(QFile::exists(local + QStringLiteral("x")));
}
