// The application scene inside the editor window (xvfb-run): what a loaded
// project builds (locator nodes, world-space references, shot cameras), how
// the scene follows notifications and preferences, its selection and
// locator queries, and the 3D view's framing operations.
#include "MenuWindowFixture.h"
#include "QtTestSupport.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnXreference.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "kernel/application/CfckKernel.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcWorkingFolder.h"
#include "editor/CfcThumbnailsView.h"
#include "toolcore/CfcViewTransition.h"
#include "editor/IfcDocumentCommands.h"
#include "scenegraph/drawing/CsgMappingGroup.h"
#include "framework/CdnTool.h"
#include "framework/qt/CdnQglPort.h"
#include "kernel/main/CdnKernelNotifiers.h"
#include "kernel/matcher/CdnAutoMatcher.h"
#include "framework/CdnDataServer.h"
#include "framework/CdnWidget.h"
#include "framework/CdnWidgetServer.h"
#include "preferences/CdnPreferenceItemIds.h"
#include "preferences/CdnPreferences.h"
#include "preferences/CdnPreferencesNotifiers.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "database/elements/CdnMarker.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnCubicShot.h"
#include "database/elements/CdnStitch.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/model/CdnImageT.h"
#include "imaging/view/CdnImagingServices.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "thumbnails/CdnThumbnailStore.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtTest/QTest>

#include <GL/gl.h>

#include <algorithm>

#include <gtest/gtest.h>

using namespace zp;

namespace {

// Keeps the id sets of every add-entity notification.
class AddedRecorder : public CdnSubscriber {
public:
  // Subscribing in the constructor means a recorder sees just the notifications published after it
  // is made, so tests create it once their elements are in place and right before the load they
  // want to observe.
  AddedRecorder() { Subscribe(CsgNotifier::kType, CsgAddEntityNotifier::kSubId); }
  void OnNotify(CdnNotifier* notifier) override {
    // Each notification adds its own set, even when two carry the same ids, so sets.size() counts
    // notifications and sets[i].size() counts the entities announced together. The cast filters
    // out a notifier of another class arriving through the same subscription.
    if (auto* added = dynamic_cast<CsgAddEntityNotifier*>(notifier)) sets.push_back(added->GetIds());
  }
  std::vector<std::set<std::int32_t>> sets;
};

class SceneWindow : public MenuWindowFixture {
protected:
  // The base fixture may skip the test, and then the window's kernel must not be touched. The db
  // pointer taken here is the open window's database, which the helpers below and the test bodies
  // share.
  void SetUp() override {
    MenuWindowFixture::SetUp();
    if (IsSkipped()) return;
    db = window->GetKernel()->Database();
  }
  // Override cursors form an application-wide stack, so one left by a test would carry over into
  // the next. The base teardown runs first, so that cursors pushed while the window goes down are
  // popped as well; the loop ends when overrideCursor() returns null.
  void TearDown() override {
    MenuWindowFixture::TearDown();
    while (QApplication::overrideCursor())
      QApplication::restoreOverrideCursor();
  }
  CfcScene& Scene() { return window->GetKernel()->Scene(); }
  CsgWorldSpace* WorldSpace() { return Scene().GetCurrentWorldSpace(); }

  // A null p leaves the locator without a position, which the tests use for points known from
  // markers or not at all. The element is handed to the database as a raw pointer and the test
  // goes on with the returned id, so nothing here deletes it.
  std::int32_t AddLocator(const CdnVect3<double>* p, std::int32_t origin = CdnLocator::UserMade) {
    auto* locator = new CdnLocator;
    if (p) locator->SetPosition(*p);
    locator->origin = origin;
    return db->AddLocator(locator, false);
  }
  // The frame range decides what the shot is to the tests: (0, 0) is a single photo, which gets a
  // camera on loading, while (0, 9) is a ten-frame sequence, which gets none.
  std::int32_t AddShot(std::int32_t first, std::int32_t last) {
    auto* shot = new CdnShot;
    shot->SetKind(ShotPlane);
    shot->SetFrameRange(first, last, 1);
    return db->AddShot(shot, false);
  }
  // Stands in for the end of a project load without going through a file. The notifier lives on
  // the stack for the length of this call, and tests read the scene right after it returns, so
  // they rely on the subscribers having run by then.
  void PublishLoaded() {
    CdnDatabaseLoadedNotifier loaded;
    CdnPublisher::Publish(&loaded);
  }
  // Gives the scene node that shows a locator. Nodes appear when the load is announced, so call
  // this after PublishLoaded(), and check for null where the node is in doubt. Locator ids and
  // node ids differ, and the selection and the notifiers take node ids.
  CsgLocator* NodeOf(std::int32_t locatorId) { return Scene().FindLocatorNode(locatorId); }

