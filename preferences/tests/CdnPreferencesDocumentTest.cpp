/*
 * Tests writing the preferences to a document and reading them back: against a stored golden file,
 * through a full round trip, with handwritten documents for the lookup rules, and with writes that
 * fail. The main tool is DifferingKeys, which lists the preferences in which two sets differ;
 * after a read that list must equal NotInDocument. Each test works in its own temporary folder.
 */
#include "PreferencesTestSupport.h"

#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/CdnmlParser.h"
#include "documents/scene/CdnPreferenceValues.h"
#include "preferences/CdnPreferences.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <string>
#include <vector>

using namespace zp;

namespace {

// A file that cannot be opened gives an empty array, so a missing golden file shows up as a failed
// comparison.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed assertion leaves only this helper, not the calling test, which then goes on with
// whatever the file holds.
void WriteUtf8(const QString& path, const char* xml) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(xml);
}

// The values of the golden document: defaults with the machine-dependent
// ones fixed and texts outside ASCII.
CdnPreferences GoldenSet() {
  CdnPreferences p;
  p.SetWorkingDir(CdnString(u"/work/tmp/"));
  p.SetStyleSheetFile(CdnString(u"/opt/program/style.qss"));
  p.SetCacheSize(50);
  // Accented, East Asian and surrogate-pair characters test the encoding; the markup characters
  // and the quote test the escaping.
  p.SetNoteAuthor(CdnString(u"Jos\u00e9 \u6771\u4eac \U0001F600 <&\">"));
  p.SetGridColor(CdnPreferences::Rgb(1, 2, 3));
  p.SetQTPreviewCodecType(0x706E6720);
  p.SetBlendingFactor(0.125);
  return p;
}

// The preferences of the set that the document does not hold, in list order.
std::vector<std::string> NotInDocument() {
  // Compared element by element with the result of DifferingKeys, so both the content and the
  // order count. A new preference that is not written to the document must be added at its place
  // in that order.
  return {"3DBackgroundColorTop",
          "3DBackgroundColorBottom",
          "Display32BitsHDR",
          "DraftMeshDisplay",
          "MeshThickness",
          "GeneralInfo",
          "GpuLinearBlend",
          "GpuTileSize",
          "GpuUseCompression",
          "UseStyleSheet",
          "StyleSheetFile",
          "GLPointSize",
          "GLLineSize",
          "DrawAxis",
          "DisplayPoints",
          "DisplayCameras",
          "DisplaySplat",
          "UseImagePlaneForVisibility",
          "QuickZoomFactor",
          "NavigationIndex",
          "ModifierForCameraView",
          "SynchroOnLeave",
          "SynchroOnSave",
          "ProxyAutomaticDetection",
          "ProxyAutomaticScript",
          "ProxyAutomaticScriptAddress",
          "ProxyServer",
          "ProxyServerAddress",
          "ProxyServerPort",
          "ProxyAuthentication",
          "ProxyLogin",
          "ProxyPasswd",
          "SphericalPreviewMode",
          "FormatGroupFlag",
          "ExtraDisplayFlag",
          "HDRDisplayMode"};
}

class PreferencesDocument : public ::testing::Test {
protected:
  QString Path(const char* name) const { return dir.path() + QStringLiteral("/") + QString::fromLatin1(name); }
  QTemporaryDir dir;
};

TEST_F(PreferencesDocument, GoldenDocumentRoundTrips) {
  const QString golden = QStringLiteral(DN_TEST_DATA_DIR "/golden.prefs");
  const QString written = Path("golden.prefs");
  const CdnPreferences set = GoldenSet();
  // The root's "path" names the file written; the golden one was written as
  // /data/golden.prefs, so the comparison uses that name too.
  ASSERT_TRUE(set.WritePreferencesDocument(CdnString(written)));
  QByteArray bytes = ReadFile(written);
  const QString writtenName = written;
  // Both paths are replaced as raw UTF-16 bytes. The fixed name has 18 characters, hence the
  // length of 36.
  bytes.replace(QByteArray(reinterpret_cast<const char*>(writtenName.utf16()), writtenName.size() * 2),
                QByteArray(reinterpret_cast<const char*>(u"/data/golden.prefs"), 36));
  // With this variable set the golden file is overwritten first, so the comparison below checks
  // the new file against itself.
  if (qEnvironmentVariableIsSet("DN_WRITE_GOLDEN")) {
    QFile out(golden);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
  }
  EXPECT_EQ(bytes, ReadFile(golden));
  // UTF-16 little-endian without byte-order mark.
  EXPECT_TRUE(bytes.startsWith(QByteArray("<\0?\0x\0m\0l\0", 10)));

  // Starts from values unlike the golden ones, so an entry that the reader skipped would keep its
  // changed value and appear among the differing keys.
  CdnPreferences read = MakeChangedSet(QString());
  ASSERT_TRUE(read.ReadPreferencesDocument(CdnString(golden)));
  EXPECT_EQ(DifferingKeys(read, set), NotInDocument());
}

