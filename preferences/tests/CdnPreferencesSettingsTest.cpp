/*
 * Saves and loads CdnPreferences through two INI files, ADT_PREF and ADT_PROXY, whose paths depend
 * on the organization. Most tests take a set from Fresh(), change or seed something, save, then
 * load into a second set and compare values, the status or the raw file bytes. The fixture gives a
 * test its own organization, so files never mix, and loops take a new one in each pass. A fake
 * keyring decides by its availability whether the proxy password goes to the keyring or,
 * scrambled, into the proxy file. The link and ownership cases work through folder modes, and some
 * need root.
 */
#include "PreferencesTestSupport.h"

#include "framework/CdnCacheManager.h"
#include "framework/CdnSystemInfo.h"
#include "framework/CdnTempFiles.h"
#include "preferences/CdnKeychainSecretStore.h"
#include "preferences/CdnPreferences.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtGui/QColor>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace zp;

namespace {

// The folder is made first because a new organization has none yet, and Truncate replaces an
// earlier text whole. A failed ASSERT leaves only this helper: the calling test is marked failed
// but goes on.
void WriteFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails instead
// of stopping the test.
QByteArray ReadSettingsFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PreferenceSettings : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture object for each test and calls this after the members are
  // constructed, so the fake keyring is already installed here.
  void SetUp() override { organization = UniqueOrganization(); }
  QString PrefFile() const { return SettingsFilePath(organization, QStringLiteral("ADT_PREF")); }
  QString ProxyFile() const { return SettingsFilePath(organization, QStringLiteral("ADT_PROXY")); }
  // A set with default values that differs from a plain one only in its organization. It reads no
  // file; call it after organization has been assigned, or it points at the files of the pass
  // before.
  CdnPreferences Fresh() const {
    CdnPreferences p;
    p.SetOrganization(organization);
    return p;
  }

  // PrefFile, ProxyFile and Fresh read this at each call, so assigning it moves all three to a new
  // pair of files at once.
  QString organization;
  // Must be declared before installed, which refers to it: members are built in this order and
  // destroyed in reverse, so the store outlives its installation. Tests change available and
  // entries here while it is installed.
  FakeSecretStore keyring;
  ScopedSecretStore installed{keyring};
};

// Every persisted preference, of every kind, survives a save and a load into
// another set; the values without a settings key are not persisted.
TEST_F(PreferenceSettings, SavedSetLoadsIntoAnotherAsEqual) {
  // The password is one of the saved values, so the first pass proves the way through the keyring
  // and the second the scrambled text in the file.
  for (const bool withKeyring : {true, false}) {
    SCOPED_TRACE(withKeyring ? "keyring" : "no keyring");
    organization = UniqueOrganization();
    keyring.available = withKeyring;
    const CdnPreferences saved = MakeChangedSet(organization);
    const CdnSettingsStatus status = saved.SaveSettings();
    EXPECT_TRUE(status.saved);
    // Holds because the changed set has a password. An empty one reports false even without a
    // keyring, as EmptyPasswordWithoutKeyringIsAnEmptyText shows.
    EXPECT_EQ(status.passwordInFile, !withKeyring);
    CdnPreferences loaded = Fresh();
    loaded.LoadSettings();
    // Collected in the order of GetFields, which DifferingKeys must follow too. The comparison
    // works both ways: a persisted value that was lost adds a key, and a value without a settings
    // key that happens to be equal in both sets leaves one out.
    std::vector<std::string> expected;
    for (const auto& f : CdnPreferences::GetFields())
      if (f.group == CdnPreferences::kNoSettingsGroup) expected.push_back(f.key);
    EXPECT_EQ(DifferingKeys(saved, loaded), expected);
  }
}

// The default quality is 85, so the 42 in the file shows up as a difference from an untouched set.
// A key that is missing from the file must leave its value alone.
TEST_F(PreferenceSettings, AFileWithOneKeyChangesThatValueAlone) {
  WriteFile(PrefFile(), "[PrefKernel]\nJPEGQuality=42\n");
  CdnPreferences loaded = Fresh();
  loaded.LoadSettings();
  EXPECT_EQ(loaded.GetJPEGQuality(), 42);
  // The two codec codes have no default: missing, they read as 0.
  EXPECT_EQ(DifferingKeys(loaded, Fresh()),
            (std::vector<std::string>{"JPEGQuality", "QTCodecType", "QTPreviewCodecType"}));
  // A new set holds a QTCodecType other than 0, so this 0 comes from the load and not from the
  // constructor.
  EXPECT_EQ(loaded.GetQTCodecType(), 0u);
  EXPECT_EQ(loaded.GetQTPreviewCodecType(), 0u);
}