  CdnDatabase* db = nullptr;
};

TEST_F(SceneWindow, LoadingBuildsLocatorNodesAndOneCameraPerSinglePhoto) {
  std::vector<std::int32_t> locators;
  for (int i = 0; i < 8; ++i) {
    // Odd indices get the position (i, 0, 0) and even ones none, so both placed and unplaced
    // locators are shown to get a node. Index 3 is therefore expected at x = 3 further down.
    const CdnVect3<double> p(i, 0, 0);
    locators.push_back(AddLocator(i % 2 ? &p : nullptr));
  }
  std::vector<std::int32_t> photos;
  for (int i = 0; i < 6; ++i) {
    photos.push_back(AddShot(0, 0));
    // Four photos of a known size are placed on their shot, two are not.
    if (i < 4) db->GetShot(photos.back())->SetImageSize(800, 600);
  }
  // Ten frames, so the load must leave this shot without a camera and out of the second
  // notification, which counts the six photos alone.
  const std::int32_t sequence = AddShot(0, 9);
  AddedRecorder added;
  PublishLoaded();

  // Two notifications are expected, in this order: the eight locator nodes together, then the six
  // cameras together. The assertion stops the test here if one is missing, since sets[0] and
  // sets[1] are indexed below.
  ASSERT_EQ(added.sets.size(), 2u);
  ASSERT_EQ(added.sets[0].size(), 8u);
  for (std::int32_t id : added.sets[0])
    EXPECT_NE(dynamic_cast<CsgLocator*>(db->GetEntity(id)), nullptr);
  // The scene's map from locator id to entity id and its node lookup have to agree, since callers
  // use either one to reach the same node.
  for (std::int32_t id : locators) {
    ASSERT_NE(NodeOf(id), nullptr);
    EXPECT_EQ(Scene().LocatorIdToEntityId(id), NodeOf(id)->GetId());
  }
  EXPECT_EQ(NodeOf(locators[3])->GetTransform().GetTranslation().x, 3.0);
  EXPECT_EQ(added.sets[1].size(), 6u);
  for (std::int32_t photo : photos)
    EXPECT_NE(FindCameraOfShot(photo, *db), nullptr) << photo;
  for (std::size_t i = 0; i < photos.size(); ++i)
    EXPECT_EQ(db->GetShot(photos[i])->IsPlaced(), i < 4) << "only photos of a known size are placed";
  EXPECT_EQ(FindCameraOfShot(sequence, *db), nullptr);

  // Cameras saved with the project: no second one, and no second node.
  added.sets.clear();
  // Announcing the same content a second time finds a node for each locator and a camera for each
  // photo, so nothing is added and no empty set is published either.
  PublishLoaded();
  EXPECT_TRUE(added.sets.empty());
  // An id the scene does not know maps to -1, which is also the value for an unset reference.
  EXPECT_EQ(Scene().LocatorIdToEntityId(-1), -1);
}

// A locator's node takes the locator's name as it is, not made unique
// against the locator's own: "Corner" gives "Corner", and a second locator
// the database named "Corner_2" gives "Corner_2".
TEST_F(SceneWindow, LocatorNodesAreNamedAsTheirLocators) {
  std::vector<std::int32_t> locators;
  for (int i = 0; i < 2; ++i) {
    auto* locator = new CdnLocator;
    locator->SetName(CdnString("Corner"));
    locators.push_back(db->AddLocator(locator, false));
  }
  // Checked before loading, because the test is about the node copying this suffix. If the
  // database had not made the second name unique, the comparison below would prove nothing.
  ASSERT_EQ(db->GetLocator(locators[1])->GetName().ToQString(), QStringLiteral("Corner_2"));
  PublishLoaded();
  for (std::int32_t id : locators) {
    ASSERT_NE(NodeOf(id), nullptr);
    EXPECT_EQ(NodeOf(id)->GetName().ToQString(), db->GetLocator(id)->GetName().ToQString());
  }
  EXPECT_EQ(NodeOf(locators[0])->GetName().ToQString(), QStringLiteral("Corner"));
}

// Counts the handler's state refreshes.
class RefreshingCommands : public IfcDocumentCommands {
public:
  // The commands besides RefreshState() refuse or return null, so this handler opens and closes
  // nothing, and the refresh counter is its one effect.
  bool OpenProject(const CdnString&, bool, bool) override { return false; }
  bool QueryCloseProject() override { return false; }
  CdnDataServer* GetCommandServer() override { return nullptr; }
  bool RefreshState() override {
    ++refreshes;
    return true;
  }
  int refreshes = 0;
};

// After the content is built, the handler refreshes its state once, every
// shot camera takes the pose and calibration of its shot's first-frame
// record (also a camera saved with the project), and mapping groups not
// measured yet are measured while measured ones keep their value.
TEST_F(SceneWindow, LoadingRefreshesTheHandlerSynchronisesCamerasAndMeasuresGroups) {
  const std::int32_t photo = AddShot(0, 0);
  CdnShot* shot = db->GetShot(photo);
  shot->SetImageSize(800, 600);
  // A saved camera at the origin, while the record says (1, 2, 3), valid.
  auto* saved = new CsgCamera;
  // Binding ties the camera to the shot, which is how FindCameraOfShot() recognises it and why the
  // load does not add another. The calibrated flag is then cleared so that finding it set
  // afterwards proves it came from the record's valid flag.
  CsgShotCamEditor(saved).BindShot(*shot);
  saved->SetCalibrated(false);
  db->AddEntity(saved, false);
  CdnCamParam record;
  shot->GetCamera().SetFrameParam(shot->GetFirstFrame(), record);
  record.position = CdnVect3<double>(1, 2, 3);
  record.valid = true;
  shot->GetCamera().SetCamParam(record, kFirstElementId);
  auto* unmeasured = new CsgMappingGroup(-1, -1);
  auto* measured = new CsgMappingGroup(-1, -1);
  // Measuring a group without a mesh gives 0, so a value of 7 that survives the load shows that
  // this group was left alone, while the other one ends at 0.
  measured->SetTextureResolution(7.0f);
  db->AddMappingGroup(unmeasured, false);
  db->AddMappingGroup(measured, false);

  RefreshingCommands commands;
  // The registered handler is global and commands is a local of this test. The earlier handler is
  // put back straight after the load, before the first assertion, because a failing ASSERT returns
  // at once and would otherwise leave a pointer to a destroyed object registered.
  IfcDocumentCommands* before = IfcDocumentCommands::Get();
  IfcDocumentCommands::Register(&commands);
  PublishLoaded();
  IfcDocumentCommands::Register(before);

  EXPECT_EQ(commands.refreshes, 1);
  ASSERT_EQ(FindCameraOfShot(photo, *db), saved) << "no second camera";
  const CdnVect3<double> at = saved->GetTransform().GetTranslation();
  EXPECT_NEAR(at.x, 1, 1e-9);
  EXPECT_NEAR(at.y, 2, 1e-9);
  EXPECT_NEAR(at.z, 3, 1e-9);
  EXPECT_TRUE(saved->IsCalibrated());
  EXPECT_EQ(unmeasured->GetTextureResolution(), 0.0f) << "measured: no mesh, no texels";
  EXPECT_EQ(measured->GetTextureResolution(), 7.0f);
}

// A spherical panorama becomes a cubical shot (named like it, with its pose,
// validity and markers) shown by a cubic camera, previewed in the strip as a
// 512 x 256 spherical picture joined from its faces; the old shot goes. A
// panorama whose image cannot be read closes the project.
TEST_F(SceneWindow, PanoramasBecomeCubicalShotsOrCloseTheProject) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const CdnString path(QDir(dir.path()).filePath(QStringLiteral("pano.png")));
  CdnImageColor image(64, 32, 1);
  // The colour's members are initialised in the order blue, green, red: the preview check at the
  // end reads red 200, green 120 and blue 40 from this value. One flat colour makes the expected
  // result the same wherever a pixel is taken.
  image.Fill(CdnColor{40, 120, 200});
  ASSERT_TRUE(CdnPNGSaver().Save(&image, path));
  // The panorama is read through the image services; the kernel's refusal
  // of an unreadable one is a message box, answered here.
  static const CdnImagingServices services;
  // The installed services are a process-wide pointer. The object is static so that it outlives
  // the window's use of it, and the pointer is set back to null at the end so that later tests
  // start without it.
  CdnImageServices::Install(&services);
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
  });
  // A modal message box runs its own event loop inside the load, so code after the load cannot
  // answer it. The timer keeps ticking every 20 ms within that loop and accepts whichever box is
  // active; ticks without a box do nothing.
  answer.start(20);
  CdnThumbnailStore thumbnails(CdnString(dir.filePath(QStringLiteral("thumbs"))));
  struct Case {
    const char* name;
    bool readable;
  };
  for (const Case& c : {Case{"readable", true}, Case{"missing image", false}}) {
    auto* device = new CdnCameraDevice;
    const std::int32_t deviceId = db->AddCameraDevice(device, false);
    auto* shot = new CdnShot;
    shot->SetKind(ShotSpherical);
    shot->SetName(CdnString(u"Hall"));
    shot->SetImageFile(c.readable ? path : CdnString(dir.path() + QStringLiteral("/none.png")), ShotSpherical);
    shot->GetCamera().SetCameraDeviceId(deviceId);
    CdnCamParam pose;
    // This pose, the name, the valid flag and the marker below are what the replacement shot has
    // to take over. They are set on the panorama before the load, since the old shot is gone
    // afterwards.
    pose.position = CdnVect3<double>(1, 2, 3);
    shot->GetCamera().SetFrameParam(kFirstElementId, pose);
    shot->GetCamera().SetValid(true, kFirstElementId);
    const std::int32_t old = db->AddShot(shot, false);
    const CdnVect3<double> p(0, 0, -4);
    const std::int32_t locator = AddLocator(&p);
    // The marker ties the panorama to the locator through the shot's id. As the cubical shot has
    // another id, the marker has to be entered again under the new one, which is looked up below.
    db->AddMarker(CdnMarker(), CfcScene::kClientMarkerCategory, CfcScene::kClientMarkerSub, old, locator);
    PublishLoaded();
    if (!c.readable) {
      EXPECT_EQ(db->GetShot(old), nullptr) << c.name;
      // The old shot is gone in both cases, as a readable panorama is replaced too. The vanished
      // locator is what tells a closed project from a converted one. This case needs no Empty() of
      // its own for the same reason.
      EXPECT_EQ(db->GetLocator(locator), nullptr) << c.name << ": the project is closed";
      continue;
    }
    EXPECT_EQ(db->GetShot(old), nullptr) << "the panorama is replaced";
    CdnCubicShot* cubic = nullptr;
    // The faces of the panorama are shots of the project as well, so the search goes by class and
    // stops at the first cubical one rather than taking the first shot it meets.
    for (auto it = db->GetShotIterator(); !it.IsDone() && !cubic; it.Next())
      cubic = dynamic_cast<CdnCubicShot*>(it.Current());
    ASSERT_NE(cubic, nullptr);
    EXPECT_EQ(cubic->GetName(), CdnString(u"Hall"));
    EXPECT_TRUE(cubic->IsPlaced());
    CdnCamParam copied;
    ASSERT_TRUE(cubic->GetCamera().GetCamParam(copied, kFirstElementId));
    EXPECT_EQ(copied.position.z, 3.0);
    bool valid = false;
    EXPECT_TRUE(cubic->GetCamera().GetValid(valid, kFirstElementId) && valid);
    EXPECT_EQ(db->GetCameraDevice(deviceId)->GetCameraType(), 19);
    EXPECT_NE(db->GetMarkerDatabase().Get(CfcScene::kClientMarkerCategory, CfcScene::kClientMarkerSub, cubic->GetId(),
                                          locator),
              nullptr);
    // The cameras are counted rather than looked up, so that a second cubic camera on the same
    // shot would show as well as a missing one.
    int cameras = 0;
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* camera = dynamic_cast<CsgCubicCamera*>(it.Current()); camera && camera->GetShotId() == cubic->GetId())
        ++cameras;
    EXPECT_EQ(cameras, 1);
    auto* preview =
        dynamic_cast<CdnImageT<CdnColor>*>(window->GetView()->GetThumbnailsView()->GetShotThumbnailImage(cubic));
    ASSERT_NE(preview, nullptr) << "the strip's preview of the panorama";
    EXPECT_EQ(preview->GetWidth(), 512);
    EXPECT_EQ(preview->GetHeight(), 256);
    // The rows lie near one pole, at the horizon and near the other pole. In a 256-row spherical
    // picture row 20 is about 76 degrees above the horizon and row 235 about as far below, so
    // between them they read a cap face, a side face and the opposite cap face.
    for (const int y : {20, 128, 235}) {
      const CdnColor& c = reinterpret_cast<const CdnColor*>(preview->GetRow(y))[300];
      // The three channel differences together must stay below 8, which leaves room for rounding
      // in the conversion: (198, 121, 42) differs by 2 + 1 + 2 = 5 and passes, while a black gap
      // between faces differs by 360.
      EXPECT_EQ(std::abs(c.red - 200) + std::abs(c.green - 120) + std::abs(c.blue - 40) < 8, true)
          << "row " << y << ": " << int(c.red) << "," << int(c.green) << "," << int(c.blue);
    }
    // Leaves an empty project for the next case, so that its search for shots and locators cannot
    // meet what this case left behind.
    window->GetKernel()->Kernel().Empty();
  }
  CdnImageServices::Install(nullptr);
}