// Every entry comes back; what the document does not hold keeps the
// reader's value.
TEST_F(PreferencesDocument, WritingAndReadingRestoresEveryEntry) {
  const CdnPreferences written = MakeChangedSet(QString());
  ASSERT_TRUE(written.WritePreferencesDocument(CdnString(Path("all.prefs"))));
  const CdnPreferences before;
  CdnPreferences read = before;
  ASSERT_TRUE(read.ReadPreferencesDocument(CdnString(Path("all.prefs"))));
  EXPECT_EQ(DifferingKeys(read, written), NotInDocument());
  // Despite its name this holds the keys that did change from the defaults. None of those outside
  // the document may be among them.
  const std::vector<std::string> unchanged = DifferingKeys(read, before);
  for (const std::string& key : NotInDocument())
    EXPECT_EQ(std::count(unchanged.begin(), unchanged.end(), key), 0) << key;
}

TEST_F(PreferencesDocument, LookupRules) {
  // The value 85 is what a fresh set holds when the document supplies nothing usable. A missing
  // PREFS element still counts as success; only the malformed text makes the read fail.
  const struct {
    const char* name;
    const char* xml;
    bool result;
    int jpegQuality;
  } cases[] = {
      {"last of two wins",
       "<DNML><PREFS><VINT n=\"JPEG-Quality\" v=\"10\"/><VINT n=\"JPEG-Quality\" v=\"20\"/></PREFS></DNML>", true, 20},
      {"other tag ignored", "<DNML><PREFS><VBOOL n=\"JPEG-Quality\" v=\"1\"/></PREFS></DNML>", true, 85},
      {"no PREFS", "<DNML/>", true, 85},
      {"case matters", "<DNML><PREFS><VINT n=\"jpeg-quality\" v=\"10\"/></PREFS></DNML>", true, 85},
      {"malformed", "<DNML><PREFS>", false, 85},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteUtf8(Path("case.prefs"), c.xml);
    // A fresh set for every case, so no value carries over from the one before.
    CdnPreferences p;
    EXPECT_EQ(p.ReadPreferencesDocument(CdnString(Path("case.prefs"))), c.result);
    EXPECT_EQ(p.GetJPEGQuality(), c.jpegQuality);
  }
  // Two differently named sizes stand in one document, and the texture size must be 64 and not the
  // 32 of the later entry.
  WriteUtf8(Path("both.prefs"),
            "<DNML><PREFS><VINT n=\"GX-2DTextureSize\" v=\"64\"/><VINT n=\"DN-ThumbnailSize\" v=\"32\"/>"
            "<VBOOL n=\"DN-Display32BitsHDR\" v=\"0\"/></PREFS></DNML>");
  CdnPreferences p;
  ASSERT_TRUE(p.ReadPreferencesDocument(CdnString(Path("both.prefs"))));
  EXPECT_EQ(p.Get2DTextureSize(), 64);
  EXPECT_FALSE(p.GetDisplay32BitsHDR());
}

TEST_F(PreferencesDocument, UnwritableFileFails) {
  EXPECT_FALSE(CdnPreferences().WritePreferencesDocument(CdnString(Path("no/such/folder.prefs"))));
  // A device that refuses every write: the document must not pass for saved.
  struct stat info {};
  // Where this device does not exist the check is skipped. Elsewhere it can be opened, but data
  // written to it fails for lack of space, so success must not be judged by the opening alone.
  if (::stat("/dev/full", &info) == 0 && S_ISCHR(info.st_mode)) {
    EXPECT_FALSE(CdnPreferences().WritePreferencesDocument(CdnString(u"/dev/full")));
  }
}

// A write that fails part way keeps the document written before: here the
// file size limit stops the second document after 512 bytes.
TEST_F(PreferencesDocument, AFailedWriteKeepsTheEarlierDocument) {
  const CdnString path(Path("kept.prefs"));
  ASSERT_TRUE(MakeChangedSet(QString()).WritePreferencesDocument(path));
  const QByteArray before = ReadFile(path.ToQString());
  // The earlier document must be well above the 512 byte limit, so that the second write is sure
  // to be cut off.
  ASSERT_GT(before.size(), 4096);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit held = limit;
  // Only the soft limit is lowered. The hard limit stays, which lets the process raise the soft
  // one again afterwards.
  limit.rlim_cur = 512;
  // By default this signal ends the process when the limit is exceeded. Ignored, it lets the write
  // return an error that the code under test can handle.
  auto* const previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool written = CdnPreferences().WritePreferencesDocument(path);
  // Limit and signal handler apply to the whole process, so both are restored before anything is
  // checked or any other file is written.
  setrlimit(RLIMIT_FSIZE, &held);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFile(path.ToQString()), before);
  // The folder may hold nothing but the earlier document, so a partly written temporary file left
  // behind would fail here.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.prefs")});
}

}  // namespace
