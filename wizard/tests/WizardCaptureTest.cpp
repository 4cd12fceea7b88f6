// The wizard in a window (under an X display; skipped without one): photos
// dropped and grouped on the board with their thumbnails, the photo limit,
// the drop rules, the grouping of photos into camera devices and the
// reactions to photo files changed on disk.
#include "WizardTestSupport.h"

#include "QtTestSupport.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "framework/CdnMissingHook.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVSceneManager.h"
#include "wizard/CdnKVWizard.h"
#include "thumbnails/CdnThumbnailStore.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace zp;

namespace {

int ShotCount() { return TestDatabase() ? TestDatabase()->GetShotIterator().Count() : 0; }

CdnCameraDevice* DeviceNamed(const QString& name) {
  for (auto it = TestDatabase()->GetCameraDeviceIterator(); !it.IsDone(); it.Next())
    if (it.Current()->GetName().ToQString() == name) return it.Current();
  return nullptr;
}

// Sends a drop of the files (in order) to the wizard's window; true when the
// drop was accepted.
bool DropFiles(CdnKVWizard* wizard, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths)
    urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  // As a drag arrives: entered, moved, dropped.
  const QPoint at(100, 100);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(wizard, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(wizard, &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(wizard, &drop);
  return enter.isAccepted() && drop.isAccepted();
}

QString Folder(const QString& name) {
  const QString path = TestRoot().path() + QLatin1Char('/') + name;
  QDir().mkpath(path);
  return path;
}

}  // namespace

class WizardWindow : public ::testing::Test {
protected:
  void SetUp() override {
    wizard = TestWizard();
    if (!wizard) GTEST_SKIP() << "no X display";
    ResetTestCapture();
  }
  CdnKVWizard* wizard = nullptr;
};

TEST_F(WizardWindow, TwelveDroppedPhotosMakeFiveGroups) {
  const QStringList photos = MakeTwelvePhotos(Folder(QStringLiteral("twelve")));
  ASSERT_EQ(photos.size(), 12);
  CdnKVWizard::SetClock([] { return QDateTime(QDate(2014, 3, 1), QTime(17, 5, 9)); });
  ModalRecorder boxes;
  EXPECT_TRUE(DropFiles(wizard, photos));
  WizardUI& ui = wizard->Form();
  EXPECT_EQ(ui.m_pMainStackedWidget->currentIndex(), 1);
  EXPECT_EQ(ui.m_pLaStatus->text(), QStringLiteral("5 groups with a total of 12 Photos"));
  EXPECT_TRUE(ui.m_pBLaunchStitch->isEnabled());
  EXPECT_TRUE(ui.m_pLaNumberOfPic->text().contains(QStringLiteral(">12 photos<")));
  EXPECT_EQ(ui.m_pLESceneName->text(), QStringLiteral("Capture_2014_03_01_17_05_09"));
  EXPECT_TRUE(boxes.boxes.empty());
  CdnKVWizard::SetClock({});

  // Model B's device: a fixed focal length from the sensor file gives kinds 4.
  CdnCameraDevice* b = DeviceNamed(QStringLiteral("MakerB ModelB"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetFieldOfViewStatus(), 4);
  EXPECT_EQ(b->GetDistortionStatus(), 4);
  CdnCameraDevice* aLandscape = DeviceNamed(QStringLiteral("MakerA ModelA"));
  // The database keeps device names unique: the second one of a name gets "_2".
  CdnCameraDevice* aPortrait = DeviceNamed(QStringLiteral("MakerA ModelA_2"));
  ASSERT_NE(aLandscape, nullptr);
  ASSERT_NE(aPortrait, nullptr);
  EXPECT_EQ(aLandscape->GetFieldOfViewStatus(), 5);
  EXPECT_DOUBLE_EQ(aLandscape->GetFilmBackWidth(), 32.0);
  EXPECT_DOUBLE_EQ(aPortrait->GetFilmBackHeight(), 32.0);
  EXPECT_NE(DeviceNamed(QStringLiteral("Unknown Device 1")), nullptr);
  EXPECT_NE(DeviceNamed(QStringLiteral("Unknown Device 2")), nullptr);
  std::map<int, int> perGroup;
  for (const auto& [id, group] : wizard->GetBoard()->Groups())
    perGroup[static_cast<int>(group->Shots().size())]++;
  EXPECT_EQ(perGroup, (std::map<int, int>{{1, 1}, {2, 2}, {3, 1}, {4, 1}}));

  // "Organize Photos" shows the board; its thumbnails are made and stored.
  ui.m_pPbOrganize->click();
  EXPECT_TRUE(ui.m_pWidgetIG->isVisible());
  CdnKVPictureScene* board = wizard->GetBoard();
  EXPECT_TRUE(WaitFor([board] {
    board->update();
    return board->AllThumbnailsSettled();
  }));
  EXPECT_EQ(board->BoundThumbnails(), 12);
  CdnThumbnailStore* store = GetMainWindow()->GetThumbnailStore();
  std::set<QString> expected;
  for (const QString& photo : photos)
    expected.insert(CdnThumbnailStore::KeyOfPhoto(CdnString(photo)).ToQString() + QStringLiteral(".png"));
  const QStringList stored = QDir(store->GetFolder().ToQString()).entryList({QStringLiteral("*.png")}, QDir::Files);
  EXPECT_EQ(std::set<QString>(stored.begin(), stored.end()), expected);
  // What the screen shows (the window's own rendering of the GL board).
  board->repaint();
  QApplication::processEvents();
  const QImage shot = wizard->screen()->grabWindow(wizard->winId()).toImage();
  EXPECT_TRUE(shot.save(TestOutputFolder() + QStringLiteral("/wizard_board.png")));
  EXPECT_TRUE(boxes.boxes.empty());
}

// While the photos added are read and the refused ones are said, the page
// counts the photos it holds, never the form's placeholder.
TEST_F(WizardWindow, RefusedPhotosAreSaidBesideTheCountOfThePhotosHeld) {
  WizardUI& ui = wizard->Form();
  ui.m_pLaNumberOfPic->setText(QStringLiteral("<a href=\"toto\">20 photos</a>"));
  const QString folder = Folder(QStringLiteral("missing"));
  QStringList missing;
  for (int i = 0; i < 4; ++i)
    missing << folder + QStringLiteral("/absent_%1.jpg").arg(i);
  ModalRecorder boxes;
  QStringList countsShown;
  boxes.onBox = [&] { countsShown << ui.m_pLaNumberOfPic->text(); };
  wizard->AddPhotos(missing);
  ASSERT_FALSE(boxes.boxes.empty()) << "the refused photos were not said";
  for (const QString& shown : countsShown)
    EXPECT_TRUE(shown.contains(QStringLiteral(">0 photos<"))) << shown.toStdString();
  EXPECT_TRUE(ui.m_pLaNumberOfPic->text().contains(QStringLiteral(">0 photos<")))
      << ui.m_pLaNumberOfPic->text().toStdString();
}

TEST_F(WizardWindow, PhotoLimit) {
  const QString folder = Folder(QStringLiteral("limit"));
  QStringList photos;
  for (int i = 0; i < 4; ++i) {
    photos << folder + QStringLiteral("/p%1.jpg").arg(i);
    ASSERT_TRUE(MakeTestPhoto(photos.last(), 32, 24));
  }
  SetClientSetting(QStringLiteral("ADT_LIMITS"), QStringLiteral("Settings/MaxNumberPhotos"), 3);
  ModalRecorder boxes;
  // The photo count in the singular for one photo.
  EXPECT_TRUE(wizard->AddPhotos(photos.mid(0, 1)));
  EXPECT_TRUE(wizard->Form().m_pLaNumberOfPic->text().contains(QStringLiteral(">1 photo<")))
      << wizard->Form().m_pLaNumberOfPic->text().toStdString();
  EXPECT_TRUE(wizard->AddPhotos(photos.mid(1, 2)));  // the limit itself
  EXPECT_EQ(ShotCount(), 3);
  EXPECT_TRUE(wizard->Form().m_pLaNumberOfPic->text().contains(QStringLiteral(">3 photos<")));
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_FALSE(wizard->AddPhotos(photos.mid(3, 1)));
  EXPECT_EQ(ShotCount(), 3);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Add Photos"));
  EXPECT_EQ(boxes.boxes[0].text,
            QStringLiteral("You have selected more than 3 photos. Maximum allowed number of photos is 3."));
  EXPECT_EQ(wizard->Form().m_pMainStackedWidget->currentIndex(), 1);
  SetClientSetting(QStringLiteral("ADT_LIMITS"), QStringLiteral("Settings/MaxNumberPhotos"), 70);
}

// Photos given on the command line past the limit: the limit's box alone,
// nothing added and no submission started (whose box would speak of a
// photo count the user never gave); the start page comes back.
TEST_F(WizardWindow, CommandLinePhotosPastTheLimitGiveTheLimitsBoxAlone) {
  const QString folder = Folder(QStringLiteral("limit-command-line"));
  QStringList photos;
  for (int i = 0; i < 4; ++i) {
    photos << folder + QStringLiteral("/c%1.jpg").arg(i);
    ASSERT_TRUE(MakeTestPhoto(photos.last(), 32, 24));
  }
  SetClientSetting(QStringLiteral("ADT_LIMITS"), QStringLiteral("Settings/MaxNumberPhotos"), 3);
  ModalRecorder boxes;
  wizard->AddCommandLinePhotos(photos);
  SetClientSetting(QStringLiteral("ADT_LIMITS"), QStringLiteral("Settings/MaxNumberPhotos"), 70);
  ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.boxes.back().text.toStdString();
  EXPECT_EQ(boxes.boxes[0].text,
            QStringLiteral("You have selected more than 3 photos. Maximum allowed number of photos is 3."));
  EXPECT_EQ(ShotCount(), 0);
  EXPECT_EQ(wizard->Form().m_pMainStackedWidget->currentIndex(), 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(WizardWindow, DropRules) {
  const QString folder = Folder(QStringLiteral("drops"));
  const QString a = folder + QStringLiteral("/a.JPG");
  const QString b = folder + QStringLiteral("/b.tiff");
  const QString notes = folder + QStringLiteral("/notes.txt");
  ASSERT_TRUE(MakeTestPhoto(a, 40, 30));
  ASSERT_TRUE(MakeTestPhoto(b, 40, 30));
  QFile(notes).open(QIODevice::WriteOnly);
  const struct {
    const char* name;
    QStringList files;
    bool accepted;
    int shots;
  } cases[] = {
      {"photo first, others skipped", {a, notes, b}, true, 2},
      {"text file first", {notes, a, b}, false, 0},
      {"nothing but text", {notes}, false, 0},
  };
  for (const auto& c : cases) {
    ResetTestCapture();
    ModalRecorder boxes;
    EXPECT_EQ(DropFiles(wizard, c.files), c.accepted) << c.name;
    EXPECT_EQ(ShotCount(), c.shots) << c.name;
    EXPECT_TRUE(boxes.boxes.empty()) << c.name;
  }
}

TEST_F(WizardWindow, GroupingIntoCameraDevices) {
  const QString folder = Folder(QStringLiteral("grouping"));
  CdnKVSceneManager* manager = GetSceneManager();
  ASSERT_NE(manager, nullptr);
  auto photo = [&](const QString& name, int w, int h, const QStringList& tags) {
    const QString path = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(MakeTestPhoto(path, w, h));
    if (!tags.isEmpty()) { EXPECT_TRUE(TagTestPhoto(path, tags)); }
    return CdnString(path);
  };
  auto deviceOf = [](int shotId) {
    CdnShot* shot = TestDatabase()->GetShot(shotId);
    return shot ? shot->GetCamera().GetCameraDeviceId() : -2;
  };
  auto unknownCount = [] {
    int n = 0;
    for (auto it = TestDatabase()->GetCameraDeviceIterator(); !it.IsDone(); it.Next())
      if (it.Current()->GetName().ToQString().startsWith(QStringLiteral("Unknown Device"))) ++n;
    return n;
  };
  ModalRecorder boxes;
  // Without Exif data: one device per size, numbered in order.
  EXPECT_EQ(manager->GroupShotsByCameraDevice(photo("u1.jpg", 40, 30, {}), nullptr, nullptr), -1);
  EXPECT_GE(manager->GroupShotsByCameraDevice(photo("u2.jpg", 40, 30, {}), nullptr, nullptr), 0);
  EXPECT_EQ(manager->GroupShotsByCameraDevice(photo("u3.jpg", 50, 30, {}), nullptr, nullptr), -1);
  EXPECT_EQ(manager->GroupShotsByCameraDevice(photo("u4.jpg", 60, 30, {}), nullptr, nullptr), -1);
  EXPECT_EQ(unknownCount(), 3);
  CdnCameraDevice* third = DeviceNamed(QStringLiteral("Unknown Device 3"));
  ASSERT_NE(third, nullptr);
  EXPECT_DOUBLE_EQ(third->GetFieldOfView(), 49.1343);
  EXPECT_EQ(third->GetFieldOfViewStatus(), 4);
  EXPECT_EQ(third->GetDistortionStatus(), 4);
  // An unreadable file: -2, nothing added.
  const QString broken = folder + QStringLiteral("/broken.jpg");
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not an image");
  file.close();
  int counter = 0;
  EXPECT_EQ(manager->GroupShotsByCameraDevice(CdnString(broken), &counter, nullptr), -2);

  const QStringList c50 = {QStringLiteral("-Make=MakerC"), QStringLiteral("-Model=ModelC"),
                           QStringLiteral("-FocalLength=50")};
  const int first = manager->GroupShotsByCameraDevice(photo("c1.jpg", 40, 30, c50), nullptr, nullptr);
  ASSERT_GE(first, 0);
  const struct {
    const char* name;
    const char* file;
    int w, h;
    QStringList tags;
    bool sameDevice;
  } cases[] = {
      {"focal 0.005 mm away",
       "c2.jpg",
       40,
       30,
       {QStringLiteral("-Make=MakerC"), QStringLiteral("-Model=ModelC"), QStringLiteral("-FocalLength=50.005")},
       true},
      {"focal 0.02 mm away",
       "c3.jpg",
       40,
       30,
       {QStringLiteral("-Make=MakerC"), QStringLiteral("-Model=ModelC"), QStringLiteral("-FocalLength=50.02")},
       false},
      {"portrait", "c4.jpg", 30, 40, c50, false},
      {"same camera", "c5.jpg", 40, 30, c50, true},
  };
  for (const auto& c : cases) {
    const int shot =
        manager->GroupShotsByCameraDevice(photo(QString::fromLatin1(c.file), c.w, c.h, c.tags), nullptr, nullptr);
    ASSERT_GE(shot, 0) << c.name;
    EXPECT_EQ(deviceOf(shot) == deviceOf(first), c.sameDevice) << c.name;
  }
  CdnCameraDevice* c = TestDatabase()->GetCameraDevice(deviceOf(first));
  EXPECT_DOUBLE_EQ(c->GetFilmBackWidth(), 32.0);
  EXPECT_EQ(c->GetFieldOfViewStatus(), 5);  // ModelC is listed with its flag set

  // A longer device name that holds the camera name: joined in the second pass.
  c->SetName(CdnString(u"MakerC ModelC (studio)"));
  const int joined = manager->GroupShotsByCameraDevice(photo("c6.jpg", 40, 30, c50), nullptr, nullptr);
  EXPECT_EQ(deviceOf(joined), c->GetId());

  // Neither make nor model: "Camera Without Name", shared.
  const QStringList nameless = {QStringLiteral("-FocalLengthIn35mmFormat=35")};
  const int n1 = manager->GroupShotsByCameraDevice(photo("x1.jpg", 40, 30, nameless), nullptr, nullptr);
  const int n2 = manager->GroupShotsByCameraDevice(photo("x2.jpg", 40, 30, nameless), nullptr, nullptr);
  ASSERT_GE(n1, 0);
  EXPECT_EQ(deviceOf(n1), deviceOf(n2));
  EXPECT_EQ(TestDatabase()->GetCameraDevice(deviceOf(n1))->GetName().ToQString(),
            QStringLiteral("Camera Without Name"));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(WizardWindow, PhotoFilesChangedOnDisk) {
  const QString folder = Folder(QStringLiteral("watched"));
  QStringList photos;
  for (int i = 0; i < 3; ++i) {
    photos << folder + QStringLiteral("/w%1.jpg").arg(i);
    ASSERT_TRUE(MakeTestPhoto(photos.last(), 40, 30));
    // Made an hour ago: a rewrite now gives a new modification second.
    QFile photo(photos.last());
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    ASSERT_TRUE(photo.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  }
  ModalRecorder boxes;
  ASSERT_TRUE(wizard->AddPhotos(photos));
  ASSERT_EQ(ShotCount(), 3);

  // Deleted: the shot leaves with "Missing Image".
  ASSERT_TRUE(QFile::remove(photos[0]));
  EXPECT_TRUE(WaitFor([] { return ShotCount() == 2; }));
  EXPECT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }));
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_EQ(boxes.boxes.back().title, QStringLiteral("Missing Image"));
  EXPECT_TRUE(boxes.boxes.back().text.contains(photos[0]));

  // Rewritten at the same size: same shot, a new thumbnail.
  CdnThumbnailStore* store = GetMainWindow()->GetThumbnailStore();
  const QString oldKey = CdnThumbnailStore::KeyOfPhoto(CdnString(photos[1])).ToQString();
  const std::size_t seen = boxes.boxes.size();
  ASSERT_TRUE(MakeTestPhoto(photos[1], 40, 30));
  EXPECT_TRUE(WaitFor([&] { return boxes.boxes.size() > seen; }));
  ASSERT_GT(boxes.boxes.size(), seen);
  EXPECT_EQ(boxes.boxes.back().title, QStringLiteral("External Files Modifications"));
  EXPECT_TRUE(boxes.boxes.back().text.contains(QStringLiteral("Reload complete.")));
  EXPECT_EQ(ShotCount(), 2);
  const QString newPng = store->GetFolder().ToQString() + QLatin1Char('/') +
                         CdnThumbnailStore::KeyOfPhoto(CdnString(photos[1])).ToQString() + QStringLiteral(".png");
  EXPECT_NE(CdnThumbnailStore::KeyOfPhoto(CdnString(photos[1])).ToQString(), oldKey);
  CdnKVPictureScene* board = wizard->GetBoard();
  wizard->Form().m_pWidgetIG->show();
  EXPECT_TRUE(WaitFor([&] {
    board->update();
    return QFile::exists(newPng);
  }));

  // Rewritten at another size: imported again, with its new size.
  const std::size_t before = boxes.boxes.size();
  ASSERT_TRUE(MakeTestPhoto(photos[2], 30, 40));
  EXPECT_TRUE(WaitFor([&] { return boxes.boxes.size() > before; }));
  ASSERT_GT(boxes.boxes.size(), before);
  EXPECT_TRUE(boxes.boxes.back().text.contains(QStringLiteral("Reloading it...")));
  EXPECT_TRUE(WaitFor([] {
    for (auto it = TestDatabase()->GetShotIterator(); !it.IsDone(); it.Next())
      if (it.Current()->GetWidth() == 30 && it.Current()->GetHeight() == 40) return true;
    return false;
  }));
  EXPECT_EQ(ShotCount(), 2);
}

TEST_F(WizardWindow, OneCloudClientWithOneProblemConnection) {
  // No storage connection yet: the first call answers false, the client stays.
  EXPECT_FALSE(wizard->EnsureCloudClient());
  EXPECT_TRUE(wizard->EnsureCloudClient());
  EXPECT_EQ(wizard->findChildren<CkvVexholmWebBlackBox*>().size(), 1);
  // The client's problems reach the wizard's problem messages once.
  ModalRecorder boxes;
  QMetaObject::invokeMethod(wizard->GetCloudClient(), "signalProblem", Q_ARG(int, 3));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Process Error"));
}

TEST_F(WizardWindow, ThumbnailFailuresLeavePhotosUntextured) {
  const QString folder = Folder(QStringLiteral("failures"));
  QStringList photos;
  for (int i = 0; i < 3; ++i) {
    photos << folder + QStringLiteral("/f%1.jpg").arg(i);
    ASSERT_TRUE(MakeTestPhoto(photos.last(), 40, 30));
  }
  ModalRecorder boxes;
  ASSERT_TRUE(wizard->AddPhotos(photos));
  wizard->GetBoard()->UnwatchPhotoFiles();
  // One photo no longer decodes; the store's folder cannot take files.
  QFile broken(photos[2]);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  broken.write("no longer a photo");
  broken.close();
  CdnThumbnailStore* store = GetMainWindow()->GetThumbnailStore();
  const CdnString kept = store->GetFolder();
  const QString blocked = folder + QStringLiteral("/blocked");
  QFile(blocked).open(QIODevice::WriteOnly);
  store->SetFolder(CdnString(blocked));

  CdnKVPictureScene* board = wizard->GetBoard();
  wizard->Form().m_pWidgetIG->show();
  // The retry of the broken photo waits 2000 ms on a timer: the loop runs on.
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(WaitFor(
      [board] {
        board->update();
        return board->AllThumbnailsSettled();
      },
      20000));
  EXPECT_GE(clock.elapsed(), 2000);
  EXPECT_EQ(board->BoundThumbnails(), 2);  // from the photos themselves
  int tempDirBoxes = 0;
  for (const auto& box : boxes.boxes)
    if (box.title == QStringLiteral("Temp Dir Error")) ++tempDirBoxes;
  EXPECT_EQ(tempDirBoxes, 1);
  store->SetFolder(kept);
}