// A panorama project opened, saved twice and opened again keeps its
// panorama in the mosaic, with its marker, and each open and save leaves the
// project's folder as the first save did.
TEST_F(SceneWindow, APanoramaKeepsItsMosaicAndItsFolderOverSavesAndOpens) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = dir.filePath(QStringLiteral("hall.3dp"));
  const CdnString path(QDir(dir.path()).filePath(QStringLiteral("pano.png")));
  CdnImageColor image(64, 32, 1);
  image.Fill(CdnColor{40, 120, 200});
  ASSERT_TRUE(CdnPNGSaver().Save(&image, path));
  static const CdnImagingServices services;
  CdnImageServices::Install(&services);
  // No question or message is expected; one would fail the test.
  QStringList asked;
  // An unexpected box would block the load in its own event loop for good. Rejecting it lets the
  // test run on, and the collected text makes the final check fail with the question that was
  // asked.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&asked] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      asked << box->text();
      box->reject();
    }
  });
  answer.start(20);
  CfckKernel& kernel = window->GetKernel()->Kernel();
  auto* device = new CdnCameraDevice;
  device->SetImageSize(64, 32);
  const std::int32_t deviceId = db->AddCameraDevice(device, false);
  auto* shot = new CdnShot;
  shot->SetKind(ShotSpherical);
  shot->SetName(CdnString(u"Hall"));
  shot->SetImageFile(path, ShotSpherical);
  shot->GetCamera().SetCameraDeviceId(deviceId);
  shot->GetCamera().SetFrameParam(shot->GetFirstFrame(), CdnCamParam());
  const std::int32_t old = db->AddShot(shot, false);
  const CdnVect3<double> p(0, 0, -4);
  const std::int32_t locator = AddLocator(&p);
  db->AddMarker(CdnMarker(), CfcScene::kClientMarkerCategory, CfcScene::kClientMarkerSub, old, locator);
  auto* stitch = new CdnStitch;
  stitch->SetName(CdnString(u"Mosaic"));
  // The mosaic keeps a pointer to its shot beside the id, so replacing the shot must renew both;
  // check() compares them. The maps are filled before ComputeGroups(), which works from them, and
  // the link of the shot with itself is the mosaic's single link.
  stitch->shots[old] = shot;
  stitch->links[old][old] = true;
  stitch->ComputeGroups();
  db->AddStitch(stitch, false);
  CdnString why;
  // At this point the shot is still spherical, since no load has been announced. The file
  // therefore holds an unconverted panorama, and the conversion happens when it is opened below.
  ASSERT_TRUE(kernel.Main().SaveAs(CdnString(project), &why)) << why.ToQString().toStdString();
  // Every name in the project's folder, its side folder's included.
  const auto files = [&dir] {
    // Paths are taken relative to the folder and directories are included, so a left-over empty
    // side folder counts as a difference too.
    QStringList names;
    for (QDirIterator it(dir.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
      names << QDir(dir.path()).relativeFilePath(it.next());
    // QDirIterator promises no order, so the names are sorted before two listings are compared.
    names.sort();
    return names;
  };
  // The panorama in the mosaic: a cubical shot with the marker.
  const auto check = [this](const char* when) {
    // An ASSERT inside this lambda leaves the lambda and not the test, so the steps after a failed
    // check() still run. The label passed in tells the failures of the two openings apart.
    CdnStitch* mosaic = db->GetStitch(kFirstElementId);
    ASSERT_NE(mosaic, nullptr) << when;
    ASSERT_EQ(mosaic->shots.size(), 1u) << when;
    const std::int32_t id = mosaic->shots.begin()->first;
    CdnShot* member = db->GetShot(id);
    ASSERT_NE(member, nullptr) << when << ": the mosaic names a shot the project holds";
    EXPECT_NE(dynamic_cast<CdnCubicShot*>(member), nullptr) << when;
    // The same id is not enough: the mosaic's pointer must be the very object the database holds,
    // or it would still refer to the shot that was replaced.
    EXPECT_EQ(mosaic->shots.begin()->second, member) << when;
    EXPECT_NE(member->GetGroup(), 0) << when;
    int markers = 0;
    CdnMarkerIterator it;
    // Walks the locators marked in this one shot. Exactly one is expected, so a marker lost in the
    // conversion and a marker entered twice both fail.
    db->GetMarkerDatabase().IterateDimension4(it, CfcScene::kClientMarkerCategory, CfcScene::kClientMarkerSub, id, 0);
    for (; it.IsValid(); it.Next())
      ++markers;
    EXPECT_EQ(markers, 1) << when;
  };
  // The project in memory is dropped first, so that what check() sees can come from the file
  // alone.
  kernel.Empty();
  ASSERT_TRUE(kernel.Main().Load(CdnString(project)));
  check("opened");
  ASSERT_TRUE(kernel.Main().Save(nullptr));
  // The reference listing is taken after the first save of the converted project, not after
  // SaveAs(), because the conversion may add files of its own. From here on another save, or
  // another opening and save, must neither add nor leave behind a name.
  const QStringList saved = files();
  ASSERT_TRUE(kernel.Main().Save(nullptr));
  EXPECT_EQ(files(), saved) << "the second save";
  kernel.Empty();
  ASSERT_TRUE(kernel.Main().Load(CdnString(project)));
  check("opened again");
  ASSERT_TRUE(kernel.Main().Save(nullptr));
  EXPECT_EQ(files(), saved) << "opened again and saved";
  // Converting the panorama again on the second opening would raise these counts. One cubical shot
  // and its six faces make seven.
  int cubical = 0, shots = 0;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    ++shots;
    cubical += dynamic_cast<CdnCubicShot*>(it.Current()) ? 1 : 0;
  }
  EXPECT_EQ(cubical, 1);
  EXPECT_EQ(shots, 7) << "the panorama and its six faces";
  EXPECT_TRUE(asked.isEmpty()) << asked.join(u'|').toStdString();
  kernel.Empty();
  CdnImageServices::Install(nullptr);
}

// With neither locators nor shots to show, the load must keep quiet instead of publishing a
// notification with an empty id set, which subscribers would otherwise have to handle.
TEST_F(SceneWindow, AProjectWithoutLocatorsPublishesNothing) {
  AddedRecorder added;
  PublishLoaded();
  EXPECT_TRUE(added.sets.empty());
}

// Before the load the world space refers to locators by their element ids; the load exchanges
// these for the ids of the nodes that show them. A reference without a node becomes -1, while the
// axis codes are not ids and stay as they are.
TEST_F(SceneWindow, WorldSpaceReferencesBecomeNodeIds) {
  const CdnVect3<double> a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  const std::int32_t origin = AddLocator(&a), tip = AddLocator(&b), third = AddLocator(&c);
  // An id carries its kind in the top byte and its number in the low 24 bits. This one is well
  // formed as a locator's id but names none in the database, so it gets past a check of the kind
  // and fails in the lookup.
  const std::int32_t missing = (KindLocator << 24) | 0x7777;  // no such locator
  auto* space = new CsgWorldSpace;
  space->SetOrigin(origin);
  space->SetFirstAxis(tip, origin, third);
  space->SetSecondAxis(missing, origin, third);
  space->SetAxisCodes(1, 2);
  db->AddEntity(space, false);
  PublishLoaded();
  EXPECT_EQ(space->GetOrigin(), NodeOf(origin)->GetId());
  EXPECT_EQ(space->GetFirst().tip, NodeOf(tip)->GetId());
  EXPECT_EQ(space->GetFirst().third, NodeOf(third)->GetId());
  EXPECT_EQ(space->GetSecond().tip, -1);
  EXPECT_EQ(space->GetFirstAxisCode(), 1);
  // The origin and the first axis were resolved, yet the space is not valid while the second axis
  // has a tip of -1.
  EXPECT_FALSE(space->IsValid(db, nullptr));
}

// Here the world space is built after the load, so it holds node ids from the start. Moving a
// locator it does not refer to leaves it alone; moving its origin clears the origin, both axes and
// the scale pair, not just the reference that moved.
TEST_F(SceneWindow, MovingTheOriginLocatorResetsTheWorldSpace) {
  const CdnVect3<double> a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(5, 5, 5);
  const std::int32_t origin = AddLocator(&a), tip = AddLocator(&b), third = AddLocator(&c), other = AddLocator(&d);
  PublishLoaded();
  auto* space = new CsgWorldSpace;
  space->SetOrigin(NodeOf(origin)->GetId());
  space->SetFirstAxis(NodeOf(tip)->GetId(), NodeOf(origin)->GetId(), NodeOf(third)->GetId());
  space->SetScaleLocators(NodeOf(origin)->GetId(), NodeOf(tip)->GetId());
  db->AddEntity(space, false);
  // The space is made the current one of the scene graph before anything moves, so that it is the
  // one in use when the notification arrives.
  window->GetKernel()->Kernel().SceneGraph().SetCurrentWorldSpace(space);

  CsgUpdateLocatorNotifier moved;
  moved.GetIds().insert(NodeOf(other)->GetId());
  CdnPublisher::Publish(&moved);
  EXPECT_EQ(space->GetOrigin(), NodeOf(origin)->GetId());  // not a reference

  // Assigning replaces the id set, so the second notification names the origin alone and not the
  // unrelated locator of the first.
  moved.GetIds() = {NodeOf(origin)->GetId()};
  CdnPublisher::Publish(&moved);
  std::int32_t ends[2];
  EXPECT_EQ(space->GetOrigin(), -1);
  EXPECT_EQ(space->GetFirst().tip, -1);
  EXPECT_EQ(space->GetFirst().base, -1);
  EXPECT_EQ(space->GetSecond().third, -1);
  // With the pair reset the call returns false and still writes -1 to its outputs, so a caller has
  // to look at the result before using the ids.
  EXPECT_FALSE(space->GetScaleLocators(ends[0], ends[1]));
  EXPECT_EQ(ends[0], -1);
}

// Only the notice of a coming removal is published, and nothing is removed, which is why the same
// nodes can serve several cases. The flag it sets is what later makes a save write the automatic
// points' side file anew.
TEST_F(SceneWindow, RemovingAutomaticLocatorsMarksTheLocatorsStale) {
  const CdnVect3<double> p(0, 0, 0);
  const std::int32_t user1 = AddLocator(&p), user2 = AddLocator(&p);
  const std::int32_t auto1 = AddLocator(&p, CdnLocator::AutoMatched), auto2 = AddLocator(&p, CdnLocator::AutoMatched);
  PublishLoaded();
  struct Case {
    std::vector<std::int32_t> locators;
    bool stale;
  };
  // A user point before an automatic one in the same removal as well.
  const Case cases[] = {{{user1, user2}, false}, {{auto1, auto2}, true}, {{user1, auto2}, true}};
  for (const Case& c : cases) {
    // Cleared for each case, since a flag left set by the automatic pair would let the mixed case
    // pass without being tested.
    db->SetLocatorsChanged(false);
    CsgBeforeRemoveEntityNotifier removing;
    for (std::int32_t id : c.locators)
      removing.GetIds().insert(NodeOf(id)->GetId());
    CdnPublisher::Publish(&removing);
    EXPECT_EQ(db->IsLocatorsChanged(), c.stale);
  }
}