TEST_F(PreferenceSettings, FirstRunKeepsEveryValueAndStillHandsOnCacheShare) {
  CdnPreferences loaded = Fresh();
  // Set by hand because the default share depends on the memory of the machine running the test.
  loaded.SetCacheSize(75);
  const CdnPreferences before = loaded;
  loaded.LoadSettings();
  EXPECT_EQ(DifferingKeys(loaded, before), (std::vector<std::string>{"QTCodecType", "QTPreviewCodecType"}));
  EXPECT_EQ(loaded.GetQTCodecType(), 0u);
  EXPECT_EQ(loaded.GetQTPreviewCodecType(), 0u);
  // The budget expected is that of a share of 60 while the set still holds 75, so the value in the
  // set and the one in force can differ after a load. Physical memory is asked for here as well,
  // which keeps the check independent of the machine.
  EXPECT_EQ(GetCacheManager().GetBudget(), CdnCacheManager::ComputeBudget(60, CdnPhysicalMemoryBytes()));
}

TEST_F(PreferenceSettings, SavedWorkingDirBecomesTheApplicationTempFolder) {
  // The part of the organization after its first slash makes the folder name unique to this test.
  // The closing slash matters, since the same text is compared with the temp folder at the end.
  const QString folder = TestConfigHome() + QStringLiteral("/work-") + organization.section('/', 1) + "/";
  QDir().mkpath(folder);
  CdnPreferences saved = Fresh();
  saved.SetWorkingDir(CdnString(folder));
  ASSERT_TRUE(saved.SaveSettings().saved);
  // The temp folder belongs to the process, not to a set. Clearing it between save and load proves
  // that the load alone sets it, and clearing it again at the end keeps it from later tests.
  SetTempDirectory(CdnString());
  CdnPreferences loaded = Fresh();
  loaded.LoadSettings();
  EXPECT_EQ(GetTempDirectory(true), CdnString(folder));
  SetTempDirectory(CdnString());
}

TEST_F(PreferenceSettings, ColourAndNonAsciiTextSurviveAndAlphaIsIgnored) {
  CdnPreferences saved = Fresh();
  saved.Set3DBackgroundColor(CdnPreferences::Rgb(74, 137, 193));
  // The emoji lies outside the 16-bit range and takes two UTF-16 units, so a conversion that
  // treats units one by one would damage it.
  saved.SetNoteAuthor(CdnString(u"Jos\u00e9 \u6771\u4eac \U0001F600"));
  ASSERT_TRUE(saved.SaveSettings().saved);
  {
    // Opens the file just saved and replaces its GridColor by a colour with an alpha of 17. The
    // block must end before the load, as the destructor of QSettings writes the pending change to
    // disk.
    QSettings edit(QSettings::IniFormat, QSettings::UserScope, organization, QStringLiteral("ADT_PREF"));
    edit.setValue(QStringLiteral("PrefKernel/GridColor"), QColor(1, 2, 3, 17));
  }
  CdnPreferences loaded = Fresh();
  loaded.LoadSettings();
  EXPECT_EQ(loaded.Get3DBackgroundColor(), CdnPreferences::Rgb(74, 137, 193));
  EXPECT_EQ(loaded.GetGridColor(), CdnPreferences::Rgb(1, 2, 3));
  EXPECT_EQ(loaded.GetNoteAuthor(), saved.GetNoteAuthor());
}

