// Folder removal, free space, temporary folders, remembered folders and the
// display conversion of framework images.
#include "QtTestSupport.h"
#include "TestImages.h"

#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnCheckFileHandler.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "framework/qt/CdnDefaultFolders.h"
#include "framework/qt/CdnFileUtilities.h"
#include "framework/qt/CdnMessageBox.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

using zp::CdnImage;

namespace {
// ASSERT_TRUE returns only from this helper, not from the calling test. The file is closed, and
// its byte written out, when the QFile goes out of scope.
void TouchUtility(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
}

TEST(RemoveDirectoryTree, RemovesTheTreeButNothingBehindItsLinks) {
  QTemporaryDir root;
  const QString tree = root.filePath("tree"), outside = root.filePath("outside");
  ASSERT_TRUE(QDir().mkpath(tree + "/sub/deeper"));
  ASSERT_TRUE(QDir().mkpath(outside));
  TouchUtility(tree + "/a.txt");
  TouchUtility(tree + "/sub/deeper/.hidden");
  TouchUtility(outside + "/keep.txt");
  // A removal that followed this link would delete keep.txt in the outside folder.
  ASSERT_TRUE(QFile::link(outside, tree + "/sub/link-to-folder"));
  ASSERT_TRUE(QFile::link(outside + "/keep.txt", tree + "/link-to-file"));
  // The target does not exist, so an existence check, which follows links, says no. The link must
  // be removed all the same, or its folder would not be empty and could not go.
  ASSERT_TRUE(QFile::link(root.filePath("nowhere"), tree + "/dangling"));

  // The result is true on failure, so false here means that the whole tree was removed.
  EXPECT_FALSE(RemoveDirectoryTree(QDir(tree)));
  EXPECT_FALSE(QFileInfo::exists(tree));
  EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
}

TEST(RemoveDirectoryTree, MissingFolderIsNoFailure) {
  QTemporaryDir root;
  // Nothing to remove counts as success, hence false again.
  EXPECT_FALSE(RemoveDirectoryTree(QDir(root.filePath("missing"))));
}

TEST(RemoveDirectoryTree, AFailureDeepDownIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  QTemporaryDir root;
  const QString tree = root.filePath("tree");
  // In name order the locked folder comes before the open one, so its failure must survive a later
  // success in the same loop.
  ASSERT_TRUE(QDir().mkpath(tree + "/a_locked"));
  ASSERT_TRUE(QDir().mkpath(tree + "/b_open"));
  TouchUtility(tree + "/a_locked/f");
  // Without write permission the folder can still be listed, but the file in it cannot be
  // unlinked.
  QFile::setPermissions(tree + "/a_locked", QFile::ReadOwner | QFile::ExeOwner);
  EXPECT_TRUE(RemoveDirectoryTree(QDir(tree)));
  // Write permission is given back so that the QTemporaryDir can clean up after itself.
  QFile::setPermissions(tree + "/a_locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(FreeDiskSpace, CountsWholeMegabytes) {
  // A megabyte is 1000000 bytes here and fractions are dropped: 1999999 bytes count as 1, enough
  // for 1 but not for 2, while 2000000 count as 2.
  EXPECT_TRUE(IsEnoughFreeSpace(1999999, 1));
  EXPECT_FALSE(IsEnoughFreeSpace(1999999, 2));
  EXPECT_TRUE(IsEnoughFreeSpace(2000000, 2));
  // No free bytes give 0 megabytes, which is less than even half of one.
  EXPECT_FALSE(IsEnoughFreeSpace(0, 0.5));
}

TEST(FreeDiskSpace, AsksTheNearestExistingFolder) {
  QTemporaryDir root;
  // Neither a nor a/b exists, so the query has to climb up to the temporary root to find a file
  // system.
  const CdnString notYetMade(root.filePath("a/b/c.jpg"));
  EXPECT_GT(GetFreeDiskBytes(notYetMade), 0u);
  EXPECT_TRUE(HasFreeDiskSpace(notYetMade, 0.000001));
  // The size is in megabytes, so this asks for far more than a disk holds.
  EXPECT_FALSE(HasFreeDiskSpace(notYetMade, 1e15));
}

TEST(TempFolder, IsAFreshFolderWithoutTheTmpExtension) {
  TestApp();
  const CdnString folder = MakeTempFolder(false);
  ASSERT_FALSE(folder.IsEmpty());
  const QFileInfo info(folder.ToQString());
  EXPECT_TRUE(info.isDir());
  // Together with the next check: the name keeps the letters "tmp" at its end but has lost the dot
  // before them.
  EXPECT_TRUE(info.fileName().endsWith("tmp"));
  EXPECT_FALSE(info.fileName().contains(".tmp"));
  // The first folder still exists, so a second call has to come up with another name.
  EXPECT_NE(MakeTempFolder(false), folder);
  RemoveDirectoryTree(QDir(folder.ToQString()));
}

// A temporary folder whose path holds ".tmp" (TMPDIR ~/.tmp): the folder is
// made in it (in its private folder) and nothing is made beside it.
TEST(TempFolder, IsMadeInATemporaryFolderNamedDotTmp) {
  TestApp();
  QTemporaryDir root;
  // Two parts of this path hold ".tmp". Code that cut the extension out of the whole path instead
  // of the last name would end up in a different folder.
  const QString dotTmp = root.filePath(QStringLiteral("a.tmp/.tmp"));
  ASSERT_TRUE(QDir().mkpath(dotTmp));
  // The temporary folder of TMPDIR, not an application folder set before.
  const CdnString application = GetTempDirectory(true);
  SetTempDirectory(CdnString());
  const QByteArray saved = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(dotTmp));
  const QString folder = MakeTempFolder(false).ToQString();
  // Both settings are put back before the first check, because a failed ASSERT leaves the test at
  // once and would pass them on to later tests.
  qputenv("TMPDIR", saved);
  SetTempDirectory(application);
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_TRUE(folder.startsWith(dotTmp + QLatin1Char('/'))) << folder.toStdString();
  EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
  // The exact listings of both parent levels would reveal any folder made beside the intended one.
  EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("a.tmp")});
  EXPECT_EQ(
      QDir(root.filePath(QStringLiteral("a.tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
      QStringList{QStringLiteral(".tmp")});
  // Here true means success, the opposite of RemoveDirectoryTree().
  EXPECT_TRUE(RemoveTempName(CdnString(folder)));
  EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(DisplayCurve, MapsFloatChannelsToBytes) {
  // 1.0 maps to 184 rather than 255, which leaves room for brighter values. Results are held to
  // the byte range: 10.0 ends at 255 and -3.0 at 0.
  const struct {
    float value;
    int byte;
  } cases[] = {{1.0f, 184}, {0.0f, 0}, {10.0f, 255}, {-3.0f, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(DisplayCurveChannel(c.value), c.byte) << c.value;
}

class ImageConversion : public ::testing::Test {
protected:
  void SetUp() override { CdnImageServices::Install(&services); }
  // The services are installed by address and are a member of the fixture, so the pointer is
  // withdrawn before the fixture is destroyed.
  void TearDown() override { CdnImageServices::Install(nullptr); }
  TestImageServices services;
};

TEST_F(ImageConversion, ReadsEachPixelKind) {
  // One 2 x 1 image per kind; pixel (1, 0) is set to blue 10, green 20, red 30.
  struct Case {
    int kind, channels, bits;
    QRgb expected;
  };
  const Case cases[] = {
      {2, 3, 8, qRgb(30, 20, 10)},
      {4, 4, 8, qRgb(30, 20, 10)},
      {16, 3, 16, qRgb(30, 20, 10)},
      {32, 4, 16, qRgb(30, 20, 10)},
      {128, 4, 32, qRgb(DisplayCurveChannel(0.3f), DisplayCurveChannel(0.2f), DisplayCurveChannel(0.1f))},
  };
  for (const Case& c : cases) {
    CdnImage image(2, 1, c.kind, c.channels, c.bits);
    // Skips one whole pixel to reach (1, 0): 3 bytes for three 8-bit channels, 8 for four 16-bit
    // ones and 16 for four 32-bit ones.
    std::uint8_t* pixel = image.Row(0) + c.channels * c.bits / 8;
    if (c.bits == 8) {
      pixel[0] = 10, pixel[1] = 20, pixel[2] = 30;
    } else if (c.bits == 16) {
      pixel[1] = 10, pixel[3] = 20, pixel[5] = 30;  // high bytes of little-endian channels
    } else {
      // The order is blue, green, red, then a fourth channel at 1.0. The expected colour therefore
      // runs the display curve over 0.3 for red and 0.1 for blue.
      const float channels[4] = {0.1f, 0.2f, 0.3f, 1.0f};
      std::memcpy(pixel, channels, sizeof channels);
    }
    const QImage converted = ImageToQImage(&image);
    ASSERT_EQ(converted.format(), QImage::Format_RGB32);
    EXPECT_EQ(converted.pixel(1, 0), c.expected) << c.kind;
    // The left pixel was never written; any colour in it would mean that the conversion reads at a
    // wrong offset.
    EXPECT_EQ(converted.pixel(0, 0), qRgb(0, 0, 0)) << c.kind;
  }
}

TEST_F(ImageConversion, OtherKindsAreConvertedFirstAndRowsStayInOrder) {
  // One 8-bit channel is none of the layouts read in the test above, so this image takes the way
  // through a conversion.
  CdnImage grey(1, 2, 1, 1, 8);
  grey.Row(0)[0] = 200;  // top
  // Different values for the two rows make a vertical flip visible.
  grey.Row(1)[0] = 50;
  const QImage converted = ImageToQImage(&grey);
  EXPECT_EQ(converted.pixel(0, 0), qRgb(200, 200, 200));
  EXPECT_EQ(converted.pixel(0, 1), qRgb(50, 50, 50));
}

class RememberedFolders : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    // Remembered folders outlast a single test, so each id used here is emptied first, the empty
    // id included.
    for (const char* id : {"Images", "Projects", ""})
      SetDefaultFolder(id, QString());
  }
  QString ChooseFile(const QString& file, const QString& id, const QString& fallback, QString* startedIn) {
    // The answer is prepared before the blocking call below. The callback reads the dialog's
    // folder, so startedIn tells where the dialog opened and not where the chosen file lies.
    auto answer =
        AnswerFileDialog(file, [startedIn](QFileDialog* dialog) { *startedIn = dialog->directory().absolutePath(); });
    const QString chosen = GetOpenFileNameWithDefault(nullptr, "Open", id, fallback, QString(), nullptr, {});
    EXPECT_EQ(answer->problem, "");
    return chosen;
  }
};

TEST_F(RememberedFolders, EmptyIdIsTheDefaultKey) {
  SetDefaultFolder(QString(), "/some/where/");
  EXPECT_EQ(GetDefaultFolder(QString()), "/some/where/");
  EXPECT_TRUE(GetDefaultFolder("Images").isEmpty());
}

TEST_F(RememberedFolders, OpenDialogFallsBackAndStoresUnderTheFallbackId) {
  QTemporaryDir start, chosen;
  TouchUtility(chosen.filePath("p.jpg"));
  // Only the fallback id has a folder. The dialog must start there and also store the new folder
  // there, leaving "Images" empty.
  SetDefaultFolder("Projects", start.path());
  QString startedIn;
  const QString file = ChooseFile(chosen.filePath("p.jpg"), "Images", "Projects", &startedIn);
  EXPECT_EQ(file, chosen.filePath("p.jpg"));
  // Both sides go through QDir, so a different spelling, such as a trailing slash, does not
  // matter.
  EXPECT_EQ(startedIn, QDir(start.path()).absolutePath());
  EXPECT_TRUE(GetDefaultFolder("Images").isEmpty());
  EXPECT_EQ(QDir(GetDefaultFolder("Projects")).absolutePath(), QDir(chosen.path()).absolutePath());
}

TEST_F(RememberedFolders, OpenDialogStartsInThePicturesFolderWithNothingStored) {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // The folder has to exist, because the dialog does not start in a missing one.
  QDir().mkpath(pictures);
  QTemporaryDir chosen;
  TouchUtility(chosen.filePath("p.jpg"));
  QString startedIn;
  ChooseFile(chosen.filePath("p.jpg"), "Images", "Projects", &startedIn);
  EXPECT_EQ(startedIn, QDir(pictures).absolutePath());
  // With neither id stored, the choice is remembered under the first id and not under the
  // fallback.
  EXPECT_EQ(QDir(GetDefaultFolder("Images")).absolutePath(), QDir(chosen.path()).absolutePath());
}

// A user without a pictures folder: the dialog starts in the home folder,
// its file name field empty (the missing folder is no file name to offer).
TEST_F(RememberedFolders, OpenDialogStartsAtHomeWithoutAPicturesFolder) {
  QTemporaryDir home, chosen;
  TouchUtility(chosen.filePath("p.jpg"));
  const QByteArray userHome = qgetenv("HOME");
  // The pictures location is looked up under HOME, so an empty home folder makes it a missing one.
  qputenv("HOME", QFile::encodeName(home.path()));
  ASSERT_FALSE(QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)));
  // The starting text differs from the expected empty string, so the test fails if the name field
  // is never found and read.
  QString startedIn, named = QStringLiteral("unread");
  auto answer = AnswerFileDialog(chosen.filePath("p.jpg"), [&](QFileDialog* dialog) {
    startedIn = dialog->directory().absolutePath();
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) named = name->text();
  });
  // The name field can be looked up only in Qt's own dialog; a native one has no such child
  // widget.
  const QString file = GetOpenFileNameWithDefault(nullptr, "Open", "Projects", QString(), QString(), nullptr,
                                                  QFileDialog::DontUseNativeDialog);
  qputenv("HOME", userHome);
  EXPECT_EQ(answer->problem, "");
  EXPECT_EQ(file, chosen.filePath("p.jpg"));
  EXPECT_EQ(startedIn, QDir(home.path()).absolutePath());
  EXPECT_EQ(named, "");
  EXPECT_EQ(QDir(GetDefaultFolder("Projects")).absolutePath(), QDir(chosen.path()).absolutePath());
}