// Points deleted together, a user point among the automatic ones, are gone
// from the project saved and opened again: the automatic points' side file
// is written anew, not copied from the one the project was opened with.
TEST_F(SceneWindow, DeletedAutomaticPointsStayDeletedAfterASave) {
  QTemporaryDir dir;
  const QString project = dir.filePath(QStringLiteral("house.3dp"));
  CfckKernel& kernel = window->GetKernel()->Kernel();
  const CdnVect3<double> p(1, 2, 3), q(4, 5, 6);
  AddLocator(&p);
  AddLocator(&q, CdnLocator::AutoMatched);
  AddLocator(&q, CdnLocator::AutoMatched);
  // This reference names loc.tmp as the project's side file. It is added before SaveAs(), so that
  // the automatic points are written there and not with the user's point in the project itself.
  auto* side = new CdnXreference(3);
  side->SetUrl(CdnString(u"loc.tmp"));
  side->SetRefProject(side->GetUrl());
  db->AddXreference(side, false);
  ASSERT_TRUE(kernel.Main().SaveAs(CdnString(project), nullptr));
  const auto automaticPoints = [this] {
    int automatic = 0;
    for (auto it = db->GetLocatorIterator(); !it.IsDone(); it.Next())
      automatic += it.Current()->origin == CdnLocator::AutoMatched ? 1 : 0;
    return automatic;
  };

  // The project has to be opened from disk before the points are deleted: that gives it an
  // existing side file, which an unchanged project may copy on saving. Without this step the stale
  // copy could not occur.
  kernel.Empty();
  ASSERT_TRUE(kernel.Main().Load(CdnString(project)));
  ASSERT_EQ(automaticPoints(), 2);
  std::vector<CsgLocator*> nodes;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* node = dynamic_cast<CsgLocator*>(it.Current())) nodes.push_back(node);
  ASSERT_EQ(nodes.size(), 3u);
  // The removal's first node (the lowest id) is the user point.
  std::sort(nodes.begin(), nodes.end(), [](CsgLocator* a, CsgLocator* b) { return a->GetId() < b->GetId(); });
  // Node ids are not promised by the test's own code, so the order the case depends on is
  // asserted: a check that looks at the first removed node alone would find a user point and miss
  // the automatic one.
  ASSERT_FALSE(nodes.front()->IsAutoMatched());
  // One user point and one of the two automatic points go together, so of three points a single
  // automatic one must remain, both now and after the save and reload.
  kernel.Locator().DeleteLocators({nodes[0], nodes[1]});
  ASSERT_EQ(automaticPoints(), 1);
  ASSERT_TRUE(kernel.Main().Save(nullptr));

  kernel.Empty();
  ASSERT_TRUE(kernel.Main().Load(CdnString(project)));
  EXPECT_EQ(automaticPoints(), 1) << "a deleted automatic point came back";
  int points = 0;
  for (auto it = db->GetLocatorIterator(); !it.IsDone(); it.Next())
    ++points;
  EXPECT_EQ(points, 1) << "a deleted point came back";
}

// An automatic point placed anew, by the point tools (an update of the
// point) or by a calibration, keeps its new place in the project saved and
// opened again: the side file of the automatic points is written anew.
TEST_F(SceneWindow, AnAutomaticPointPlacedAnewKeepsItsPlaceAfterASave) {
  // Both ways are run from the same start: the loop builds, saves and reopens a fresh project each
  // time, then moves its automatic point from (4, 5, 6) to (7, 8, 9).
  CfckKernel& kernel = window->GetKernel()->Kernel();
  for (const bool calibration : {false, true}) {
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("house.3dp"));
    kernel.Empty();
    const CdnVect3<double> p(1, 2, 3), q(4, 5, 6);
    AddLocator(&p);
    AddLocator(&q, CdnLocator::AutoMatched);
    auto* side = new CdnXreference(3);
    side->SetUrl(CdnString(u"loc.tmp"));
    side->SetRefProject(side->GetUrl());
    db->AddXreference(side, false);
    ASSERT_TRUE(kernel.Main().SaveAs(CdnString(project), nullptr));
    kernel.Empty();
    ASSERT_TRUE(kernel.Main().Load(CdnString(project)));
    CsgLocator* automatic = nullptr;
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* node = dynamic_cast<CsgLocator*>(it.Current()); node && node->IsAutoMatched()) automatic = node;
    ASSERT_NE(automatic, nullptr);
    // The position is written straight into the locator, which announces nothing. The notification
    // published next is therefore what has to mark the side file as out of date.
    automatic->GetLocator()->SetPosition(CdnVect3<double>(7, 8, 9));
    if (calibration) {
      // A calibration names no points, unlike the update below with its id set, so it has to count
      // as a possible move of the automatic points in general.
      CsgCalibrationNotifier calibrated;
      CdnPublisher::Publish(&calibrated);
    } else {
      CsgUpdateLocatorNotifier moved;
      moved.GetIds().insert(automatic->GetId());
      CdnPublisher::Publish(&moved);
    }
    db->NotifyChanged(true);
    ASSERT_TRUE(kernel.Main().Save(nullptr));

    kernel.Empty();
    ASSERT_TRUE(kernel.Main().Load(CdnString(project)));
    int found = 0;
    for (auto it = db->GetLocatorIterator(); !it.IsDone(); it.Next()) {
      // The user's point is saved by another route and keeps (1, 2, 3), so it is passed over; the
      // count afterwards makes sure that the loop did compare one automatic point.
      if (it.Current()->origin != CdnLocator::AutoMatched) continue;
      ++found;
      EXPECT_EQ(it.Current()->position, CdnVect3<double>(7, 8, 9)) << (calibration ? "calibrated" : "moved");
    }
    EXPECT_EQ(found, 1);
  }
}

// The matches of an automatic point added, moved or deleted through the
// point tools are in the project saved twice and opened again, and so is
// the point itself.
TEST_F(SceneWindow, AnAutomaticPointsMatchesChangedKeepTheirChangeAfterASave) {
  CfckKernel& kernel = window->GetKernel()->Kernel();
  enum Change { Add, Move, Delete };
  for (const Change change : {Add, Move, Delete}) {
    SCOPED_TRACE(change == Add ? "added" : change == Move ? "moved" : "deleted");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString project = dir.filePath(QStringLiteral("house.3dp"));
    kernel.Empty();
    // The ids are kept for use after the reload. The lookups at the end depend on shots having the
    // same ids in the reopened project.
    std::int32_t shots[2];
    for (int i = 0; i < 2; ++i) {
      const CdnString path(dir.filePath(QStringLiteral("p%1.png").arg(i)));
      CdnImageColor image(8, 6, 1);
      ASSERT_TRUE(CdnPNGSaver().Save(&image, path));
      auto* shot = new CdnShot;
      shot->SetKind(ShotPlane);
      shot->SetImageFile(path, ShotPlane);
      shot->SetImageSize(8, 6);
      shot->GetCamera().SetFrameParam(shot->GetFirstFrame(), CdnCamParam());
      shots[i] = db->AddShot(shot, false);
    }
    const CdnVect3<double> q(4, 5, 6);
    const std::int32_t automatic = AddLocator(&q, CdnLocator::AutoMatched);
    CdnMarker first;
    first.x = 1, first.y = 2;
    db->AddMarker(first, CfcScene::kClientMarkerCategory, CfcScene::kClientMarkerSub, shots[0], automatic);
    // Moving or deleting needs a match in the second photo that is already in the saved side file;
    // adding needs that photo to have none. The match in the first photo is there in all three
    // cases and must come through unchanged.
    if (change != Add)
      db->AddMarker(first, CfcScene::kClientMarkerCategory, CfcScene::kClientMarkerSub, shots[1], automatic);
    auto* side = new CdnXreference(3);
    side->SetUrl(CdnString(u"loc.tmp"));
    side->SetRefProject(side->GetUrl());
    db->AddXreference(side, false);
    ASSERT_TRUE(kernel.Main().SaveAs(CdnString(project), nullptr));
    kernel.Empty();
    ASSERT_TRUE(kernel.Main().Load(CdnString(project)));
    CsgLocator* node = nullptr;
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* n = dynamic_cast<CsgLocator*>(it.Current()); n && n->IsAutoMatched()) node = n;
    ASSERT_NE(node, nullptr);
    // A freshly opened project counts as unchanged. If the flag were already set here, the side
    // file would be rewritten anyway and the change below would not be put to the test.
    ASSERT_FALSE(db->IsLocatorsChanged());
    CdnMarker second;
    second.x = 5, second.y = 4;
    // The marker goes from (1, 2) to (5, 4) when moved, and is new at (5, 4) when added. These
    // calls go through the kernel's point tools and take the node's id or pointer, not the
    // locator's.
    if (change == Add) kernel.Locator().AddMarker(second, shots[1], node->GetId());
    if (change == Move) kernel.Locator().MoveMarker(second, shots[1], node->GetId());
    if (change == Delete) kernel.Locator().DeleteMarkers({node}, shots[1]);
    db->NotifyChanged(true);
    ASSERT_TRUE(kernel.Main().Save(nullptr));
    // The second save starts from a project that has just been saved, so it may take the side file
    // over instead of writing it. That file must then be the one with the change, not the one the
    // project was opened with.
    ASSERT_TRUE(kernel.Main().Save(nullptr));

    kernel.Empty();
    ASSERT_TRUE(kernel.Main().Load(CdnString(project)));
    std::map<std::int32_t, CdnMarker> found;
    // Markers are looked up by the id of the reopened locator and not by the id from before the
    // save. The map ends up with one entry for each photo in which the point is still marked.
    for (auto it = db->GetLocatorIterator(); !it.IsDone(); it.Next()) {
      if (it.Current()->origin != CdnLocator::AutoMatched) continue;
      for (const std::int32_t shot : shots)
        if (const CdnMarker* m = db->GetMarkerDatabase().Get(CfcScene::kClientMarkerCategory,
                                                             CfcScene::kClientMarkerSub, shot, it.Current()->GetId()))
          found[shot] = *m;
    }
    ASSERT_EQ(found.count(shots[0]), 1u);
    // The point must survive with its position even when one of its matches was deleted, and it
    // must not appear twice.
    int points = 0;
    for (auto it = db->GetLocatorIterator(); !it.IsDone(); it.Next())
      if (it.Current()->origin == CdnLocator::AutoMatched) {
        ++points;
        EXPECT_EQ(it.Current()->position, q);
      }
    EXPECT_EQ(points, 1);
    if (change == Delete) {
      EXPECT_EQ(found.count(shots[1]), 0u);
    } else {
      ASSERT_EQ(found.count(shots[1]), 1u);
      // As precise as the document writes it.
      EXPECT_NEAR(found[shots[1]].x, 5.0, 1e-5);
      EXPECT_NEAR(found[shots[1]].y, 4.0, 1e-5);
    }
  }
}