TEST_F(PreferenceSettings, SavingKeepsUnrelatedKeysAndIsRepeatable) {
  // Seeds a key in a foreign group, one in [General] and one unknown key inside the group that the
  // save itself fills. QSettings reads keys of [General] without a group name, hence the plain
  // ShowConsole below.
  WriteFile(PrefFile(), "[RecentFiles]\nfile1=/a/b.3dp\n\n[General]\nShowConsole=true\n\n[PrefKernel]\nLegacy=1\n");
  WriteFile(ProxyFile(), "[Proxy]\nOther=x\n");
  const CdnPreferences saved = Fresh();
  ASSERT_TRUE(saved.SaveSettings().saved);
  // The second save is compared with the first, not with the seeded text, because the first one
  // adds the preferences. Saving again must neither reorder nor append anything.
  const QByteArray first = ReadSettingsFile(PrefFile());
  ASSERT_TRUE(saved.SaveSettings().saved);
  EXPECT_EQ(ReadSettingsFile(PrefFile()), first);
  QSettings pref(PrefFile(), QSettings::IniFormat);
  EXPECT_EQ(pref.value(QStringLiteral("RecentFiles/file1")).toString(), QStringLiteral("/a/b.3dp"));
  EXPECT_TRUE(pref.value(QStringLiteral("ShowConsole")).toBool());
  EXPECT_EQ(pref.value(QStringLiteral("PrefKernel/Legacy")).toInt(), 1);
  QSettings proxy(ProxyFile(), QSettings::IniFormat);
  EXPECT_EQ(proxy.value(QStringLiteral("Proxy/Other")).toString(), QStringLiteral("x"));
}

TEST_F(PreferenceSettings, ASaveThatCannotWriteSaysSo) {
  QDir().mkpath(PrefFile());  // a folder where the file should be
  const CdnSettingsStatus status = Fresh().SaveSettings();
  EXPECT_FALSE(status.saved);
  // Find gives a position, so 0 is a match at the very start and counts as found.
  EXPECT_GE(status.message.Find(CdnString(u"could not be written")), 0);
}

// A settings file that is a link is written through only when nobody but the
// user could have put it there: the link and its folder are the user's, and
// nobody else may write in the folder. Else the save is refused and the file
// the link names is left as it was.
TEST_F(PreferenceSettings, ALinkOthersCouldHavePlacedIsNotWrittenThrough) {
  // The first three cases differ in the folder's mode alone and the last one in the owner of the
  // link alone, so each refusal has a single cause.
  const struct {
    const char* name;
    QFileDevice::Permissions folder;  // of the settings file's folder
    bool othersLink;                  // the link belongs to another user
    bool written;
  } cases[] = {
      {"own link in own folder", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner, false, true},
      {"folder others may write in",
       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::WriteOther |
           QFileDevice::ExeOther,
       false, false},
      {"folder the group may write in",
       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::WriteGroup |
           QFileDevice::ExeGroup,
       false, false},
      {"another user's link", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.othersLink && geteuid() != 0) continue;  // only root can give a link away
    organization = UniqueOrganization();
    const QString target = TestConfigHome() + QStringLiteral("/") + organization + QStringLiteral("-target.txt");
    // A well-formed settings text, so that a refusal can come only from the link and not from
    // damage in the file it names.
    WriteFile(target, "[Notes]\nmine=1\n");
    QDir().mkpath(QFileInfo(PrefFile()).path());
    ASSERT_TRUE(QFile::link(target, PrefFile()));
    if (c.othersLink) {
      // lchown changes the owner of the link itself; chown would follow it and give away the
      // target.
      ASSERT_EQ(lchown(QFile::encodeName(PrefFile()).constData(), 65534, 65534), 0);
    }
    ASSERT_TRUE(QFile::setPermissions(QFileInfo(PrefFile()).path(), c.folder));
    CdnPreferences saved = Fresh();
    saved.SetJPEGQuality(42);
    const CdnSettingsStatus status = saved.SaveSettings();
    // Put back straight after the save, before the checks, so the folder does not stay open to
    // others whatever they find.
    QFile::setPermissions(QFileInfo(PrefFile()).path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(status.saved, c.written);
    // Holds for both outcomes. A save that wrote a new file and renamed it over the link would
    // leave an ordinary file here.
    EXPECT_TRUE(QFileInfo(PrefFile()).isSymLink());
    if (c.written) {
      EXPECT_TRUE(ReadSettingsFile(target).contains("JPEGQuality=42"));
      EXPECT_TRUE(status.message.IsEmpty()) << status.message.ToUtf8();
      continue;
    }
    // Byte equality shows that a refused save did not even add its keys beside the existing ones.
    EXPECT_EQ(ReadSettingsFile(target), QByteArray("[Notes]\nmine=1\n"));
    const std::string message = status.message.ToUtf8();
    EXPECT_NE(message.find(QFile::encodeName(PrefFile()).toStdString() + " is a link another user could have placed"),
              std::string::npos)
        << message;
    // The proxy file, an ordinary one, is still saved.
    EXPECT_TRUE(QFileInfo(ProxyFile()).isFile());
  }
}

// The user's own link leading into a folder of the user's that others may
// read: the save writes the file there and makes that file private, but
// leaves the folder's mode as the user set it; the settings folder the
// program made is private.
TEST_F(PreferenceSettings, ASaveThroughTheUsersLinkKeepsTheModeOfTheFolderItLeadsTo) {
  const QString elsewhere = TestConfigHome() + QStringLiteral("/") + organization + QStringLiteral("-shared");
  const QString target = elsewhere + QStringLiteral("/prefs.ini");
  WriteFile(target, "[PrefKernel]\nJPEGQuality=7\n");
  // chmod sets exact modes whatever the umask is, so the modes compared after the save start from
  // known values.
  ASSERT_EQ(chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
  ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0644), 0);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(PrefFile()).path()));
  ASSERT_TRUE(QFile::link(target, PrefFile()));
  CdnPreferences saved = Fresh();
  saved.SetJPEGQuality(42);
  const CdnSettingsStatus status = saved.SaveSettings();
  EXPECT_TRUE(status.saved) << status.message.ToUtf8();
  EXPECT_TRUE(QFileInfo(PrefFile()).isSymLink());
  EXPECT_TRUE(ReadSettingsFile(target).contains("JPEGQuality=42"));
  // lstat looks at the path itself without following a link, and the mask drops the file type
  // bits. A failed call gives 0, which equals none of the modes expected below.
  const auto modeOf = [](const QString& path) {
    struct stat info {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
  };
  EXPECT_EQ(modeOf(elsewhere), 0755u);
  // The target started as 0644, so 0600 can only be the work of the save.
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_EQ(modeOf(QFileInfo(PrefFile()).path()), 0700u);
}