TEST(MessageBoxes, ShowTheClientsIcon) {
  TestApp();
  QPixmap shown;
  AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    shown = box->iconPixmap();
    // Clicking Ok closes the box, lets the blocked Warning() return and decides its result.
    box->button(QMessageBox::Ok)->click();
    return true;
  });
  EXPECT_EQ(CdnMessageBox::Warning(nullptr, "t", "text"), QMessageBox::Ok);
  ASSERT_FALSE(shown.isNull());
  // Compared as images because QPixmap has no comparison of its own.
  EXPECT_EQ(shown.toImage(), QPixmap(":/dnQMessageIcons/warning.png").toImage());
}

// A box given no title says the product's name, not the program file's; a
// box's own title stays.
TEST(MessageBoxes, AnUntitledBoxIsTitledWithTheProductName) {
  TestApp();
  // Has to run before the first box is shown for its title to be filled in.
  CdnMessageBox::InstallProductTitle();
  QStringList titles;
  AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    // Notes the title of the widget and that of its native window. The window handle is there to
    // ask because the box is on screen at this moment.
    titles << box->windowTitle() + QLatin1Char('|') + box->windowHandle()->title();
    box->button(QMessageBox::Ok)->click();
    return true;
  });
  CdnMessageBox::Question(nullptr, QString(), "text");
  AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    titles << box->windowTitle() + QLatin1Char('|') + box->windowHandle()->title();
    box->button(QMessageBox::Ok)->click();
    return true;
  });
  // A plain QMessageBox, so the check also covers boxes opened without CdnMessageBox.
  QMessageBox::warning(nullptr, QStringLiteral("Invalid name"), QStringLiteral("text"));
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Zelvo Pindle|Zelvo Pindle"),
                                 QStringLiteral("Invalid name|Invalid name")}));
}