// A loaded project's shot neighbours: the photos sharing the most located
// user points come first.
TEST_F(SceneWindow, LoadingBuildsTheShotNeighbourTables) {
  const std::int32_t a = AddShot(0, 0), b = AddShot(0, 0), c = AddShot(0, 0), d = AddShot(0, 0);
  const CdnVect3<double> p(1, 2, 3);
  // The markers below put the first two points in photos a and b and the third in a and c. So a
  // shares two points with b and one with c, while d has no marker at all.
  const std::int32_t shared[] = {AddLocator(&p), AddLocator(&p), AddLocator(&p)};
  for (std::int32_t id : shared)
    db->GetLocator(id)->type = 1;
  CdnMarker seen;
  seen.SetPosition2D(10, 20);
  for (std::int32_t id : {shared[0], shared[1]})
    for (std::int32_t shot : {a, b})
      db->AddMarker(seen, 4, 0, shot, id);
  db->AddMarker(seen, 4, 0, a, shared[2]);
  db->AddMarker(seen, 4, 0, c, shared[2]);
  // The tables are shared by the whole process, so rows of an earlier test are cleared before the
  // load, and this test's rows are cleared at its end.
  ClearShotNeighbourTables();
  PublishLoaded();
  // The tables are keyed by the number in the low 24 bits of a shot's id, without the kind in the
  // top byte. An id ending in 000005 has the key 5.
  const auto key = [](std::int32_t id) { return id & 0x00ffffff; };
  const ShotNeighbourList neighbours = CdnAutoMatcher::GetNeighbours(key(a));
  ASSERT_EQ(neighbours.size(), 2u) << "a photo without user points is nobody's neighbour";
  EXPECT_EQ(neighbours[0], (std::pair<double, std::int32_t>(2.0, key(b))));
  EXPECT_EQ(neighbours[1], (std::pair<double, std::int32_t>(1.0, key(c))));
  // Photo c has a point in common with a and none with b, yet it lists two neighbours: a photo
  // with user points is listed even where nothing is shared, and the count just ranks it lower.
  // Photo d, without any, is left out and has an empty list.
  EXPECT_EQ(CdnAutoMatcher::GetNeighbours(key(c)).size(), 2u);
  EXPECT_TRUE(CdnAutoMatcher::GetNeighbours(key(d)).empty());
  ClearShotNeighbourTables();
}

// A file texture about to be removed lets go of the GL texture it was drawn
// with in the 3D view.
TEST_F(SceneWindow, RemovingAFileTextureReleasesItsGLTexture) {
  window->showNormal();
  // The texture needs the view's GL context, which is there once the window has really been shown,
  // so the test stops here if that does not happen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  Cfc3DView* view = window->GetView();
  static const CdnImagingServices services;
  CdnImageServices::Install(&services);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("texture.png"));
  CdnImageT<CdnColor> image(8, 8, 1);
  ASSERT_TRUE(CdnPNGSaver().Save(&image, CdnString(file)));
  auto* texture = new CsgFileTexture;
  texture->SetFileName(CdnString(file));
  const std::int32_t id = db->AddEntity(texture, false);
  view->makeCurrent();
  // Binding with the context current is what loads the picture and creates the GL texture, so the
  // name read next is one that the view owns.
  texture->Bind(view->GetDrawContext(), GL_CLAMP, GL_LINEAR);
  const std::uint32_t name = texture->GetGLTexture();
  ASSERT_NE(name, 0u);
  ASSERT_TRUE(view->IsTexture(name));
  // The context is released on purpose: the removal below may come at a moment when no context is
  // current, and has to reach the view's texture all the same.
  view->doneCurrent();
  // Called with false, the removal takes the texture out of the scene but leaves the object alive.
  // That allows its name to be read afterwards, and it makes the test responsible for deleting it.
  window->GetKernel()->Kernel().SceneGraph().RemoveObject(id, false);
  EXPECT_EQ(texture->GetGLTexture(), 0u);
  EXPECT_EQ(CdnQglPort::GetRegistry().count(name), 0u) << "the view's texture is released";
  delete texture;
  CdnImageServices::Install(nullptr);
}

// A project whose texture and side file of automatic points were moved asks
// for each when it opens ("Looking for file ..."), and uses the files chosen.
TEST_F(SceneWindow, OpeningAProjectAsksForItsMovedTextureAndSideFile) {
  static const CdnImagingServices services;
  CdnImageServices::Install(&services);
  QTemporaryDir dir;
  const QString project = dir.filePath(QStringLiteral("house.3dp"));
  CsgKernel& sceneGraph = window->GetKernel()->Kernel().SceneGraph();
  {
    CdnImageT<CdnColor> image(4, 2, 1);
    image.Fill(CdnColor{0, 0, 99});
    const QString source = dir.filePath(QStringLiteral("wall.png"));
    ASSERT_TRUE(CdnPNGSaver().Save(&image, CdnString(source)));
    auto* texture = new CsgFileTexture;
    texture->SetFileName(CdnString(source));
    sceneGraph.AddObject(texture, false, false);
    auto* material = new CsgTexturableColorMaterial;
    material->SetName(CdnString(u"wall"));
    material->SetTexture(texture);
    sceneGraph.AddMaterial(material);
  }
  const CdnVect3<double> p(1, 2, 3);
  db->GetLocator(AddLocator(&p, CdnLocator::AutoMatched))->type = 1;
  auto* side = new CdnXreference(3);
  side->SetUrl(CdnString(u"loc.tmp"));
  side->SetRefProject(side->GetUrl());
  db->AddXreference(side, false);
  ASSERT_TRUE(window->GetKernel()->Main().SaveAs(CdnString(project), nullptr));
  // Saving put a copy of the picture into the project's texture folder. The original is deleted so
  // that the project cannot find it by its old path when the copy has been moved away.
  ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("wall.png"))));
  // The side file and the texture go to folders of their own (in the order
  // the project reads them).
  QStringList named;
  for (const QString& file : {QStringLiteral("house_TX/wall.png"), QStringLiteral("house/loc.tmp")}) {
    // The folder's name is kept behind a prefix: house_TX/wall.png ends up as
    // moved-house_TX/wall.png. The file names stay the same, as the dialog titles are built from
    // them.
    const QString moved = dir.filePath(QStringLiteral("moved-") + QFileInfo(file).path());
    QDir().mkpath(moved);
    named << moved + QLatin1Char('/') + QFileInfo(file).fileName();
    ASSERT_TRUE(QFile::rename(dir.filePath(file), named.back())) << file.toStdString();
  }
  window->GetKernel()->Kernel().Empty();

  QStringList titles;
  std::vector<std::shared_ptr<FileDialogAnswer>> answers;
  // The watcher for the second dialog is set up from the answer to the first, through a zero
  // timer, so it starts after the current handler has returned and cannot catch the dialog that is
  // just closing. The captured locals must live until Load() returns, which runs both dialogs.
  std::function<void(int)> answerNext = [&](int i) {
    answers.push_back(AnswerFileDialog(named[i], [&, i](QFileDialog* dialog) {
      titles << dialog->windowTitle();
      if (i + 1 < named.size()) QTimer::singleShot(0, [&, i] { answerNext(i + 1); });
    }));
  };
  answerNext(0);
  ASSERT_TRUE(window->GetKernel()->Main().Load(CdnString(project)));
  QStringList expected;
  for (const QString& file : named)
    expected << QStringLiteral("Looking for file ") + QFileInfo(file).fileName();
  EXPECT_EQ(titles, expected);
  // Each helper records what went wrong while answering; an empty text means that the dialog came
  // up and took the file.
  for (const auto& answer : answers)
    EXPECT_EQ(answer->problem, "");
  CsgFileTexture* loaded = nullptr;
  for (auto it = db->GetEntityIterator(); !it.IsDone() && !loaded; it.Next())
    loaded = dynamic_cast<CsgFileTexture*>(it.Current());
  // Checked before use because the load goes on even when a texture is not found, and the file
  // name is read from this object next.
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetFileName().ToQString(), named[0]) << "the texture reads the file chosen";
  int automatic = 0;
  for (auto it = db->GetLocatorIterator(); !it.IsDone(); it.Next())
    automatic += it.Current()->origin == CdnLocator::AutoMatched ? 1 : 0;
  EXPECT_EQ(automatic, 1) << "the automatic point is read from the side file chosen";
  CdnImageServices::Install(nullptr);
}