// A damaged settings file is kept byte for byte by a save, which says so,
// also after it was loaded; the other file is saved. A file of comments,
// blank lines and keys is saved.
TEST_F(PreferenceSettings, ADamagedFileIsKeptAndTheSaveSaysSo) {
  const struct {
    const char* name;
    // Texts with a zero byte are built with their length, as the constructor from a plain literal
    // stops at the first zero. In the second case 13 bytes of group line, 15 of the JPEGQuality
    // line and the zero byte make 29.
    QByteArray text;
    // The undamaged case shows how much is accepted: a byte order mark, comments with ; and #,
    // blank lines, mixed line ends and spaces around key and value.
    bool damaged;
  } cases[] = {
      {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18), true},
      {"zero byte", QByteArray("[PrefKernel]\nJPEGQuality=42\n\0\n", 29), true},
      {"unclosed group", QByteArray("[PrefKernel\nJPEGQuality=42\n"), true},
      {"line without a value", QByteArray("[PrefKernel]\nJPEGQuality=42\nnot a setting\n"), true},
      {"comments and blanks", QByteArray("\xEF\xBB\xBF; mine\n\n[PrefKernel]\r\n  JPEGQuality = 42\n# note\n"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    organization = UniqueOrganization();
    WriteFile(PrefFile(), c.text);
    CdnPreferences loaded = Fresh();
    loaded.LoadSettings();
    // Differs from the 42 in the files, so a save that wrote in spite of the damage would change
    // their bytes.
    loaded.SetJPEGQuality(17);
    const CdnSettingsStatus status = loaded.SaveSettings();
    // saved covers both files: it is false here although the proxy file checked next was written.
    EXPECT_EQ(status.saved, !c.damaged) << status.message.ToUtf8();
    EXPECT_TRUE(QFileInfo(ProxyFile()).isFile());
    if (!c.damaged) {
      EXPECT_TRUE(status.message.IsEmpty()) << status.message.ToUtf8();
      EXPECT_TRUE(ReadSettingsFile(PrefFile()).contains("JPEGQuality=17"));
      continue;
    }
    EXPECT_EQ(ReadSettingsFile(PrefFile()), c.text);
    EXPECT_EQ(status.message.ToQString(),
              QStringLiteral("The settings file %1 is damaged and was left unchanged.").arg(PrefFile()));
  }
}

// Settings another user may have written (a program to run among them) are
// not taken: a link in a folder the group may write in, or another user's
// file (when run by root), loads as a file without keys.
TEST_F(PreferenceSettings, SettingsAnotherUserMayHaveWrittenAreNotLoaded) {
  // Both values differ from the defaults, 85 and an empty text, so taking even one key from the
  // file shows.
  const QByteArray text("[PrefKernel]\nJPEGQuality=42\nTextureEditor=/tmp/other/run\n");
  for (const bool othersFile : {false, true}) {
    SCOPED_TRACE(othersFile ? "another user's file" : "link in a shared folder");
    if (othersFile && geteuid() != 0) continue;
    organization = UniqueOrganization();
    const QString folder = QFileInfo(PrefFile()).path();
    if (othersFile) {
      WriteFile(PrefFile(), text);
      // Only the file changes hands here and the folder stays the user's. In the other branch link
      // and target are the user's own, and the folder's mode alone is the reason not to load.
      ASSERT_EQ(chown(QFile::encodeName(PrefFile()).constData(), 65534, 65534), 0);
    } else {
      const QString target = TestConfigHome() + QStringLiteral("/") + organization + QStringLiteral("-target.ini");
      WriteFile(target, text);
      QDir().mkpath(folder);
      ASSERT_TRUE(QFile::link(target, PrefFile()));
      ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::WriteGroup |
                                                    QFileDevice::ExeGroup));
    }
    CdnPreferences loaded = Fresh();
    loaded.LoadSettings();
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(loaded.GetJPEGQuality(), 85);
    EXPECT_TRUE(loaded.GetTextureEditor().IsEmpty());
  }
}

