// The one way the client opens its settings files: a file another user may
// have written is neither read nor written, a damaged one is read but left as
// it is, and the user's own are private to the user (folder 700, file 600).
#include "framework/CdnSettingsFile.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kOrganization = QStringLiteral("Brinmark/Settings Tests");

class SettingsFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_root.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_root.path());
    m_folder = m_root.path() + QLatin1Char('/') + kOrganization;
  }
  void TearDown() override {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::homePath() + QStringLiteral("/.config"));
  }
  static unsigned ModeOf(const QString& path) {
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
  }
  static QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
  }

  QTemporaryDir m_root;
  QString m_folder;
};

// Files written, and files and a folder left open by an earlier version, are
// the user's only.
TEST_F(SettingsFileTest, SettingsFilesArePrivateToTheUser) {
  OpenUserSettings(kOrganization, QStringLiteral("ADT_AGR"))->setValue(QStringLiteral("email"), "ann@example.org");
  EXPECT_EQ(ModeOf(m_folder), 0700u);
  EXPECT_EQ(ModeOf(m_folder + QStringLiteral("/ADT_AGR.ini")), 0600u);
  EXPECT_EQ(OpenUserSettings(kOrganization, QStringLiteral("ADT_AGR"))->value(QStringLiteral("email")).toString(),
            QStringLiteral("ann@example.org"));

  ASSERT_EQ(chmod(QFile::encodeName(m_folder).constData(), 0755), 0);
  ASSERT_TRUE(Write(m_folder + QStringLiteral("/ADT_PROXY.ini"), "[Proxy]\nuser=ann\n"));
  ASSERT_EQ(chmod(QFile::encodeName(m_folder + QStringLiteral("/ADT_PROXY.ini")).constData(), 0644), 0);
  EXPECT_EQ(OpenUserSettings(kOrganization, QStringLiteral("ADT_PROXY"))->value(QStringLiteral("Proxy/user")),
            QStringLiteral("ann"));
  EXPECT_EQ(ModeOf(m_folder), 0700u);
  EXPECT_EQ(ModeOf(m_folder + QStringLiteral("/ADT_PROXY.ini")), 0600u);
}

// ADT_PREF as a link another user could have placed (the user's own link in
// a folder the group may write in; another user's link, when run by root):
// what it names is not read, and setting a value writes nothing through it.
// A damaged file is read and left byte for byte.
TEST_F(SettingsFileTest, AFileAnotherUserMayHaveWrittenIsNeitherReadNorWritten) {
  const QString planted = m_root.path() + QStringLiteral("/planted.ini");
  const QByteArray plantedBytes = "[PrefKernel]\nProgramWorkingDirs=/home/ann/photos\n";
  ASSERT_TRUE(QDir().mkpath(m_folder));
  const QString pref = m_folder + QStringLiteral("/ADT_PREF.ini");
  for (const bool othersLink : {false, true}) {
    if (othersLink && geteuid() != 0) continue;
    SCOPED_TRACE(othersLink ? "another user's link" : "a link in a folder the group may write in");
    ASSERT_TRUE(Write(planted, plantedBytes));
    QFile::remove(pref);
    ASSERT_TRUE(QFile::link(planted, pref));
    if (othersLink) {
      ASSERT_EQ(lchown(QFile::encodeName(pref).constData(), 65534, 65534), 0);
      ASSERT_EQ(chmod(QFile::encodeName(m_folder).constData(), 0700), 0);
    } else {
      ASSERT_EQ(chmod(QFile::encodeName(m_folder).constData(), 0770), 0);
    }
    {
      auto settings = OpenUserSettings(kOrganization, QStringLiteral("ADT_PREF"));
      EXPECT_FALSE(settings->contains(QStringLiteral("PrefKernel/ProgramWorkingDirs")));
      settings->setValue(QStringLiteral("PrefKernel/ProgramWorkingDirs"), QStringLiteral("/tmp/work"));
    }
    EXPECT_EQ(Bytes(planted), plantedBytes);
    EXPECT_TRUE(QFileInfo(pref).isSymLink());
  }

  // A file of the user's in a settings folder of another user's, who may
  // replace it at any time (when run by root).
  QFile::remove(pref);
  if (geteuid() == 0) {
    SCOPED_TRACE("a file in another user's folder");
    ASSERT_TRUE(Write(pref, plantedBytes));
    ASSERT_EQ(chown(QFile::encodeName(m_folder).constData(), 65534, 65534), 0);
    ASSERT_EQ(chmod(QFile::encodeName(m_folder).constData(), 0755), 0);
    {
      auto settings = OpenUserSettings(kOrganization, QStringLiteral("ADT_PREF"));
      EXPECT_FALSE(settings->contains(QStringLiteral("PrefKernel/ProgramWorkingDirs")));
      settings->setValue(QStringLiteral("PrefKernel/ProgramWorkingDirs"), QStringLiteral("/tmp/work"));
    }
    EXPECT_EQ(Bytes(pref), plantedBytes);
    EXPECT_EQ(ModeOf(m_folder), 0755u);
    ASSERT_EQ(chown(QFile::encodeName(m_folder).constData(), 0, 0), 0);
    QFile::remove(pref);
  }

  ASSERT_EQ(chmod(QFile::encodeName(m_folder).constData(), 0700), 0);
  const QByteArray damaged = "[PrefKernel]\nJPEGQuality=80\n[Broken\n";
  ASSERT_TRUE(Write(pref, damaged));
  {
    auto settings = OpenUserSettings(kOrganization, QStringLiteral("ADT_PREF"));
    EXPECT_EQ(settings->value(QStringLiteral("PrefKernel/JPEGQuality")).toInt(), 80);
    settings->setValue(QStringLiteral("PrefKernel/JPEGQuality"), 90);
  }
  EXPECT_EQ(Bytes(pref), damaged);
}