// The texture files a project wrote into the working folder go with it: at
// a new empty project and when the application closes.
TEST_F(SceneWindow, TextureFilesLeaveTheWorkingFolderWithTheProject) {
  CfckKernel& kernel = window->GetKernel()->Kernel();
  CdnPreferences* preferences = window->GetEditorContext().Preferences();
  ASSERT_NE(preferences, nullptr);
  QTemporaryDir working;
  preferences->SetWorkingDir(CdnString(working.path()));
  // Closing comes second because it destroys the window, and with it the kernel and preferences
  // that these references point to. Nothing after that step may touch them.
  for (const bool closing : {false, true}) {
    // The texture starts from an image in memory and has no file. SaveTextureImage() writes one
    // and gives the texture its name.
    auto* texture = new CsgFileTexture(new CdnImageT<CdnColor>(4, 4, 1));
    kernel.SceneGraph().AddObject(texture, false, false);
    auto* material = new CsgTexturableColorMaterial;
    material->SetName(CdnString(closing ? u"roof" : u"wall"));
    material->SetTexture(texture);
    kernel.SceneGraph().AddMaterial(material);
    ASSERT_TRUE(kernel.Texture().SaveTextureImage(material));
    // The path is copied out here, since the texture itself goes with the project before the file
    // is checked again.
    const QString file = texture->GetFileName().ToQString();
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    // Makes sure that the file landed in the folder set above. One written elsewhere would make
    // its later absence say nothing about clearing the working folder.
    ASSERT_EQ(QFileInfo(file).absolutePath(), QFileInfo(working.path()).absoluteFilePath());
    if (closing)
      window.reset();  // the program's end closes the window
    else
      window->GetKernel()->App().Empty();
    EXPECT_FALSE(QFileInfo::exists(file)) << (closing ? "closed" : "new empty project");
  }
}

// The working folder changed during the run: the thumbnails the run wrote
// where it started are removed at its end (clearing the temporary files),
// a picture of the user's there and the new folder's files stay.
TEST_F(SceneWindow, TheThumbnailsOfTheStartFolderGoAtTheEndAfterAWorkingFolderChange) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString start = root.filePath(QStringLiteral("start")), chosen = root.filePath(QStringLiteral("chosen"));
  ASSERT_TRUE(CfcWorkingFolder::Prepare(start)) << "made by the program, with its marker";
  ASSERT_TRUE(QDir().mkpath(chosen + QStringLiteral("/thumbnails")));
  CdnThumbnailStore* store = window->GetThumbnailStore();
  ASSERT_NE(store, nullptr);
  // The store is pointed at the starting folder as it would be at the beginning of a run. The
  // preference changed further down moves the working folder but must not make the run forget this
  // place.
  store->SetFolder(CdnString(start + QStringLiteral("/thumbnails")));
  ASSERT_TRUE(QDir().mkpath(start + QStringLiteral("/thumbnails")));
  const CdnImageT<CdnColor> picture(4, 4, 1);
  const QString written = start + QStringLiteral("/thumbnails/shot_01_02_2026_10_20_30_1234.png");
  ASSERT_TRUE(CdnThumbnailStore::WriteFile(picture, CdnString(written)));
  // These three must survive: a picture beside the run's thumbnail in the old folder, and two
  // files in the new one, including one in a folder also called thumbnails. Neither the place nor
  // the .png ending is reason enough to delete a file.
  const QStringList kept{start + QStringLiteral("/thumbnails/mine.png"), chosen + QStringLiteral("/notes.txt"),
                         chosen + QStringLiteral("/thumbnails/mine.png")};
  for (const QString& file : kept) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("user");
  }
  CdnPreferences* preferences = window->GetEditorContext().Preferences();
  ASSERT_NE(preferences, nullptr);
  // The change comes after the thumbnail has been written, so at closing time the folder to clear
  // is no longer the current one.
  preferences->SetWorkingDir(CdnString(chosen));
  window->SetClearTempOnExit(true);
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(QFileInfo::exists(written)) << "the run's thumbnail";
  for (const QString& file : kept)
    EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
}

TEST_F(SceneWindow, ManipulatorLineWidthFollowsThePreference) {
  CdnPreferences* preferences = window->GetEditorContext().Preferences();
  ASSERT_NE(preferences, nullptr);
  CsgManipulatorMaterial* material = nullptr;
  for (auto it = db->GetMaterialIterator(); !it.IsDone() && !material; it.Next())
    material = dynamic_cast<CsgManipulatorMaterial*>(it.Current());
  ASSERT_NE(material, nullptr);
  struct Case {
    std::int32_t size;
    float width;
  };
  // Size 0 gives a width of 1.7, and both 1 and 3 give 3.4, so what counts is whether the size is
  // zero and not how large it is. The last case goes back to 0 to show that the width can shrink
  // again.
  for (const Case& c : {Case{0, 1.7f}, Case{1, 3.4f}, Case{3, 3.4f}, Case{0, 1.7f}}) {
    preferences->SetManipLineSize(c.size);
    CdnSgPrefsChangeNotifier changed;
    changed.GetCodes() = {32};
    CdnPublisher::Publish(&changed);
    EXPECT_EQ(material->GetLineWidth(), c.width) << c.size;
  }
}

// A changed distance unit refreshes the widgets that show the reference
// distance and the unit's name; another preference leaves them.
TEST_F(SceneWindow, ADistanceUnitChangeRefreshesTheReferenceDistanceAndUnitName) {
  // Both widgets are counters registered for one item each, so a refresh of the distance and a
  // refresh of the unit's name can be told apart.
  struct Counting : CdnWidget {
    void SetEnabled(bool) override {}
    void SetVisible(bool) override {}
    void Refresh() override { ++refreshes; }
    int refreshes = 0;
  } distance, unitName;
  CdnDataServer& server = window->GetKernel()->Kernel().Server();
  CdnWidgetServer own;
  CdnWidgetServer* widgets = server.GetWidgetServer();
  // The data server may come without a widget server. In that case a local one is attached to it,
  // and the rest of the test runs the same way with either.
  if (!widgets) {
    own.SetDataServer(&server);
    widgets = &own;
  }
  widgets->RegisterWidget(&distance, 0, CsgKernel::kReferenceDistanceItem);
  widgets->RegisterWidget(&unitName, 0, kPrefDistanceUnitNameItem);
  const auto publish = [](std::int32_t code) {
    CdnSgPrefsChangeNotifier changed;
    changed.GetCodes() = {code};
    CdnPublisher::Publish(&changed);
  };
  // The unrelated code is sent first, while both counters are still zero, so a refresh caused by
  // any preference at all would be caught here.
  publish(48);
  EXPECT_EQ(distance.refreshes, 0);
  EXPECT_EQ(unitName.refreshes, 0);
  publish(47);
  // More than one refresh is accepted, as the test asks that the widgets be brought up to date and
  // not how often.
  EXPECT_GT(distance.refreshes, 0);
  EXPECT_GT(unitName.refreshes, 0);
  // The widgets are locals of this test while the widget server may be the window's. They must be
  // unregistered before they go out of scope, or the server would keep pointers to them.
  widgets->UnregisterWidget(&distance);
  widgets->UnregisterWidget(&unitName);
}

// The counter is compared exactly: no refresh for the locator, then one for the shot. The locator
// is renamed first, so that a refresh it caused could not hide behind the shot's.
TEST_F(SceneWindow, RenamingAShotRefreshesTheViewsRenamingALocatorDoesNot) {
  const std::int32_t shot = AddShot(0, 0);
  const CdnVect3<double> p(0, 0, 0);
  const std::int32_t locator = AddLocator(&p);
  const int before = Scene().GetViewRefreshCount();
  CdnElementRenamedNotifier locatorRenamed(locator);
  CdnPublisher::Publish(&locatorRenamed);
  EXPECT_EQ(Scene().GetViewRefreshCount(), before);
  CdnElementRenamedNotifier shotRenamed(shot);
  CdnPublisher::Publish(&shotRenamed);
  EXPECT_EQ(Scene().GetViewRefreshCount(), before + 1);
}

TEST(ViewFraming, FaceAlignmentUpAvoidsDirectionsAlongTheNormal) {
  using V = CdnVect3<double>;
  struct Case {
    V normal, preferred, up;
  };
  // The factor makes (0, r, r) a unit vector. In the last case its part along the normal (0, 0, 1)
  // is taken away, leaving (0, r, 0), and scaling that to length one gives (0, 1, 0).
  const double r = std::sqrt(0.5);
  const Case cases[] = {
      {{0, 0, 1}, {0, 0, 1}, {1, 0, 0}},  // along the up axis: x
      {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}},  // along up and x: z
      {{0, 1, 0}, {0, 0, 1}, {0, 0, 1}},  // already perpendicular
      {{0, 0, 1}, {0, r, r}, {0, 1, 0}},  // made perpendicular
  };
  for (const Case& c : cases) {
    const V up = Cfc3DView::FaceAlignmentUp(c.normal, c.preferred);
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR(up[a], c.up[a], 1e-12) << c.normal << " axis " << a;
  }
}

class ViewOnShot : public SceneWindow {
protected:
  // A calibrated camera of a shot of the kind, bound and entered.
  void BindShot(std::int32_t kind) {
    // AddShot() makes an ordinary photo, and the kind is then overwritten with the one asked for.
    // This comes before the view binds the camera, because the framing depends on the kind.
    const std::int32_t id = AddShot(0, 0);
    db->GetShot(id)->SetKind(kind);
    // The window of 1 by 0.75 and the size of 800 by 600 have the same 4:3 ratio, so the photo is
    // not distorted and the expected windows can be worked out from these edges.
    shotCamera.BindImage(CdnString(), -0.5, 0.5, -0.375, 0.375, 800, 600, id);
    shotCamera.SetCalibrated(true);
    view = window->GetView();
    // The view works with a pointer to the fixture's own camera, which is not in the database.
    // TearDown() therefore has to unbind it before either of them goes.
    view->BindShotCamera(&shotCamera);
    view->EnterShot();
  }
  // In the array w[0] and w[1] are the horizontal edges, w[2] and w[3] the bottom and the top, and
  // w[4] the near distance at which these are measured.
  void Window(double w[6]) const { view->GetCamera()->GetProjectionWindow(w[0], w[1], w[2], w[3], w[4], w[5]); }
  // The whole photo fitted into the view's part above the thumbnail strip,
  // the window run on under the strip.
  void WholePhoto(double w[6]) const {
    // The fit is made on a copy, so asking for the expected window leaves the view as it is. The
    // order matters: the ratio of the part above the strip must be set before the fit, and the
    // window is extended under the strip last.
    CsgCamera fitted(*view->GetCamera());
    fitted.SetAspectRatio(view->GetVisibleAspectRatio());
    CsgShotCamEditor(&fitted).FitImage();
    view->RunWindowUnderStrip(fitted);
    fitted.GetProjectionWindow(w[0], w[1], w[2], w[3], w[4], w[5]);
  }
  // The bottom of the window's part above the strip.
  double VisibleBottom(const double w[6]) const { return w[3] - (w[3] - w[2]) * (1.0 - view->GetWindowInset()); }
  void TearDown() override {
    // A test that was skipped or did not call BindShot() has no view here. Unbinding comes before
    // the base teardown, as the view belongs to the window and must not be used once that has
    // gone.
    if (view) view->BindShotCamera(nullptr);
    SceneWindow::TearDown();
  }

