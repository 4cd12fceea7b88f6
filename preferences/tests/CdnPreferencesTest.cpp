/*
 * Checks CdnPreferences mostly in memory: the list of fields and their settings groups, the
 * defaults, the cache share for a memory size, and what Reset and copying keep. GetFields is the
 * table the counts rest on, while DifferingKeys turns two sets into a list of keys that can be
 * checked. One test saves a default set and compares the file with a committed listing.
 * XorWithKey, which the password tests use for scrambling, is checked at the end on plain bytes.
 */
#include "PreferencesTestSupport.h"

#include "framework/CdnTempFiles.h"
#include "preferences/CdnPreferences.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QSettings>

#include <set>
#include <string>

using namespace zp;

namespace {

// An unknown key records a failure besides returning kNoSettingsGroup, so a misspelt key cannot
// pass where that group is the expected answer.
CdnPreferences::SettingsGroup GroupOf(const std::string& key) {
  for (const auto& f : CdnPreferences::GetFields())
    if (key == f.key) return f.group;
  ADD_FAILURE() << "no preference " << key;
  return CdnPreferences::kNoSettingsGroup;
}

TEST(CdnPreferences, ListHoldsEveryPreferenceOnceWithItsSettingsGroup) {
  std::set<std::string> keys;
  // The conditional below yields one of these variables itself, so the ++ counts in it. A field
  // outside the two named groups falls to none.
  int prefKernel = 0, proxy = 0, none = 0;
  for (const auto& f : CdnPreferences::GetFields()) {
    EXPECT_TRUE(keys.insert(f.key).second) << f.key;
    (f.group == CdnPreferences::kPrefKernelGroup ? prefKernel
     : f.group == CdnPreferences::kProxyGroup    ? proxy
                                                 : none)++;
  }
  // The three counts add up to 191 fields. Adding, removing or regrouping a preference means
  // changing them here, and a change to what ADT_PREF holds also alters the committed listing.
  EXPECT_EQ(prefKernel, 169);
  EXPECT_EQ(proxy, 9);
  EXPECT_EQ(none, 13);
  EXPECT_EQ(GroupOf("ProxyPasswd"), CdnPreferences::kProxyGroup);
  EXPECT_EQ(GroupOf("HDRDisplayMode"), CdnPreferences::kNoSettingsGroup);
}

// The defaults, written to a settings file with the machine-dependent values
// fixed, are compared with the committed listing of every key, kind and
// default (tests/data/defaults.ini).
TEST(CdnPreferences, DefaultsMatchTheCommittedListing) {
  CdnPreferences p;
  p.SetOrganization(UniqueOrganization());
  p.SetWorkingDir(CdnString(u"/work/tmp/"));
  p.SetStyleSheetFile(CdnString(u"/opt/program/style.qss"));
  p.SetCacheSize(75);
  ASSERT_TRUE(p.SaveSettings().saved);
  QFile written(SettingsFilePath(p.GetOrganization(), QStringLiteral("ADT_PREF")));
  QFile golden(QStringLiteral(DN_TEST_DATA_DIR "/defaults.ini"));
  // Setting the variable replaces the listing by the file just written, after which the comparison
  // below sees a copy of it. The old listing is removed first because QFile::copy does not
  // overwrite.
  if (qEnvironmentVariableIsSet("DN_WRITE_GOLDEN")) {
    QFile::remove(golden.fileName());
    ASSERT_TRUE(written.copy(golden.fileName()));
  }
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll().toStdString(), golden.readAll().toStdString());
}

TEST(CdnPreferences, SpotDefaultsOfEachKind) {
  const CdnPreferences p;
  EXPECT_EQ(p.Get3DBackgroundColor(), CdnPreferences::Rgb(74, 137, 193));
  EXPECT_EQ(p.GetMultiAxisColor(), CdnPreferences::Rgb(0, 148, 228));
  EXPECT_DOUBLE_EQ(p.GetBlendingFactor(), 0.65);
  EXPECT_EQ(p.GetQTCodecType(), 0x6A706567u);
  EXPECT_EQ(p.GetProxyServerPort(), 80);
  EXPECT_TRUE(p.GetProxyAutomaticDetection());
  EXPECT_EQ(p.GetNoteSoftware(), CdnString(u"Brinmark Software"));
  EXPECT_TRUE(p.GetCleanTmpDirOnExit());
  EXPECT_FALSE(p.GetQTOptimalDefFov());
  EXPECT_EQ(p.GetWorkingDir(), GetTempDirectory(true));
  // The match must lie after position 0, so the default has to name a folder before the file.
  EXPECT_TRUE(p.GetStyleSheetFile().Find(CdnString(u"/style.qss")) > 0);
}

