// The service program's data folder is its user's only: made private at its
// first start ($XDG_DATA_HOME/zelvo-pindle-service), and after a submitted job
// every folder below it is 700 and every file 600, so that another user of the
// machine ("nobody", in this test program started again as that user when the
// test runs as root) can read none of the members' photos, computed captures
// or secrets. A data folder left open to others is narrowed at the start,
// links neither followed nor changed; one of another user's is refused.
#include "processing/service/tests/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace service_test {
namespace {

constexpr const char* kPrivacyOrganisation = "Brinmark/ServicePrivacyTests";
constexpr const char* kPrivacyEmail = "ann@example.org";
// What the first user's process hands to the other user's.
constexpr const char* kPrivacyRole = "ZP_SERVICE_PRIVACY_ROLE";
constexpr const char* kPrivacyList = "ZP_SERVICE_PRIVACY_LIST";

struct PrivacyEntry {
  bool folder = false;
  bool link = false;
  unsigned mode = 0;
  uid_t owner = 0;
};

PrivacyEntry PrivacyStateOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {S_ISDIR(info.st_mode), S_ISLNK(info.st_mode), static_cast<unsigned>(info.st_mode & 07777), info.st_uid};
}

unsigned PrivacyModeOf(const QString& path) { return PrivacyStateOf(QFile::encodeName(path).toStdString()).mode; }

bool PrivacyWrite(const QString& path, const QByteArray& bytes, unsigned mode) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return false;
  file.close();
  return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The other user: "nobody" when the test runs as root; none otherwise.
bool PrivacyOtherUser(uid_t* uid, gid_t* gid) {
  if (::geteuid() != 0) return false;
  const passwd* user = ::getpwnam("nobody");
  if (!user) return false;
  *uid = user->pw_uid;
  *gid = user->pw_gid;
  return true;
}

// The system's answer when this process opens the path for reading: 0 when it may.
int PrivacyOpenError(const std::string& path, bool folder) {
  if (folder) {
    DIR* opened = ::opendir(path.c_str());
    if (!opened) return errno;
    ::closedir(opened);
    return 0;
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

class ServiceDataPrivacy : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(base.isValid());
    // In the machine's temporary folder, as a home would be: others may
    // pass, so that only the data folder's own modes keep them out.
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
  }

  QTemporaryDir base{QStringLiteral("/tmp/zp-service-privacy-XXXXXX")};
};