// A texture whose image decodes only from the listed files.
class FakeTexture : public CdnFileTextureTarget {
public:
  // Keeps the path even if it will not decode, so a test can see which file was tried last.
  void SetTextureFileName(const CdnString& path) override { file = path; }
  bool LoadTextureImage() override { return file == decodable; }
  CdnString file, decodable;
};

// Answers every missing-file question with a fixed file.
class Locator : public CdnSubscriber {
public:
  Locator() { Subscribe(kFileNotFoundNotifierType); }
  void OnNotify(CdnNotifier* notifier) override {
    // Counted before the early return, so questions left unanswered are included.
    ++asked;
    // The cast relies on the constructor subscribing to this one notifier type.
    auto* missing = static_cast<CdnFileNotFoundNotifier*>(notifier);
    if (answer.IsEmpty()) return;
    missing->path = answer;
    missing->found = true;
  }
  CdnString answer;
  int asked = 0;
};

TEST(CheckFileHandlers, TextureChosenButUndecodableIsStillMissing) {
  FakeTexture texture;
  texture.decodable = CdnString(u"/good.png");
  CdnTextureCheckFileHandler handler(nullptr, &texture);
  // TryFile() returns true if the image loads, whereas AskUser() below returns true if the file is
  // still missing.
  EXPECT_TRUE(handler.TryFile(CdnString(u"/good.png")));
  EXPECT_FALSE(handler.TryFile(CdnString(u"/bad.png")));

  Locator locator;
  locator.answer = CdnString(u"/chosen.png");
  EXPECT_TRUE(handler.AskUser(CdnString(u"/lost.png")));
  // The handler takes over the chosen path even though its image did not decode.
  EXPECT_EQ(handler.GetPath(), CdnString(u"/chosen.png"));
  locator.answer = CdnString(u"/good.png");
  EXPECT_FALSE(handler.AskUser(CdnString(u"/lost.png")));
  EXPECT_EQ(texture.file, CdnString(u"/good.png"));
}

TEST(CheckFileHandlers, EmptyPathAsksNobodyAndUnansweredIsMissing) {
  Locator locator;
  FakeTexture texture;
  CdnTextureCheckFileHandler textures(nullptr, &texture);
  CdnDNMLCheckFileHandler documents(nullptr, CdnString(u"/x.dnml"));
  // An empty path is reported as missing straight away; the counter still at 0 shows that no
  // question was sent.
  EXPECT_TRUE(textures.AskUser(CdnString()));
  EXPECT_TRUE(documents.AskUser(CdnString()));
  EXPECT_EQ(locator.asked, 0);
  // The locator is asked but has no answer, so the document stays missing and its path unchanged.
  EXPECT_TRUE(documents.AskUser(CdnString(u"/x.dnml")));
  EXPECT_EQ(locator.asked, 1);
  EXPECT_EQ(documents.GetPath(), CdnString(u"/x.dnml"));
}
}  // namespace