TEST(CdnPreferences, CacheShareFollowsPhysicalMemory) {
  // The pairs sit around the steps: 126 still gives 0 and 127 gives 25, 255 gives 50 and 511 gives
  // 75.
  const struct {
    std::uint64_t mebibytes;
    std::int32_t share;
  } cases[] = {{100, 0}, {126, 0}, {127, 25}, {200, 25}, {255, 50}, {300, 50}, {511, 75}, {16384, 75}};
  // Shifting by 20 turns MiB into bytes, so 127 becomes 133169152. The 64-bit type is needed, as
  // 16384 MiB does not fit in 32 bits.
  for (const auto& c : cases)
    EXPECT_EQ(CdnPreferences::CacheSizeForMemory(c.mebibytes << 20), c.share) << c.mebibytes << " MiB";
}

TEST(CdnPreferences, ResetKeepsUserNotesAndRestoresTheRest) {
  CdnPreferences p = MakeChangedSet(QStringLiteral("Org/Name"));
  // Taken before Reset, as p itself no longer shows what it held.
  const CdnPreferences changed = p;
  p.Reset();
  const CdnPreferences defaults;
  EXPECT_EQ(p.GetNoteArtist(), changed.GetNoteArtist());
  EXPECT_EQ(p.GetNoteFullName(), changed.GetNoteFullName());
  EXPECT_EQ(p.GetQTPreviewFile(), changed.GetQTPreviewFile());
  EXPECT_EQ(p.GetCleanTmpDirOnExit(), changed.GetCleanTmpDirOnExit());
  EXPECT_EQ(p.GetQTOptimalDefFov(), changed.GetQTOptimalDefFov());
  EXPECT_EQ(p.GetOrganization(), QStringLiteral("Org/Name"));
  const std::set<std::string> kept = {"NoteArtist",       "NoteAuthor",        "NoteCopyright",
                                      "NoteCreationDate", "NoteDescription",   "NoteFullName",
                                      "QTPreviewFile",    "CleanTmpDirOnExit", "QTOptimalDefFov"};
  // Works one way only: a key in the list may equal its default, but a difference outside the list
  // fails.
  for (const std::string& key : DifferingKeys(p, defaults))
    EXPECT_TRUE(kept.count(key)) << key;
}

TEST(CdnPreferences, ColourIsHeldBlueGreenRed) {
  CdnPreferences p;
  p.SetGridColor(CdnPreferences::Rgb(10, 20, 30));
  const CdnColour c = p.GetGridColor();
  // Walks through memory from blue, so the test fixes the order of the bytes and not just the
  // member names.
  const std::uint8_t* bytes = &c.blue;
  EXPECT_EQ(bytes[0], 30);
  EXPECT_EQ(bytes[1], 20);
  EXPECT_EQ(bytes[2], 10);
  EXPECT_EQ(c.red, 10);
}

TEST(CdnPreferences, CopyKeepsOrganisationAndTextCopiesAreIndependent) {
  CdnPreferences p;
  p.SetOrganization(QStringLiteral("A/B"));
  p.SetNoteAuthor(CdnString(u"me"));
  const CdnPreferences copy(p);
  EXPECT_EQ(copy.GetOrganization(), QStringLiteral("A/B"));
  EXPECT_TRUE(copy.HasSameValues(p));
  // Appending to the text that was handed out must not reach the set it came from.
  CdnString text = p.GetNoteAuthor();
  text += CdnString(u"!");
  EXPECT_EQ(p.GetNoteAuthor(), CdnString(u"me"));
}

TEST(XorWithKey, RepeatsTheKeyAndKeepsLength) {
  // Byte by byte: 1^1=0, 2^1=3, 3^1=2, 4^1=5, 5^1=4, with the two-byte key used two and a half
  // times. The lengths are explicit because the result starts with a zero byte. An empty key,
  // next, leaves the data as it is.
  EXPECT_EQ(XorWithKey(QByteArray("\x01\x02\x03\x04\x05", 5), QByteArray("\x01\x01", 2)),
            QByteArray("\x00\x03\x02\x05\x04", 5));
  EXPECT_EQ(XorWithKey(QByteArray("abc"), QByteArray()), QByteArray("abc"));
  EXPECT_TRUE(XorWithKey(QByteArray(), QByteArray("k")).isEmpty());
}

}  // namespace