// The other user's part: every path of the list is refused to it.
void PrivacyRunOtherUser() {
  QFile list(qEnvironmentVariable(kPrivacyList));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << list.fileName().toStdString();
  int checked = 0;
  for (const QByteArray& line : list.readAll().split('\n')) {
    if (line.size() < 3) continue;
    // "o": a folder it may open (the way to the data folder); "d" and "f": a
    // folder and a file of the service's.
    const std::string path = line.mid(2).toStdString();
    EXPECT_EQ(PrivacyOpenError(path, line[0] != 'f'), line[0] == 'o' ? 0 : EACCES) << path;
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

TEST_F(ServiceDataPrivacy, TheDataFolderAndAllItHoldsAfterAJobAreClosedToOtherUsers) {
  if (qEnvironmentVariable(kPrivacyRole) == QStringLiteral("other")) {
    PrivacyRunOtherUser();
    return;
  }
  // XDG_DATA_HOME as a user's, open to others; the service's folder in it is
  // made at this first start.
  const QString xdg = base.path() + QStringLiteral("/xdg-data");
  ASSERT_TRUE(QDir().mkpath(xdg));
  ASSERT_EQ(::chmod(QFile::encodeName(xdg).constData(), 0755), 0);
  const QString data = xdg + QStringLiteral("/zelvo-pindle-service");
  // The batch program also leaves a folder of its own with a file in it
  // (a mesh package by its content key), as the real one does.
  const QString batch = base.path() + QStringLiteral("/batch.sh");
  ASSERT_TRUE(
      PrivacyWrite(batch,
                   "#!/bin/sh\n"
                   "output=\"\"; previous=\"\"\n"
                   "for a in \"$@\"; do [ \"$previous\" = --output ] && output=\"$a\"; previous=\"$a\"; done\n"
                   "folder=\"${output%.3dp}\"\n"
                   "mkdir -p \"$folder\" && printf mesh > \"$folder/0123456789abcdef0123456789abcdef01234567\"\n"
                   "exec \"" DN_FAKE_BATCH_PROGRAM "\" \"$@\"\n",
                   0755));

  ServiceProcess service;
  const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QFile::encodeName(xdg));
  const bool started = service.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--batch"), batch,
                                      QStringLiteral("--member-email"), QString::fromLatin1(kPrivacyEmail)});
  if (savedDataHome.isNull())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", savedDataHome);
  ASSERT_TRUE(started) << service.output.toStdString() << service.errors.toStdString();
  EXPECT_TRUE(service.output.contains(QStringLiteral("data folder: ") + data + QLatin1Char('\n')))
      << service.output.toStdString();
  QFile passwordFile(data + QStringLiteral("/password"));
  ASSERT_TRUE(passwordFile.open(QIODevice::ReadOnly));
  const QString password = QString::fromUtf8(passwordFile.readLine()).trimmed();

  // A member's capture submitted and computed.
  {
    ServiceClient client(base.path() + QStringLiteral("/client"), QString::fromLatin1(kPrivacyOrganisation));
    const QString failed = client.connect(service, QString::fromLatin1(kPrivacyEmail), password);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    const QString photos = base.path() + QStringLiteral("/photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    QStringList paths;
    for (int i = 1; i <= 3; ++i) {
      const QString path = photos + QStringLiteral("/IMG_000%1.jpg").arg(i);
      const std::string command =
          "convert -size " + std::to_string(80 + i) + "x60 plasma: -depth 8 '" + path.toStdString() + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      paths << path;
    }
    ASSERT_TRUE(client.addPhotos(paths));
    ASSERT_EQ(client.client->CreateTavelore(client.database->GetShotIterator(), QStringLiteral("Lion"), 6000000,
                                            QStringLiteral("Stone lion"), QStringLiteral("A lion in stone"),
                                            QStringLiteral("lion"), 920258, false),
              1);
    const QString id = client.client->m_currentTaveloreId;
    ASSERT_TRUE(client.waitForTheJob(30000)) << (service.readOutput(), service.output).toStdString();
    ASSERT_EQ(client.finished.size(), 1) << service.output.toStdString();
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/jobs/%1/IMG_0001.jpg").arg(id)));
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/jobs/%1/%1/0123456789abcdef0123456789abcdef01234567").arg(id)));
  }
  ASSERT_EQ(service.stop(), 0);

  // Every folder 700, every file 600, all the user's, no link.
  const std::string root = QFile::encodeName(data).toStdString();
  const PrivacyEntry top = PrivacyStateOf(root);
  EXPECT_TRUE(top.folder);
  EXPECT_EQ(top.mode, 0700u);
  QByteArray list = "o " + QFile::encodeName(xdg) + "\nd " + QByteArray::fromStdString(root) + "\n";
  int files = 0;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().string();
    const PrivacyEntry entry = PrivacyStateOf(path);
    EXPECT_FALSE(entry.link) << path;
    EXPECT_EQ(entry.owner, ::geteuid()) << path;
    EXPECT_EQ(entry.mode, entry.folder ? 0700u : 0600u) << path;
    list += (entry.folder ? "d " : "f ") + QByteArray::fromStdString(path) + "\n";
    if (!entry.folder) ++files;
  }
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_GT(files, 10);

  // The other user can open none of them.
  uid_t otherUid = 0;
  gid_t otherGid = 0;
  if (!PrivacyOtherUser(&otherUid, &otherGid)) {
    ASSERT_NE(::geteuid(), 0u) << "no user \"nobody\"";
    return;
  }
  const QString listFile = base.path() + QStringLiteral("/paths.txt");
  ASSERT_TRUE(PrivacyWrite(listFile, list, 0644));
  const QString otherTemp = base.path() + QStringLiteral("/other-tmp");
  ASSERT_TRUE(QDir().mkpath(otherTemp));
  ASSERT_EQ(::chown(QFile::encodeName(otherTemp).constData(), otherUid, otherGid), 0);
  QProcess other;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kPrivacyRole), QStringLiteral("other"));
  environment.insert(QString::fromLatin1(kPrivacyList), listFile);
  environment.insert(QStringLiteral("TMPDIR"), otherTemp);
  environment.insert(QStringLiteral("HOME"), otherTemp);
  for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    environment.remove(QString::fromLatin1(name));
  other.setProcessEnvironment(environment);
  other.setWorkingDirectory(otherTemp);
  other.setProcessChannelMode(QProcess::MergedChannels);
  other.setChildProcessModifier([otherUid, otherGid] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(otherGid) != 0 || ::setuid(otherUid) != 0) {
      static const char message[] = "cannot become the other user\n";
      [[maybe_unused]] const ssize_t written = ::write(2, message, sizeof message - 1);
      ::_exit(126);
    }
  });
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  other.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2")
                   .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
  ASSERT_TRUE(other.waitForStarted(10000));
  ASSERT_TRUE(other.waitForFinished(60000));
  const QString output = QString::fromLocal8Bit(other.readAll());
  EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(other.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST_F(ServiceDataPrivacy, ADataFolderOpenToOthersIsNarrowedAtTheStartWithoutFollowingLinks) {
  // What an earlier start left: folders 755 and 777, files 644 and 666, and a
  // link to a file outside, which stays as it is.
  const QString data = base.path() + QStringLiteral("/data");
  const QString job = data + QStringLiteral("/jobs/T7");
  ASSERT_TRUE(QDir().mkpath(job + QStringLiteral("/T7")));
  const QString outside = base.path() + QStringLiteral("/outside.txt");
  ASSERT_TRUE(PrivacyWrite(outside, "not the service's\n", 0644));
  ASSERT_TRUE(PrivacyWrite(job + QStringLiteral("/IMG_0001.jpg"), "photo", 0644));
  ASSERT_TRUE(PrivacyWrite(job + QStringLiteral("/state"), "DONE\n", 0666));
  ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(job + "/link").constData()), 0);
  for (const QString& folder : {data, data + QStringLiteral("/jobs"), job})
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(job + QStringLiteral("/T7")).constData(), 0777), 0);
  const QStringList arguments{QStringLiteral("--port"),  QStringLiteral("0"),
                              QStringLiteral("--data"),  data,
                              QStringLiteral("--batch"), QStringLiteral(DN_FAKE_BATCH_PROGRAM)};

  ServiceProcess service;
  ASSERT_TRUE(service.start(arguments)) << service.output.toStdString() << service.errors.toStdString();
  ASSERT_EQ(service.stop(), 0) << service.output.toStdString() << service.errors.toStdString();
  const struct {
    QString path;
    unsigned mode;
  } expected[] = {
      {data, 0700},
      {data + QStringLiteral("/jobs"), 0700},
      {job, 0700},
      {job + QStringLiteral("/T7"), 0700},
      {job + QStringLiteral("/IMG_0001.jpg"), 0600},
      {job + QStringLiteral("/state"), 0600},
      {data + QStringLiteral("/password"), 0600},
      {outside, 0644},
  };
  for (const auto& entry : expected)
    EXPECT_EQ(PrivacyModeOf(entry.path), entry.mode) << entry.path.toStdString();
  EXPECT_TRUE(PrivacyStateOf(QFile::encodeName(job + QStringLiteral("/link")).toStdString()).link);

  // A data folder of another user's is not taken: the program says so and
  // changes nothing.
  uid_t otherUid = 0;
  gid_t otherGid = 0;
  if (!PrivacyOtherUser(&otherUid, &otherGid)) {
    ASSERT_NE(::geteuid(), 0u) << "no user \"nobody\"";
    return;
  }
  const QString theirs = base.path() + QStringLiteral("/theirs");
  ASSERT_TRUE(QDir().mkpath(theirs));
  ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0755), 0);
  ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), otherUid, otherGid), 0);
  ServiceProcess refused;
  EXPECT_EQ(refused.run({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), theirs,
                         QStringLiteral("--batch"), QStringLiteral(DN_FAKE_BATCH_PROGRAM)}),
            1);
  EXPECT_EQ(refused.errors, QStringLiteral("zp-service: the data folder ") + theirs +
                                QStringLiteral(" cannot be made private: it belongs to another user\n"));
  EXPECT_FALSE(refused.output.contains(QStringLiteral("ready")));
  EXPECT_EQ(PrivacyModeOf(theirs), 0755u);
  EXPECT_EQ(QDir(theirs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// Nothing in the data folder is taken through a link or from another user:
// in a data folder that was open to all (0777), a link at a secret's name
// (the user's own, or another user's when the test runs as root) or another
// user's file or folder stops the start, naming it and what to do, and the
// file a link names is neither read nor changed.
TEST_F(ServiceDataPrivacy, ALinkOrAnotherUsersEntryInTheDataFolderStopsTheStart) {
  uid_t otherUid = 0;
  gid_t otherGid = 0;
  const bool other = PrivacyOtherUser(&otherUid, &otherGid);
  const QString outside = base.path() + QStringLiteral("/outside");
  const QByteArray planted = "known-password\n";
  const struct {
    const char* name;
    bool link;
    bool others;
    const char* reason;
  } cases[] = {
      {"password", true, false, "is a symbolic link"},      {"password", true, true, "belongs to another user"},
      {"link-key", false, true, "belongs to another user"}, {"storage", true, false, "is a symbolic link"},
      {"jobs", false, true, "belongs to another user"},
  };
  for (const auto& c : cases) {
    if (c.others && !other) continue;
    SCOPED_TRACE(std::string(c.name) + (c.link ? " link" : " entry") + (c.others ? " of another user" : ""));
    const QString data = base.path() + QStringLiteral("/data-%1-%2").arg(QLatin1String(c.name)).arg(c.others);
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0777), 0);
    ASSERT_TRUE(PrivacyWrite(outside, planted, 0644));
    const QString entry = data + QLatin1Char('/') + QLatin1String(c.name);
    const QByteArray entryName = QFile::encodeName(entry);
    const bool made = c.link             ? ::symlink(QFile::encodeName(outside).constData(), entryName.constData()) == 0
                      : c.name[0] == 'j' ? QDir().mkpath(entry)
                                         : PrivacyWrite(entry, QByteArray(64, 'a') + "\n", 0600);
    ASSERT_TRUE(made);
    if (c.others) {
      ASSERT_EQ(::lchown(entryName.constData(), otherUid, otherGid), 0);
    }
    ServiceProcess refused;
    EXPECT_EQ(refused.run({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data,
                           QStringLiteral("--batch"), QStringLiteral(DN_FAKE_BATCH_PROGRAM)}),
              1);
    EXPECT_EQ(refused.errors, QStringLiteral("zp-service: the data folder %1 cannot be made private: %2 %3; remove it "
                                             "(the service makes its own files) and start again\n")
                                  .arg(data, entry, QLatin1String(c.reason)));
    EXPECT_FALSE(refused.output.contains(QStringLiteral("ready")));
    EXPECT_EQ(PrivacyStateOf(entryName.toStdString()).link, c.link);
    QFile kept(outside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), planted);
    EXPECT_EQ(PrivacyModeOf(outside), 0644u);
    EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QLatin1String(c.name)});
  }
}

