// Cross-referenced files fetched from cloud storage (the stand-in service on
// 127.0.0.1): a local path the user's code page cannot write (LC_ALL=C) is
// downloaded under a plain temporary name and copied into place.
#include "QtTestSupport.h"

#include "cloud/storage/CkvCloudConnection.h"
#include "cloud/storage/CkvWizardProgress.h"
#include "cloud/standin/CloudStandIn.h"
#include "commands/CfcCommandHandler.h"
#include "framework/CdnTempFiles.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace zp;

// Runs DownloadXrefFile against an in-process storage service and checks the boolean it returns
// together with the files left on disk. Each test starts the service, fills a bucket, hands the
// handler a connection built from the service's settings, then calls the download while LC_ALL is
// C. The environment belongs to the whole process, so the old value is put back afterwards. This
// first test keeps its results in locals until that is done, since a failing ASSERT returns at
// once and would leave the C locale to later tests.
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
  // Nothing here creates the folders below the temporary directory, so the download has to make
  // them for the file to open later.
  const QString local = dir.filePath(QStringLiteral("proj\u00e8t/images/p1.jpg"));

  // A null result means the variable was unset and an empty one that it was set to nothing; the
  // restore tells them apart with isNull().
  const QByteArray previous = qgetenv("LC_ALL");
  qputenv("LC_ALL", "C");
  const bool narrowSafe = IsNarrowSafe(CdnString(local));
  const bool fetched = handler.DownloadXrefFile(QStringLiteral("IMAGES/p1.jpg"), local);
  // No object has this key, so the call must fail without leaving an empty p1.jpgx behind.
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

// The fetched file replaces the one at the name only when copied whole: a
// copy or a download that cannot be written whole (past the file size limit)
// keeps the user's file, and none leaves anything beside it or in the
// temporary folder.
TEST(CfcXrefDownload, ANonAsciiTargetIsReplacedOnlyWhenCopiedWhole) {
  TestApp();
  cloud::standin::CloudStandIn service("AKIDSTANDIN0001", "stand-in-secret");
  ASSERT_TRUE(service.start());
  service.createBucket("photos");
  // 64 KiB is four times the 16 KiB limit set below, so this object cannot be written whole under
  // it.
  const QByteArray large(64 * 1024, 'r');
  service.putObject("photos", "IMAGES/small.jpg", std::string("the new photo"));
  service.putObject("photos", "IMAGES/large.jpg", large.toStdString());
  CfcCommandHandler handler;
  handler.GetCloudAccess().Adopt(std::make_unique<cloud::CkvCloudConnection>(
      0, std::string("AKIDSTANDIN0001"), std::string("stand-in-secret"), CdnString(QStringLiteral("photos")),
      CdnString(QStringLiteral("Files")), CdnString(), service.connectionSettings()));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString temporary = dir.filePath(QStringLiteral("tmp"));
  ASSERT_TRUE(QDir().mkpath(temporary));
  const QString images = dir.filePath(QStringLiteral("proj\u00e8t/images"));
  const QString local = images + QStringLiteral("/p1.jpg");
  const QByteArray user("the user's photo");

  enum class Limit { kNone, kFromTheStart, kOnceDownloaded };
  struct Case {
    const char* key;
    Limit limit;  // a file size limit below the object's size
    bool fetched;
    QByteArray expected;
  };
  const Case cases[] = {{"IMAGES/large.jpg", Limit::kOnceDownloaded, false, user},
                        {"IMAGES/large.jpg", Limit::kFromTheStart, false, user},
                        {"IMAGES/none.jpg", Limit::kNone, false, user},
                        {"IMAGES/small.jpg", Limit::kNone, true, "the new photo"},
                        {"IMAGES/large.jpg", Limit::kNone, true, large}};
  struct rlimit unlimited {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  // Only the soft limit drops. The hard one keeps its value, because an unprivileged process may
  // raise its soft limit again only as far as the hard limit.
  const struct rlimit small = {16 * 1024, unlimited.rlim_max};
  const QByteArray previousLocale = qgetenv("LC_ALL");
  const QByteArray previousTemporary = qgetenv("TMPDIR");
  qputenv("LC_ALL", "C");
  qputenv("TMPDIR", temporary.toUtf8());
  // By default SIGXFSZ ends the process; ignored, it lets the oversized write fail with an error
  // the download can report.
  const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
  // Lists a folder's whole tree, hidden entries included, and sorts it because the iterator
  // promises no order and the lists are compared element by element.
  const auto entries = [](const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      found << it.next();
    found.sort();
    return found;
  };
  GetTempDirectory(true);  // made before the first listing
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + std::string(c.limit == Limit::kFromTheStart      ? " limited from the start"
                                      : c.limit == Limit::kOnceDownloaded ? " limited once downloaded"
                                                                          : ""));
    // Every case starts from one file holding the user's bytes, whatever the case before it left.
    QDir(images).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(images));
    {
      // The inner scope closes the file, so its bytes are on disk before the download looks at it.
      QFile file(local);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(user);
    }
    const QStringList temporaryEntries = entries(temporary);
    if (c.limit == Limit::kFromTheStart) {
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    if (c.limit == Limit::kOnceDownloaded) {
      // The last piece is flushed to the temporary file before the limit
      // applies, so that only the copy into place meets it.
      cloud::SetDownloadProgressReceiver([&](std::int64_t soFar, std::uint32_t total) {
        // Earlier reports are passed over: with a total of 65536, one at 16384 returns here and
        // only the one at 65536 lowers the limit.
        if (soFar != static_cast<std::int64_t>(total)) return;
        std::fflush(nullptr);
        setrlimit(RLIMIT_FSIZE, &small);
      });
    }
    const bool fetched = handler.DownloadXrefFile(QString::fromLatin1(c.key), local);
    setrlimit(RLIMIT_FSIZE, &unlimited);
    // A receiver left in place would lower the limit again in the last case, which expects the
    // large object to arrive whole.
    cloud::SetDownloadProgressReceiver(nullptr);
    EXPECT_EQ(fetched, c.fetched);
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.expected);
    // A partial copy beside the target would show up as a second name, even one starting with a
    // dot.
    EXPECT_EQ(QDir(images).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QFileInfo(local).fileName()});
    EXPECT_EQ(entries(temporary), temporaryEntries);
  }
  std::signal(SIGXFSZ, previousSignal);
  if (previousLocale.isNull())
    qunsetenv("LC_ALL");
  else
    qputenv("LC_ALL", previousLocale);
  if (previousTemporary.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", previousTemporary);
  service.stop();
}