  CsgCamera shotCamera;
  Cfc3DView* view = nullptr;
};

TEST_F(ViewOnShot, ResetShotZoomGivesNinetyDegreesOffOrdinaryPhotos) {
  BindShot(ShotPlain);  // not an ordinary photo (kind 1)
  view->ResetShotZoom();
  double w[6];
  Window(w);
  // The inset is the share of the window's height that lies under the strip, and VisibleBottom()
  // cuts it off: a window from -1 to 1 with an inset of 0.25 has its visible bottom at 1 - 2 *
  // 0.75 = -0.5.
  EXPECT_GT(view->GetWindowInset(), 0.0) << "the window runs on under the strip";
  // Half the visible height over the near distance is the tangent of half the angle of view. When
  // the two are equal it is 1, so the half angle is 45 degrees and the whole is 90.
  EXPECT_NEAR((w[3] - VisibleBottom(w)) / 2, w[4], 1e-12) << "half-height above the strip equals the near distance";
  EXPECT_NEAR(VisibleBottom(w) + w[3], 0.0, 1e-12);
}

TEST_F(ViewOnShot, WholePhotoFramingIgnoresTheBox) {
  BindShot(ShotPlane);
  double expected[6];
  WholePhoto(expected);
  CdnBox3D a, b;
  // The two boxes differ widely in size, shape and distance, so a framing that took the box into
  // account could not give the same window for both.
  a.Set({0, 0, -5}, 1, 1, 1);
  b.Set({30, 2, -100}, 50, 3, 7);
  for (const CdnBox3D& box : {a, b}) {
    view->FrameBox(box, true);
    double w[6];
    Window(w);
    for (int i = 0; i < 6; ++i)
      EXPECT_NEAR(w[i], expected[i], 1e-12) << i;
  }
  // Ordinary photo: ResetShotZoom shows the whole photo too.
  view->ResetShotZoom();
  double w[6];
  Window(w);
  EXPECT_NEAR(w[3], expected[3], 1e-12);
}

TEST_F(ViewOnShot, LookAtPointTurnsInPlace) {
  BindShot(ShotPlane);
  for (const CdnVect3<double>& target :
       {CdnVect3<double>(10, 0, 0), CdnVect3<double>(0, 5, -5), CdnVect3<double>(-3, -4, 12)}) {
    view->LookAtPoint(target.x, target.y, target.z);
    const CsgCamera* camera = view->GetCamera();
    // The view must turn without travelling: the eye stays at the origin, where the shot's camera
    // stands, and the forward axis (-z in the camera's frame) points at the target. The last
    // target has a positive z and so lies behind the starting direction.
    const CdnVect3<double> eye = camera->PointToWorld({0, 0, 0});
    const CdnVect3<double> forward = camera->DirectionToWorld({0, 0, -1});
    const CdnVect3<double> toTarget = (target - eye) / (target - eye).Length();
    EXPECT_NEAR(eye.Length(), 0.0, 1e-9);
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR(forward[a] / forward.Length(), toTarget[a], 1e-9) << target;
  }
}

// Locking a view onto its photo from elsewhere shows the photo whole; a
// view already on it (back from an orbit) keeps its zoom.
TEST_F(ViewOnShot, EnteringThePhotoShowsItWholeAndAViewOnItKeepsItsZoom) {
  BindShot(ShotPlane);
  double whole[6], zoomed[6], w[6];
  WholePhoto(whole);
  Window(w);
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(w[i], whole[i], 1e-15) << "bound and entered, " << i;
  // Halving the four edges zooms in by a factor of two. Entering again must then leave the window
  // exactly as it is, which is why the comparison below allows no tolerance.
  CsgShotCamEditor(view->GetCamera()).SetWindow(whole[0] / 2, whole[1] / 2, whole[2] / 2, whole[3] / 2);
  Window(zoomed);
  view->EnterShot();
  Window(w);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(w[i], zoomed[i]) << "on the photo already, " << i;
  // Leaving the shot first is what makes the next entry one from elsewhere, so this time the zoom
  // is not kept and the whole photo comes back.
  view->LeaveShot();
  // A free window well inside the photo.
  CsgFreeCamEditor(view->GetCamera()).SetFieldOfView(0.005);
  view->EnterShot();
  Window(w);
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(w[i], whole[i], 1e-15) << "from a free view, " << i;
}

// Photo Lock during a flight of the view (the command ends the flight, then
// enters the photo) leaves the view on its photo: the flight's ticks end
// with it.
TEST_F(ViewOnShot, EnteringThePhotoDuringAFlightEndsItsTicks) {
  BindShot(ShotPlane);
  view->LeaveShot();
  CsgCamera elsewhere(*view->GetCamera());
  elsewhere.GetTransform().SetTranslation({0.0, 0.0, 40.0});
  // The transition is one shared object, so the test stops it itself before entering the photo, in
  // the order in which the command does it.
  CfcViewTransition& flight = CfcViewTransition::Get();
  flight.StartTo(view, *view->GetCamera(), elsewhere);
  // The interval is long and the tick is delivered by hand, so the outcome does not depend on how
  // fast the test runs. The timer has to be running at this point for the later check that it has
  // ended to mean anything.
  view->StartTimer(99, 100000);
  view->OnTimer(99);
  ASSERT_TRUE(flight.IsRunning());
  flight.Stop();
  view->EnterShot();
  EXPECT_FALSE(view->IsTimerRunning(99));
  EXPECT_TRUE(view->IsOnShot());
}

// Look at Selected on a view locked on an ordinary photo keeps the photo's
// pose, so that the model stays on the photo: with nothing selected the
// view stays as it is, a selected point inside the photo is centred.
TEST_F(ViewOnShot, LookingAtTheSelectionKeepsThePhotosPose) {
  BindShot(ShotPlane);
  // The camera is moved after BindShot() has already entered the photo, so the view leaves and
  // enters again to start from the new pose.
  shotCamera.GetTransform().SetTranslation({1, 2, 3});
  view->LeaveShot();
  view->EnterShot();
  // The photo spans (-0.5, 0.5) x (-0.375, 0.375) at 2500 ahead: this point
  // shows at (0.2, 0.1) on it.
  const CdnVect3<double> seen(1.0004, 2.0002, -2);
  // Seen from the camera at (1, 2, 3) the point lies at (0.0004, 0.0002, -5). Scaling by 2500 / 5
  // = 500 puts it on the photo at (0.2, 0.1).
  const std::int32_t locator = AddLocator(&seen);
  PublishLoaded();
  const CsgCamera* camera = view->GetCamera();
  const CdnVect3<double> rotation = camera->GetTransform().GetRotation();
  double before[6], w[6];
  Window(before);
  db->ClearSelection(4);
  // Selecting through the database does not tell the scene that its cached selection box is out of
  // date, so the flag has to be raised by hand before the view asks for the box.
  Scene().SetSelectionChanged(true);
  view->LookAtSelection();
  Window(w);
  EXPECT_EQ(camera->GetTransform().GetRotation(), rotation);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(w[i], before[i]) << "nothing selected, " << i;
  db->SelectOnly(NodeOf(locator)->GetId());
  Scene().SetSelectionChanged(true);
  view->LookAtSelection();
  Window(w);
  EXPECT_EQ(camera->GetTransform().GetRotation(), rotation);
  // The window is measured at the near distance and the photo at the image plane's distance; k
  // converts from the photo to the window, so the photo's (0.2, 0.1) becomes (0.2 k, 0.1 k).
  const double k = w[4] / camera->GetImagePlaneDistance();
  EXPECT_NEAR((w[0] + w[1]) / 2, 0.2 * k, 1e-12);
  EXPECT_NEAR((VisibleBottom(w) + w[3]) / 2, 0.1 * k, 1e-12) << "centred above the strip";
  EXPECT_NEAR(w[1] - w[0], before[1] - before[0], 1e-15) << "the zoom kept";
}

TEST_F(ViewOnShot, ShotRayPointLiesOneAlongThePointerRay) {
  BindShot(ShotPlane);
  shotCamera.GetTransform().SetTranslation({1, 2, 3});
  view->EnterShot();
  // Integer halves may miss the exact middle, and the middle of the viewport need not be that of
  // the photo. At this distance the photo spans such a narrow angle that the ray still runs almost
  // along -z, so from z = 3 one unit leads to about 2.
  const int w = view->GetViewportWidth(), h = view->GetViewportHeight();
  CdnToolEvent centre(view, 0, w / 2, h / 2);
  CsgScene::Vec p;
  ASSERT_TRUE(Scene().GetShotRayPoint(centre, p));
  EXPECT_NEAR((p - CdnVect3<double>(1, 2, 3)).Length(), 1.0, 1e-9);
  EXPECT_NEAR(p.z, 2.0, 1e-2) << "along the viewing direction, -z";
  view->LeaveShot();
  // The same pointer position gives no ray once the view has left the photo, so callers have to
  // check the result before using the point.
  EXPECT_FALSE(Scene().GetShotRayPoint(centre, p)) << "off the photo";
}