// Runs the program to its end as the user (uid 0: this process's own), with
// the environment; the exit code, its errors in *errors.
int PrivacyRunAs(uid_t uid, gid_t gid, const QStringList& arguments, const QProcessEnvironment& environment,
                 QString* errors) {
  QProcess program;
  program.setProcessEnvironment(environment);
  if (uid != 0)
    program.setChildProcessModifier([uid, gid] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
    });
  program.start(QStringLiteral(DN_SERVICE_PROGRAM), arguments);
  if (!program.waitForFinished(20000)) {
    program.kill();
    program.waitForFinished();
    return -1;
  }
  *errors = QString::fromLocal8Bit(program.readAllStandardError());
  return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

// Each data folder the program cannot use is refused with the reason that
// holds, changing nothing: one that is a link (the modes of what it points at
// are not the program's), a folder of another user's (755 as well as 777),
// one that cannot be made below such a folder; without HOME and XDG_DATA_HOME
// the folder must be given, no fixed name elsewhere being taken instead.
TEST_F(ServiceDataPrivacy, ADataFolderItCannotUseIsRefusedWithTheReasonThatHolds) {
  const QString target = base.path() + QStringLiteral("/target");
  ASSERT_TRUE(QDir().mkpath(target));
  ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
  const QString link = base.path() + QStringLiteral("/link");
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  const QStringList batch{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--batch"),
                          QStringLiteral(DN_FAKE_BATCH_PROGRAM)};
  QString errors;
  EXPECT_EQ(PrivacyRunAs(0, 0, batch + QStringList{QStringLiteral("--data"), link}, system, &errors), 1);
  EXPECT_EQ(errors, QStringLiteral("zp-service: the data folder %1 cannot be used: it is a symbolic link; give the "
                                   "folder itself\n")
                        .arg(link));
  EXPECT_EQ(PrivacyModeOf(target), 0755u);
  EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

  QProcessEnvironment homeless = system;
  for (const char* name : {"HOME", "XDG_DATA_HOME"})
    homeless.remove(QString::fromLatin1(name));
  homeless.insert(QStringLiteral("TMPDIR"), base.path());
  EXPECT_EQ(PrivacyRunAs(0, 0, batch, homeless, &errors), 2);
  EXPECT_EQ(errors, QStringLiteral("zp-service: neither HOME nor XDG_DATA_HOME is set: give the data folder with "
                                   "--data FOLDER\n"));
  EXPECT_EQ(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            (QStringList{QStringLiteral("link"), QStringLiteral("target")}));

  // Another user's folders, seen by the program run as that other user (the
  // folders then being this user's), or by this user when it is not root.
  uid_t otherUid = 0;
  gid_t otherGid = 0;
  uid_t runUid = 0;
  gid_t runGid = 0;
  QString theirs = base.path() + QStringLiteral("/theirs");
  if (PrivacyOtherUser(&otherUid, &otherGid)) {
    // Folders of root's, which the other user is refused.
    runUid = otherUid;
    runGid = otherGid;
    ASSERT_TRUE(QDir().mkpath(theirs));
  } else {
    ASSERT_NE(::geteuid(), 0u) << "no user \"nobody\"";
    theirs = QStringLiteral("/");
  }
  const QString open = base.path() + QStringLiteral("/open");
  if (runUid != 0) {
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
  }
  QProcessEnvironment other = system;
  other.insert(QStringLiteral("HOME"), base.path());
  const struct {
    QString data;
    QString reason;
  } cases[] = {
      {theirs, QStringLiteral("cannot be made private: it belongs to another user")},
      {runUid != 0 ? open : QString(), QStringLiteral("cannot be made private: it belongs to another user")},
      {QDir::cleanPath(theirs + QStringLiteral("/below")),
       QStringLiteral("cannot be used: it cannot be made: Permission denied")},
  };
  for (const auto& c : cases) {
    if (c.data.isEmpty()) continue;
    SCOPED_TRACE(c.data.toStdString());
    EXPECT_EQ(PrivacyRunAs(runUid, runGid, batch + QStringList{QStringLiteral("--data"), c.data}, other, &errors), 1);
    EXPECT_EQ(errors, QStringLiteral("zp-service: the data folder %1 %2\n").arg(c.data, c.reason));
  }
  if (runUid != 0) {
    EXPECT_EQ(PrivacyModeOf(theirs), 0755u);
    EXPECT_EQ(PrivacyModeOf(open), 0777u);
    EXPECT_FALSE(QFileInfo::exists(theirs + QStringLiteral("/below")));
  }
}