// The user's own settings link leading into a shared sticky folder: the
// file it leads to is read and written there, at the name checked (the link
// stays, the sticky folder keeps its mode); through another user's link
// placed there, or into another user's folder, nothing is read or written.
TEST_F(SettingsFileTest, ASettingsFileBehindTheUsersLinkIsReachedLinkByLink) {
  ASSERT_TRUE(QDir().mkpath(m_folder));
  const QString sticky = m_root.path() + QStringLiteral("/sticky");
  ASSERT_TRUE(QDir().mkpath(sticky));
  ASSERT_EQ(chmod(QFile::encodeName(sticky).constData(), 01777), 0);
  const QString pref = m_folder + QStringLiteral("/ADT_PREF.ini");
  const QString own = sticky + QStringLiteral("/own.ini");
  ASSERT_TRUE(Write(own, "[PrefKernel]\nJPEGQuality=70\n"));
  ASSERT_TRUE(QFile::link(own, pref));
  {
    auto settings = OpenUserSettings(kOrganization, QStringLiteral("ADT_PREF"));
    EXPECT_EQ(settings->value(QStringLiteral("PrefKernel/JPEGQuality")).toInt(), 70);
    settings->setValue(QStringLiteral("PrefKernel/JPEGQuality"), 95);
  }
  EXPECT_TRUE(QFileInfo(pref).isSymLink());
  EXPECT_TRUE(QSettings(own, QSettings::IniFormat).value(QStringLiteral("PrefKernel/JPEGQuality")).toInt() == 95);
  EXPECT_EQ(ModeOf(own), 0600u);
  EXPECT_EQ(ModeOf(sticky), 01777u);
  if (geteuid() != 0) GTEST_SKIP() << "giving a link or folder to another user needs root";
  const QByteArray victimBytes = "[Proxy]\nPassword=kept\n";
  const QString victim = m_root.path() + QStringLiteral("/victim.ini");
  ASSERT_TRUE(Write(victim, victimBytes));
  const QString planted = sticky + QStringLiteral("/planted.ini");
  ASSERT_TRUE(QFile::link(victim, planted));
  ASSERT_EQ(lchown(QFile::encodeName(planted).constData(), 12345, 12345), 0);
  const QString theirs = m_root.path() + QStringLiteral("/theirs");
  ASSERT_TRUE(QDir().mkpath(theirs));
  ASSERT_EQ(chmod(QFile::encodeName(theirs).constData(), 0777), 0);
  ASSERT_EQ(chown(QFile::encodeName(theirs).constData(), 12345, 12345), 0);
  const QString inTheirs = theirs + QStringLiteral("/ADT_PREF.ini");
  ASSERT_TRUE(Write(inTheirs, victimBytes));
  for (const QString& leadsTo : {planted, inTheirs}) {
    SCOPED_TRACE(leadsTo.toStdString());
    QFile::remove(pref);
    ASSERT_TRUE(QFile::link(leadsTo, pref));
    EXPECT_TRUE(IsSettingsFileOthers(pref));
    {
      auto settings = OpenUserSettings(kOrganization, QStringLiteral("ADT_PREF"));
      EXPECT_FALSE(settings->contains(QStringLiteral("Proxy/Password")));
      settings->setValue(QStringLiteral("Proxy/Password"), QStringLiteral("scrambled"));
    }
    EXPECT_EQ(Bytes(victim), victimBytes);
    EXPECT_EQ(Bytes(inTheirs), victimBytes);
    EXPECT_TRUE(QFileInfo(pref).isSymLink());
  }
}

}  // namespace