TEST_F(ViewOnShot, CentringOnALocatorBehindThePhotoLeavesTheCamera) {
  BindShot(ShotPlane);
  const CdnVect3<double> behind(0, 0, 5);  // the camera looks along -z
  const std::int32_t locator = AddLocator(&behind);
  PublishLoaded();
  db->SelectOnly(NodeOf(locator)->GetId());
  double before[6], after[6];
  Window(before);
  // The point has no place on the photo, and projecting it regardless would give a mirrored
  // position. The window must stay exactly the same, hence the comparison without a tolerance.
  view->CenterOnSelection();
  Window(after);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(before[i], after[i]) << i;
}

TEST_F(SceneWindow, LocatorPointsFromPositionsAndMarkers) {
  const std::int32_t shot = AddShot(0, 0);
  // This camera is not part of the scene; it is passed to each query. It needs the shot's id,
  // through which the markers are found, and a position away from the origin, so that camera and
  // world coordinates cannot be mixed up unnoticed.
  CsgCamera camera;
  camera.BindImage(CdnString(), -0.5, 0.5, -0.375, 0.375, 800, 600, shot);
  camera.GetTransform().SetTranslation({1, 2, 3});
  const CdnVect3<double> p(4, 5, 6);
  const std::int32_t placed = AddLocator(&p), flat = AddLocator(nullptr), deep = AddLocator(nullptr),
                     unseen = AddLocator(nullptr);
  CdnMarker image;
  image.SetPosition2D(400, 300);  // the photo's centre
  db->AddMarker(image, 4, 0, shot, flat);
  db->AddMarker(CdnMarker(0.0, 0.0, 2.0, 1.0), 4, 0, shot, deep);  // 2 ahead, in the camera frame
  PublishLoaded();
  CsgScene::Vec out;
  ASSERT_TRUE(Scene().GetLocatorPoint(&camera, NodeOf(placed), out));
  EXPECT_EQ(out, p);
  ASSERT_TRUE(Scene().GetLocatorPoint(&camera, NodeOf(flat), out));
  // A marker with image coordinates alone gives a direction and no depth, so the point is put at a
  // distance of one from the camera along that ray.
  EXPECT_NEAR((out - CdnVect3<double>(1, 2, 3)).Length(), 1.0, 1e-9);
  ASSERT_TRUE(Scene().GetLocatorPoint(&camera, NodeOf(deep), out));
  EXPECT_NEAR(out.z, 1.0, 1e-9);  // 2 along -z from z = 3
  // Neither a position nor a marker in this shot leaves nothing to work from. The next line shows
  // that without a camera even a placed locator is refused.
  EXPECT_FALSE(Scene().GetLocatorPoint(&camera, NodeOf(unseen), out));
  EXPECT_FALSE(Scene().GetLocatorPoint(nullptr, NodeOf(placed), out));
}

TEST_F(SceneWindow, SelectionBoxIsCachedUntilTheSelectionChanges) {
  const CdnVect3<double> a(0, 0, 0), b(4, 2, 0);
  const std::int32_t first = AddLocator(&a), second = AddLocator(&b);
  PublishLoaded();
  db->SelectOnly(NodeOf(first)->GetId());
  db->AddToSelection(NodeOf(second)->GetId());
  // The flag is raised once, after both nodes have been selected, and the next request for the box
  // works it out anew.
  Scene().SetSelectionChanged(true);
  CdnBox3D box;
  ASSERT_TRUE(Scene().GetSelectionBox(box));
  // The latest selected first: its unit box, extended to the other point.
  EXPECT_EQ(box.GetCentre(), CdnVect3<double>(2.25, 1.25, 0));
  // The box of the last selected node at (4, 2, 0) reaches from 3.5 to 4.5 in x and from 1.5 to
  // 2.5 in y. Extended to the origin it spans 0 to 4.5 and 0 to 2.5, while z keeps its -0.5 to
  // 0.5.
  EXPECT_EQ(box.GetSize(), CdnVect3<double>(4.5, 2.5, 1));
  db->RemoveFromSelection(NodeOf(second)->GetId());
  // Without the flag the old box is returned although the selection has shrunk. Code that changes
  // the selection through the database therefore has to raise the flag itself.
  ASSERT_TRUE(Scene().GetSelectionBox(box));
  EXPECT_EQ(box.GetCentre(), CdnVect3<double>(2.25, 1.25, 0)) << "cached";
  Scene().SetSelectionChanged(true);
  ASSERT_TRUE(Scene().GetSelectionBox(box));
  EXPECT_EQ(box.GetCentre(), a);
  CdnBox3D nodes;
  // This query takes its nodes as an argument and works independently of the selection and its
  // cached box: the second node is no longer selected, and still gives its own box.
  ASSERT_TRUE(Scene().GetNodesBox({NodeOf(second)}, nodes));
  EXPECT_EQ(nodes.GetCentre(), b);
}

TEST_F(SceneWindow, LocatorPickTakesTheNearestProjection) {
  window->showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  Cfc3DView* view = window->GetView();
  CsgDrawContext* ctx = view->GetDrawContext();
  // Two points lie close together, 0.05 apart, and one far away. Picking at either of the close
  // ones must give that one, so taking the first candidate within reach would fail in one of the
  // two cases.
  const CdnVect3<double> left(-0.02, 0, 0), right(0.03, 0, 0), far(3, 0, 0);
  const std::int32_t l = AddLocator(&left), r = AddLocator(&right);
  AddLocator(&far);
  PublishLoaded();
  // One frame is drawn first, so that the draw context has the view's current projection when
  // world points are turned into pixels below.
  view->grabFramebuffer();
  const auto pixel = [&](const CdnVect3<double>& p) {
    const double world[4] = {p.x, p.y, p.z, 1.0};
    const CdnVect2<double> v = ctx->WorldToViewport(world);
    return CdnVect2<int>(int(std::lround(v.x)), int(std::lround(v.y)));
  };
  // The draw settings for locators are switched on before picking, so that the result does not
  // depend on whatever the preferences or the last drawing left in the context.
  ctx->SetDrawLocators(true);
  ctx->SetDrawManualLocators(true);
  view->makeCurrent();
  struct Case {
    CdnVect3<double> at;
    std::int32_t locator;
  };
  for (const Case& c : {Case{left, l}, Case{right, r}}) {
    int kind = 10;
    CsgTransformed* node = nullptr;
    CsgScene::Vec hit;
    std::int32_t sub = 0;
    ASSERT_TRUE(Scene().Pick(pixel(c.at), ctx, &node, &hit, &kind, &sub, nullptr, nullptr));
    EXPECT_EQ(node, NodeOf(c.locator));
  }
  // The kind goes in by address as part of the request. At a pixel where 10 has just found a
  // locator, 2 finds nothing.
  int kind = 2;
  CsgTransformed* node = nullptr;
  EXPECT_FALSE(Scene().Pick(pixel(left), ctx, &node, nullptr, &kind, nullptr, nullptr, nullptr));
  view->doneCurrent();
}

// The scene's texture pool: its budget follows TextureCacheSize, a view
// that draws the scene becomes its port, and a compression change releases
// every texture through that port.
TEST_F(SceneWindow, TexturePoolFollowsThePreferencesAndTheView) {
  CdnPreferences* preferences = window->GetEditorContext().Preferences();
  ASSERT_NE(preferences, nullptr);
  CdnTexturePool* pool = Scene().GetTextureStore();
  ASSERT_NE(pool, nullptr);
  Cfc3DView* view = window->GetView();
  ASSERT_NE(view, nullptr);
  // Applied at start-up (the pool's own default is 1024 MB).
  EXPECT_EQ(pool->GetBudget(), std::int64_t(preferences->GetTextureCacheSize()) << 20);
  auto publish = [](std::int32_t code) {
    CdnSgPrefsChangeNotifier changed;
    changed.GetCodes() = {code};
    CdnPublisher::Publish(&changed);
  };
  preferences->SetTextureCacheSize(512);
  publish(39);
  EXPECT_EQ(pool->GetBudget(), std::int64_t(512) << 20);

  // Drawing is what makes a view the pool's port, so a repaint is forced and pending events are
  // handled before the port is read.
  view->repaint();
  QCoreApplication::processEvents();
  EXPECT_EQ(pool->GetPort(), static_cast<CoglPort*>(view));

  view->makeCurrent();
  GLuint name = 0;
  glGenTextures(1, &name);
  // A generated name becomes a texture on its first binding, and glIsTexture() reports false until
  // then, so the name is bound before it is checked.
  glBindTexture(GL_TEXTURE_2D, name);
  const std::uint8_t texel[4] = {1, 2, 3, 4};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glBindTexture(GL_TEXTURE_2D, 0);
  ASSERT_EQ(glIsTexture(name), GL_TRUE);
  // The texture is entered by hand with its size of four bytes, one RGBA texel, and the running
  // total is set to match. Both have to be back at nothing after the release.
  pool->GetTextures()[CdnString("wall.png")] = {name, 4};
  pool->GetByteTotal() = 4;
  // No context is current when the change is announced, so the pool has to reach one through its
  // port to delete the texture. The context is made current again further down, because
  // glIsTexture() needs it.
  view->doneCurrent();
  preferences->SetTextureCompression(!preferences->GetTextureCompression());
  publish(40);
  EXPECT_TRUE(pool->GetTextures().empty());
  EXPECT_EQ(pool->GetByteTotal(), 0);
  view->makeCurrent();
  EXPECT_EQ(glIsTexture(name), GL_FALSE);
  view->doneCurrent();

  // A view that goes away leaves no port behind.
  pool->SetPort(nullptr);
  auto other = std::make_unique<Cfc3DView>(nullptr, view, window->GetEditorContext());
  other->resize(64, 48);
  other->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));
  other->repaint();
  QCoreApplication::processEvents();
  EXPECT_EQ(pool->GetPort(), static_cast<CoglPort*>(other.get()));
  // The pool keeps a plain pointer to its port, so a view being destroyed has to withdraw itself,
  // or the next release would go through a dead object.
  other.reset();
  EXPECT_EQ(pool->GetPort(), nullptr);
}

}  // namespace