// The folders on the way to the data folder are checked up to the root, as
// the folder itself is: one below a link, or inside a folder that another
// user may write or that belongs to another user, given with --data or
// through XDG_DATA_HOME, is refused with the reason and nothing is made in
// it; a sticky folder of root's or the user's (as /tmp) is safe, for this
// user and, when the test runs as root, for the other user too.
TEST_F(ServiceDataPrivacy, ADataFolderBelowALinkOrInsideAFolderOthersMayWriteIsRefused) {
  const QString target = base.path() + QStringLiteral("/target");
  const QString link = base.path() + QStringLiteral("/link");
  const QString open = base.path() + QStringLiteral("/open");
  const QString sticky = base.path() + QStringLiteral("/sticky");
  for (const QString& made : {target, open, sticky})
    ASSERT_TRUE(QDir().mkpath(made));
  ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
  uid_t otherUid = 0;
  gid_t otherGid = 0;
  const bool other = PrivacyOtherUser(&otherUid, &otherGid);
  // A folder of another user's, and one its group may write.
  const QString theirs = base.path() + QStringLiteral("/theirs");
  const QString grouped = base.path() + QStringLiteral("/grouped");
  if (other) {
    for (const QString& made : {theirs, grouped})
      ASSERT_TRUE(QDir().mkpath(made));
    ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), otherUid, otherGid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(grouped).constData(), 0775), 0);
    ASSERT_EQ(::chown(QFile::encodeName(grouped).constData(), ::geteuid(), otherGid), 0);
  }
  // The storage port is taken: a data folder that was accepted ends the
  // start there, with that reason.
  QTcpServer occupied;
  ASSERT_TRUE(occupied.listen(QHostAddress::LocalHost));
  const QStringList batch{QStringLiteral("--port"),         QStringLiteral("0"),
                          QStringLiteral("--storage-port"), QString::number(occupied.serverPort()),
                          QStringLiteral("--batch"),        QStringLiteral(DN_FAKE_BATCH_PROGRAM)};
  const QString accepted = QStringLiteral("(storage): Address already in use");
  const struct {
    QString data;       // given with --data
    QString xdg;        // else XDG_DATA_HOME
    bool asOther;       // run as the other user
    QString reason;     // empty: accepted
    QString untouched;  // a folder that must stay empty
  } cases[] = {
      {link + QStringLiteral("/data"),
       {},
       false,
       QStringLiteral("it lies below the symbolic link %1; give the folder's own path").arg(link),
       target},
      {open + QStringLiteral("/data"),
       {},
       false,
       QStringLiteral("it lies inside %1, which other users may write").arg(open),
       open},
      {{}, open, false, QStringLiteral("it lies inside %1, which other users may write").arg(open), open},
      {other ? theirs + QStringLiteral("/data") : QString(),
       {},
       false,
       QStringLiteral("it lies inside %1, which belongs to another user").arg(theirs),
       theirs},
      {other ? grouped + QStringLiteral("/data") : QString(),
       {},
       false,
       QStringLiteral("it lies inside %1, which other users may write").arg(grouped),
       grouped},
      {sticky + QStringLiteral("/mine"), {}, false, {}, {}},
      {other ? sticky + QStringLiteral("/theirs") : QString(), {}, true, {}, {}},
  };
  for (const auto& c : cases) {
    if (c.data.isEmpty() && c.xdg.isEmpty()) continue;
    SCOPED_TRACE((c.data.isEmpty() ? QStringLiteral("XDG_DATA_HOME=") + c.xdg : c.data).toStdString());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), base.path());
    QStringList arguments = batch;
    QString data = c.data;
    if (c.data.isEmpty()) {
      environment.insert(QStringLiteral("XDG_DATA_HOME"), c.xdg);
      data = c.xdg + QStringLiteral("/zelvo-pindle-service");
    } else {
      arguments << QStringLiteral("--data") << c.data;
    }
    QString errors;
    EXPECT_EQ(PrivacyRunAs(c.asOther ? otherUid : 0, c.asOther ? otherGid : 0, arguments, environment, &errors), 1);
    if (c.reason.isEmpty()) {
      EXPECT_TRUE(errors.contains(accepted)) << errors.toStdString();
      EXPECT_EQ(PrivacyModeOf(data), 0700u);
      EXPECT_EQ(PrivacyStateOf(QFile::encodeName(data).toStdString()).owner, c.asOther ? otherUid : ::geteuid());
    } else {
      EXPECT_EQ(errors, QStringLiteral("zp-service: the data folder %1 cannot be used: %2\n").arg(data, c.reason));
      EXPECT_EQ(QDir(c.untouched).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
  }
}

}  // namespace
}  // namespace service_test