TEST_F(PreferenceSettings, PasswordGoesToTheKeyringAndNotIntoTheFile) {
  CdnPreferences saved = Fresh();
  // The accented letter checks that the text reaches the keyring and comes back without loss.
  saved.SetProxyPasswd(CdnString(u"s3cret\u00e9"));
  const CdnSettingsStatus status = saved.SaveSettings();
  EXPECT_TRUE(status.saved);
  EXPECT_FALSE(status.passwordInFile);
  EXPECT_TRUE(status.message.IsEmpty());
  // Searching for the bare name also rules out ProxyPasswdKey, so neither the password nor a key
  // for it is in the file.
  EXPECT_FALSE(ReadSettingsFile(ProxyFile()).contains("ProxyPasswd"));
  // Fatal on purpose, since first() needs an entry to be there.
  ASSERT_EQ(keyring.entries.size(), 1);
  EXPECT_EQ(keyring.entries.first(), QString::fromUtf16(u"s3cret\u00e9"));
  CdnPreferences loaded = Fresh();
  loaded.LoadSettings();
  EXPECT_EQ(loaded.GetProxyPasswd(), saved.GetProxyPasswd());
}

TEST_F(PreferenceSettings, WithoutKeyringThePasswordIsScrambledUnderItsOwnKeyAndTheUserIsTold) {
  keyring.available = false;
  // Chosen for the scrambling: the second text repeats the default key of earlier files, which
  // XORed with itself gives zero bytes; the third takes 2, 3 and 4 bytes per character in UTF-8;
  // the last is shorter than the four-byte key.
  const char16_t* passwords[] = {u"plain", u"Zp7q Zp7q", u"\u00e9\u20ac\U0001D11E", u"a"};
  for (const char16_t* password : passwords) {
    organization = UniqueOrganization();
    CdnPreferences saved = Fresh();
    saved.SetProxyPasswd(CdnString(password));
    const CdnSettingsStatus status = saved.SaveSettings();
    EXPECT_TRUE(status.saved);
    EXPECT_TRUE(status.passwordInFile);
    EXPECT_GE(status.message.Find(CdnString(u"No keyring")), 0);
    QSettings file(ProxyFile(), QSettings::IniFormat);
    const QString stored = file.value(QStringLiteral("Proxy/ProxyPasswd")).toString();
    const QByteArray key = file.value(QStringLiteral("Proxy/ProxyPasswdKey")).toString().toLatin1();
    EXPECT_EQ(key.size(), 4);
    EXPECT_NE(stored, QString::fromUtf16(password));
    // Undoes the storing step by step: base64 to bytes, XOR with the key kept beside it, then
    // UTF-8 to text. For "plain" the fifth byte uses the first key byte again.
    EXPECT_EQ(QString::fromUtf8(XorWithKey(QByteArray::fromBase64(stored.toLatin1()), key)),
              QString::fromUtf16(password));
    EXPECT_EQ(QFileInfo(ProxyFile()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    CdnPreferences loaded = Fresh();
    loaded.LoadSettings();
    EXPECT_EQ(loaded.GetProxyPasswd(), saved.GetProxyPasswd());
  }
}

TEST_F(PreferenceSettings, EmptyPasswordWithoutKeyringIsAnEmptyText) {
  keyring.available = false;
  const CdnSettingsStatus status = Fresh().SaveSettings();
  EXPECT_FALSE(status.passwordInFile);
  QSettings file(ProxyFile(), QSettings::IniFormat);
  // The key is present with an empty text, which is different from a missing key.
  EXPECT_TRUE(file.contains(QStringLiteral("Proxy/ProxyPasswd")));
  EXPECT_TRUE(file.value(QStringLiteral("Proxy/ProxyPasswd")).toString().isEmpty());
  CdnPreferences loaded = Fresh();
  // The stored empty text must replace the held password; a load that skipped empty values would
  // keep it.
  loaded.SetProxyPasswd(CdnString(u"held"));
  loaded.LoadSettings();
  EXPECT_TRUE(loaded.GetProxyPasswd().IsEmpty());
}

// Files of earlier versions: scrambled with the default key, no key setting;
// characters outside the base64 alphabet are skipped. Saving with a keyring
// moves the password out of the file.
TEST_F(PreferenceSettings, LegacyScrambledPasswordIsReadAndMigrated) {
  // The password is 6 bytes in UTF-8, so the last two are XORed with Z and p again, and base64
  // gives 8 characters without padding. Two foreign characters are then put in after the second
  // one.
  const QByteArray scrambled = XorWithKey(QByteArray("pa\xc3\xa9ss"), QByteArray("Zp7q")).toBase64();
  WriteFile(ProxyFile(), "[Proxy]\nProxyPasswd=\"" + scrambled.left(2) + "*!" + scrambled.mid(2) + "\"\n");
  // Makes the keyring available and not empty, yet without an entry for this password, so the load
  // has to turn to the file and must not take a stranger's entry.
  keyring.entries[QStringLiteral("x")] = QStringLiteral("unrelated");
  CdnPreferences loaded = Fresh();
  loaded.LoadSettings();
  EXPECT_EQ(loaded.GetProxyPasswd(), CdnString(u"pa\u00e9ss"));
  ASSERT_TRUE(loaded.SaveSettings().saved);
  EXPECT_FALSE(ReadSettingsFile(ProxyFile()).contains("ProxyPasswd="));
  CdnPreferences again = Fresh();
  // The file no longer holds the password, so this load can get it only from the keyring.
  again.LoadSettings();
  EXPECT_EQ(again.GetProxyPasswd(), CdnString(u"pa\u00e9ss"));
}

}  // namespace

namespace {

// Depends on no application object existing in the process when it runs. The read must also leave
// its output argument as it was, so a caller can keep a prior value.
TEST(CdnKeychainSecretStore, WithoutAnApplicationObjectTheKeyringIsUnavailable) {
  CdnKeychainSecretStore store;
  QString secret = QStringLiteral("unchanged");
  EXPECT_EQ(store.Read(QStringLiteral("s"), QStringLiteral("k"), secret), CdnSecretStore::Result::kUnavailable);
  EXPECT_EQ(secret, QStringLiteral("unchanged"));
  EXPECT_EQ(store.Write(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v")),
            CdnSecretStore::Result::kUnavailable);
}

}  // namespace
