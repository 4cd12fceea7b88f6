// The calibration kernel over an in-memory project: items and their
// refusals, the precondition, the calibrate operation with its passes,
// questions and undo step, the calibrator's tables and the action.
#include "KernelFixture.h"
#include "SgKernelFixture.h"

#include "calibration/driver/CdnCalibDriver.h"
#include "kernel/calibration/CdnCalibrateAction.h"
#include "kernel/calibration/CdnCalibrationKernel.h"
#include "kernel/calibration/CdnCalibrator.h"
#include "calibration/tests/SyntheticScene.h"
#include "database/elements/CdnCalibElement.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnMarkerDatabase.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "kernel/base/CdnDataRejectedNotifier.h"
#include "kernel/base/CdnPreferencesKernel.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgLocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>

using namespace zp;

using namespace calibtest;

namespace {

// Joins the scene test kernel and the calibration kernel in one object, so a test can build a
// project, calibrate it and undo the result through a single variable.
class CalibTestKernel : public SgTestKernel, public CdnCalibrationKernel {
public:
  explicit CalibTestKernel(CdnPreferencesKernel* preferences = nullptr) : SgTestKernel(preferences) {
    // The calibration base is connected to the same application kernel and server as the scene
    // base. A project built through Db() is therefore the one that Calibrate reads and changes.
    CdnCalibrationKernel::Connect(&TestApplicationKernel::Main(), &Server(), preferences);
    sceneKernel = &Sg();
  }
  // Names the calibration base explicitly. A member name found in both bases would be ambiguous if
  // called on the kernel itself.
  CdnCalibrationKernel& Calib() { return *this; }
  CdnDatabase& Db() { return TestApplicationKernel::Db(); }
};

// The lists run parallel to the synthetic scene: shots[k] belongs to truth.cameras[k], and
// locators[i] and nodes[i] to truth.points[i]. Markers are filed under the locator id, while the
// calibrator's tables use the node id, so a test has to pick the right list.
struct Project {
  SyntheticScene truth;
  std::vector<std::int32_t> shots;
  std::vector<std::int32_t> locators;  // database locator ids, by point
  std::vector<std::int32_t> nodes;     // locator node entity ids, by point
};

// Two camera devices, `cameras` shots split between them, `user` user
// locators then automatic ones, every imaged point marked.
Project MakeProject(CdnDatabase& db, int cameras, int user, int automatic, double noise, unsigned seed = 3) {
  SceneOptions options;
  options.seed = seed;
  options.cameras = cameras;
  options.points = user + automatic;
  options.arcDegrees = 80.0;
  options.pixelNoise = noise;
  options.type = 0x31;
  Project p;
  p.truth = MakeSyntheticScene(options);
  std::int32_t devices[2];
  for (int d = 0; d < 2; ++d) {
    auto* device = new CdnCameraDevice;
    device->SetName(CdnString(d == 0 ? "A" : "B"));
    device->SetFilmBack(0, 36.0, 27.0);
    // The horizontal view angle in degrees comes from half the image width over the focal in
    // pixels. With a width of 4000 and a focal of 4000 it would be 2 * atan(0.5), about 53.13
    // degrees.
    device->SetFieldOfView(2, 2.0 * std::atan(options.width / 2.0 / options.focal) * 180.0 / M_PI);
    device->SetPrincipalPoint(0, 0.5, 0.5);
    device->SetDistortion(0, 0.0, 0.0, 0.0);
    device->SetImageSize(options.width, options.height);
    device->SetLensType(0x31);
    devices[d] = db.AddCameraDevice(device, false);
  }
  for (int k = 0; k < cameras; ++k) {
    auto* shot = new CdnShot;
    shot->SetName(CdnString("shot" + std::to_string(k)));
    shot->SetImageSize(options.width, options.height);
    CdnCamParam record;
    record.Init(0x31, options.width, options.height);
    shot->GetCamera().SetFrameParam(0, record);
    // Integer division decides the split. With 15 shots, 15 / 2 is 7, so shots 0 to 6 use device A
    // and 7 to 14 device B. With one shot the limit is 0 and it falls to B.
    shot->GetCamera().SetCameraDeviceId(devices[k < cameras / 2 ? 0 : 1]);
    p.shots.push_back(db.AddShot(shot, false));
  }
  for (int i = 0; i < options.points; ++i) {
    auto* locator = new CdnLocator;
    locator->SetName(CdnString("L" + std::to_string(i)));
    // The first `user` points become type 1 and the rest type 2. Tests can thus rely on low
    // indices being user locators.
    locator->type = i < user ? 1 : 2;
    p.locators.push_back(db.AddLocator(locator, false));
    auto* node = new CsgLocator(&db);
    // The node refers to its locator by id and then receives an entity id of its own. Both ids are
    // kept because they are not interchangeable.
    node->SetLocatorId(p.locators.back());
    p.nodes.push_back(db.AddEntity(node, false));
  }
  for (const Observation& obs : p.truth.observations) {
    CdnMarker marker;
    marker.SetPosition2D(obs.pixel.x, obs.pixel.y);
    // The keys are 4, 0, shot id and locator id, in this order. CalibDump and the Remove and Get
    // calls of the tests depend on the same order.
    db.AddMarker(marker, 4, 0, p.shots[obs.camera], p.locators[obs.point]);
  }
  return p;
}

// Everything the calibration may change, every double in full.
std::string CalibDump(CdnDatabase& db) {
  std::ostringstream out;
  // Seventeen significant digits are enough to tell any two different doubles apart, so comparing
  // two dumps as text also catches a change in the last bit.
  out.precision(17);
  for (auto it = db.GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnCamParam c;
    it.Current()->GetCamera().GetCamParam(c, -1);
    out << "shot " << it.Current()->GetId() << " " << c.valid << " " << c.type << " " << c.position.x << " "
        << c.position.y << " " << c.position.z << " " << c.focal << " " << c.aspect << " " << c.principalX << " "
        << c.principalY << " " << c.width << " " << c.height;
    // The nine elements are read as one run starting at m00, which relies on the matrix storing
    // them side by side with m00 first.
    for (int i = 0; i < 9; ++i)
      out << " " << (&c.rotation.m00)[i];
    for (int i = 0; i < 3; ++i)
      out << " " << c.k[i];
    out << "\n";
  }
  // Positions are dumped twice, from the locator with its flag and from the scene node's
  // translation below. An undo that restored one of the two places but not the other would show up
  // as a difference.
  for (auto it = db.GetLocatorIterator(); !it.IsDone(); it.Next()) {
    const CdnLocator* l = it.Current();
    out << "loc " << l->GetId() << " " << l->hasPosition << " " << l->position.x << " " << l->position.y << " "
        << l->position.z << "\n";
  }
  for (auto it = db.GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* node = dynamic_cast<CsgLocator*>(it.Current())) {
      const auto& t = node->GetTransform().GetTranslation();
      out << "node " << node->GetId() << " " << t.x << " " << t.y << " " << t.z << "\n";
    }
  for (auto it = db.GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnMarkerIterator m;
    // Fixing the first three keys walks over the markers of one shot. Key(3) is then the remaining
    // key, the locator id, and `re` is the residual an installed calibration writes.
    db.GetMarkerDatabase().IterateDimension4(m, 4, 0, it.Current()->GetId(), 0);
    for (; m.IsValid(); m.Next())
      out << "re " << it.Current()->GetId() << " " << m.Key(3) << " " << m.Current().re << "\n";
  }
  return out.str();
}

// A distance constraint between the first two locators, as the editor makes it.
void AddDistanceConstraint(CdnDatabase& db, const Project& p, double value) {
  // The constraint is handed to the database and not deleted here. Its two locators are points 0
  // and 1, which the distance test measures again through nodes[0] and nodes[1].
  auto* distance = new CdnPointConstraint(CdnPointConstraint::Distance);
  distance->AddLocator(p.locators[0]);
  distance->AddLocator(p.locators[1]);
  distance->SetDistance(value);
  db.AddGeometricConstraint(distance, false);
}

// Builds the record of an edit to the edge length: the item id first, then the new value. Apply
// takes it as it would take a user's input.
CdnDataControl EdgeRecord(double value) {
  CdnDataControl record;
  record.InitQuery(CdnCalibrationKernel::kEdgeLengthItem);
  record.SetDoubleValue(value);
  return record;
}

}  // namespace

// Both limits belong to the accepted range, so 0.001 and 1000000 pass while the values just
// outside are refused. A refusal must keep the old value and send exactly one message.
TEST(CalibrationKernel, EdgeLengthItem) {
  CalibTestKernel k;
  NotificationRecorder rejected({CdnDataRejectedNotifier::kType});
  std::vector<CdnString> messages;
  // Runs for each recorded notifier while it is being sent. The cast picks out the rejections, and
  // their texts are collected for the current row.
  rejected.answer = [&](CdnNotifier* n) {
    if (auto* r = dynamic_cast<CdnDataRejectedNotifier*>(n)) messages.push_back(r->GetMessage());
  };
  struct Case {
    double value;
    bool accepted;
    const char* message;
  };
  const Case cases[] = {
      {0.001, true, nullptr},
      {1000000.0, true, nullptr},
      {0.0009, false, "Edge Length must be greater than 0.001."},
      {1000001.0, false, "Edge Length must be less than 1e+06."},
      {42.5, true, nullptr},
  };
  for (const Case& c : cases) {
    // Read anew in each round because accepted values carry over. After the row of 1000000, for
    // instance, the refused 0.0009 has to leave 1000000 in place.
    const double before = k.GetEdgeLength();
    messages.clear();
    CdnDataControl record = EdgeRecord(c.value);
    k.Apply(record);
    if (c.accepted) {
      EXPECT_EQ(k.GetEdgeLength(), c.value);
      EXPECT_TRUE(messages.empty());
    } else {
      EXPECT_EQ(k.GetEdgeLength(), before);
      ASSERT_EQ(messages.size(), 1u) << c.value;
      EXPECT_EQ(messages[0].ToUtf8(), c.message);
    }
  }
  // 42.5 is the last accepted row, so the query must give back that value and not a default.
  EXPECT_EQ(k.Query(CdnCalibrationKernel::kEdgeLengthItem).GetDoubleValue(), 42.5);
  // No triedron: the quality reads 0 and is read-only.
  k.UpdateAxesQuality();
  const CdnDataControl quality = k.Query(CdnCalibrationKernel::kAxesQualityItem);
  EXPECT_TRUE(quality.IsReadOnly());
  EXPECT_EQ(quality.GetDoubleValue(), 0.0);
  // Emptying the document resets both.
  k.Calib().Reset();
  // The edge length was 42.5 just before, so reading 1.0 proves that Reset put the default back.
  EXPECT_EQ(k.GetEdgeLength(), 1.0);
  EXPECT_EQ(k.GetAxesQuality(), 0.0);
}

TEST(CalibrationKernel, CanCalibrate) {
  struct Case {
    const char* name;
    int shots;
    int users;
    bool expected;
  };
  // Each refused row fails by one condition alone: one shot with plenty of locators, then two
  // shots with seven user locators. The last row meets both limits exactly, with two shots and
  // eight user locators.
  const Case cases[] = {{"one shot", 1, 20, false}, {"seven user locators", 2, 7, false}, {"eight", 2, 8, true}};
  for (const Case& c : cases) {
    // A fresh kernel for each row keeps the shots and locators of one project from counting
    // towards the next.
    CalibTestKernel k;
    MakeProject(k.Db(), c.shots, c.users, 0, 0.0);
    EXPECT_EQ(k.CanCalibrate(), c.expected) << c.name;
  }
  // Eight user locators, each in shot A and in one of four others (two per
  // other shot): only A carries seven markers or more.
  CalibTestKernel k;
  Project p = MakeProject(k.Db(), 5, 8, 0, 0.0);
  CdnMarkerDatabase& markers = k.Db().GetMarkerDatabase();
  // Locator i keeps its markers in shot 0 and in shot 1 + i / 2. For i = 5 that is shot 3, so its
  // markers in shots 1, 2 and 4 go. Shot 0 ends with eight markers and each other shot with two.
  for (int i = 0; i < 8; ++i)
    for (int s = 1; s < 5; ++s)
      if (s != 1 + i / 2) markers.Remove(4, 0, p.shots[s], p.locators[i]);
  EXPECT_FALSE(k.CanCalibrate());
  CdnCalibrationResult result;
  // A value that no refused run would produce. Finding 0.0 afterwards shows that Calibrate resets
  // the result even when it declines to start.
  result.residual = 7.0;
  k.Calibrate(result, 0, false);
  EXPECT_EQ(result.residual, 0.0);
  EXPECT_FALSE(result.possible);
  EXPECT_FALSE(result.accepted);
}

// 2 devices, 15 shots, 40 user and 300 automatic locators, 0.5 px: mode 0
// is accepted within a pixel and installs one undo step; undo and redo give
// the database back exactly.
TEST(CalibrationKernel, CalibrateInstallsOneUndoStep) {
  CalibTestKernel k;
  MakeProject(k.Db(), 15, 40, 300, 0.5);
  NotificationRecorder recorder({1000003, CdnCalibrationNotifier::kType, 15000000});
  const std::string before = CalibDump(k.Db());
  const int undo = k.UndoCount();
  CdnCalibrationResult result;
  // The run prints its stages on standard output. Capturing keeps the test log short and gives the
  // text that is checked below for a stage line.
  testing::internal::CaptureStdout();
  k.Calibrate(result, 0, false);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(result.possible);
  EXPECT_TRUE(result.accepted);
  // The lower bound matters too: a mean of -1 stands for nothing to judge and would otherwise pass
  // as a small residual.
  EXPECT_GE(result.residual, 0.0);
  EXPECT_LE(result.residual, 1.0);
  EXPECT_EQ(k.UndoCount(), undo + 1);
  EXPECT_EQ(recorder.Count(CdnCalibrationNotifier::kType, 1), 1);
  ASSERT_EQ(recorder.prompts.size(), 1u);
  // Searching backwards from position 0 can match at the very start alone, so this checks a prefix
  // and leaves the rest of the message free.
  EXPECT_EQ(recorder.prompts[0].ToUtf8().rfind("Calibration successful", 0), 0u);
  EXPECT_NE(printed.find("Now Computing 3D Points ..."), std::string::npos);
  const std::string after = CalibDump(k.Db());
  // Without this check, a calibration that changed nothing would make the undo and redo
  // comparisons below pass trivially.
  EXPECT_NE(after, before);
  int valid = 0;
  for (auto it = k.Db().GetShotIterator(); !it.IsDone(); it.Next())
    valid += it.Current()->GetCamera().IsValid() ? 1 : 0;
  EXPECT_EQ(valid, 15);
  ASSERT_EQ(k.Undo(), 1);
  EXPECT_EQ(CalibDump(k.Db()), before);
  ASSERT_EQ(k.Redo(), 1);
  EXPECT_EQ(CalibDump(k.Db()), after);
  // The three notifications match the three changes made to the database: the installation, the
  // undo and the redo.
  EXPECT_EQ(recorder.Count(15000000, 6), 3);
}

// 5 px of noise: the question is asked; No installs nothing.
TEST(CalibrationKernel, PoorResultAsksAndNoInstallsNothing) {
  CalibTestKernel k;
  MakeProject(k.Db(), 8, 30, 60, 5.0, 4);
  NotificationRecorder recorder({1000003, CdnCalibrationNotifier::kType});
  // The prompt is answered during its delivery by writing into the notifier. The value 4 is the No
  // of this question, and Calibrate reads it when the notification returns.
  recorder.answer = [](CdnNotifier* n) {
    if (auto* prompt = dynamic_cast<CdnMessagePromptNotifier*>(n)) prompt->answer = 4;
  };
  const std::string before = CalibDump(k.Db());
  const int undo = k.UndoCount();
  CdnCalibrationResult result;
  testing::internal::CaptureStdout();
  k.Calibrate(result, 0, false);
  testing::internal::GetCapturedStdout();
  // The two flags tell different things: `possible` says that the project met the precondition and
  // was run, `accepted` that the outcome was taken.
  EXPECT_TRUE(result.possible);
  EXPECT_FALSE(result.accepted);
  EXPECT_GT(result.residual, 3.0);
  ASSERT_EQ(recorder.prompts.size(), 1u);
  EXPECT_EQ(recorder.prompts[0].ToUtf8(),
            "Cameras were not optimally calibrated. \nDo you want to install them anyway?");
  EXPECT_EQ(recorder.Count(CdnCalibrationNotifier::kType), 0);
  EXPECT_EQ(k.UndoCount(), undo);
  EXPECT_EQ(CalibDump(k.Db()), before);
}

// Only automatic locators carry residuals: nothing can be judged, so the
// result is not accepted and no success is published.
TEST(CalibrationKernel, OnlyAutomaticResidualsAreNotASuccess) {
  CalibTestKernel k;
  Project p = MakeProject(k.Db(), 2, 10, 0, 0.0);
  CdnCalibResiduals residuals;
  // The table is keyed by node entity id and then by shot id. The mean therefore has to find the
  // locator behind the node before it can tell whether it is a user locator.
  residuals[p.nodes[0]][p.shots[0]] = 0.5;
  EXPECT_NEAR(CdnCalibrationKernel::MeanUserMarkerResidual(residuals, k.Db()), 0.5, 0.0);
  k.Db().GetLocator(p.locators[0])->type = 2;
  // Turning the same locator into type 2 leaves no residual to average. The answer is -1 rather
  // than 0, which would read as a perfect calibration.
  EXPECT_EQ(CdnCalibrationKernel::MeanUserMarkerResidual(residuals, k.Db()), -1.0);
}

// Checks the filled data set itself. Run receives three null tables, so the database is translated
// without the driver being run, and the expected values are those of the input.
TEST(Calibrator, TablesFromTheDatabase) {
  CalibTestKernel k;
  Project p = MakeProject(k.Db(), 4, 12, 0, 0.0);
  CdnDatabase& db = k.Db();
  // A device of focal mode 1 is scaled by the factor; film height 0 gives
  // aspect 1.
  auto device = db.GetCameraDeviceIterator();
  CdnCameraDevice* first = device.Current();
  first->SetFieldOfViewStatus(1);
  first->SetFilmBack(0, 36.0, 0.0);
  auto* camera = new CdnCameraConstraint;
  camera->SetCameraId(p.shots[1]);
  camera->SetPosition(10.0, 2.0, 3.0);
  // A tolerance of 0.5 in x and none in y and z. One constraint therefore exercises both forms of
  // a prior, a range for x and fixed values for the other two.
  camera->SetUVector(0.5, 0.0, 0.0);
  db.AddGeometricConstraint(camera, false);
  auto* axis = new CdnPointConstraint(CdnPointConstraint::AxisPlane);
  axis->AddLocator(p.locators[0]);
  axis->AddLocator(p.locators[1]);
  axis->SetAxisPlane(2, 0.0);
  db.AddGeometricConstraint(axis, false);

  CdnCalibrator calibrator(&k.Calib());
  calibrator.Run(nullptr, nullptr, nullptr, db, 1.5, true);
  CdnCalibDataSet& data = calibrator.GetDataSet();
  const CdnCalibCameraEntry& entry = data.cameras.at(first->GetId());
  // Half the film width of 36 over the tangent of half the view angle; dividing by 360 halves the
  // angle and converts it to radians. A view of 90 degrees would give 18, and the factor 1.5 would
  // then make it 27.
  const double focal = 18.0 / std::tan(first->GetFieldOfView() * M_PI / 360.0);
  EXPECT_NEAR(entry.blocks[CdnCalibCameraEntry::kFocal].values[0], 1.5 * focal, 1e-9);
  EXPECT_EQ(entry.blocks[CdnCalibCameraEntry::kFocal].state, 1);
  EXPECT_EQ(entry.blocks[CdnCalibCameraEntry::kFocal].variant, 1);
  // The film height was set to 0 above, so no ratio can be formed from the film size and the
  // factor falls back to 1.
  EXPECT_EQ(entry.aspectFactor, 1.0);
  EXPECT_EQ(data.sequences.size(), 4u);
  EXPECT_EQ(data.selectedImages, (std::set<std::int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(data.firstImageLimit, 1);
  EXPECT_EQ(data.lastImageLimit, 4);
  // Camera prior: x with tolerance 0.5 around 10, y and z fixed.
  ASSERT_EQ(data.cameraPriors.size(), 3u);
  EXPECT_EQ(data.cameraPriors.at(0).mode, 3);
  EXPECT_EQ(data.cameraPriors.at(0).low, 9.5);
  EXPECT_EQ(data.cameraPriors.at(0).high, 10.5);
  EXPECT_EQ(data.cameraPriors.at(1).mode, 1);
  EXPECT_EQ(data.cameraPriors.at(2).bit, 4);
  EXPECT_EQ(data.constraints.at(0).kind, 11);
  // The set holds the image number 1, the place of the constrained shot in database order, and not
  // its shot id.
  EXPECT_EQ(data.constraints.at(0).images, (std::set<std::int32_t>{1}));
  EXPECT_FALSE(data.coordSystem);
  ASSERT_EQ(data.relations.size(), 1u);
  // The relation names the locators' nodes, the keys of the point table.
  EXPECT_EQ(data.relations.at(0).points, (std::vector<std::int32_t>{p.nodes[0], p.nodes[1]}));
  EXPECT_EQ(data.relations.at(0).kind, 1);
  EXPECT_EQ(data.relations.at(0).status, 2);
  EXPECT_TRUE(data.relations.at(0).enabled);
  // Points keyed by node entity ids, user locators active.
  ASSERT_TRUE(data.points.count(p.nodes[3]));
  EXPECT_EQ(data.points.at(p.nodes[3]).active, 1);
  // Four shots were made and each sees the point, so one observation per shot is expected.
  EXPECT_EQ(data.points.at(p.nodes[3]).observations.size(), 4u);
}

// Each kind of point constraint the editor makes becomes the driver's
// relation of what it is, with its own value: a right angle its angle, an
// axis plane its axis and value, a survey point its three coordinates, a
// distance its distance.
TEST(Calibrator, PointConstraintsBecomeTheirRelations) {
  struct Relation {
    std::int32_t kind;
    double value;
    std::int32_t status;
  };
  struct Case {
    const char* name;
    std::int32_t type;
    // Each row sets its own value through this function, since every constraint type has a
    // different setter.
    std::function<void(CdnPointConstraint&)> fill;
    std::vector<Relation> relations;
  };
  // The axis number of a plane is one higher than its relation kind: axis 3 at -1.0 becomes kind 2
  // with value -1.0. A survey point splits into three relations of kinds 0, 1 and 2 that carry
  // status 0, where the planes carry status 2.
  const Case cases[] = {
      {"right angle", CdnPointConstraint::Angle, [](CdnPointConstraint& c) { c.SetAngle(90.0); }, {{5, 90.0, 1}}},
      {"x plane", CdnPointConstraint::AxisPlane, [](CdnPointConstraint& c) { c.SetAxisPlane(1, 0.5); }, {{0, 0.5, 2}}},
      {"y plane", CdnPointConstraint::AxisPlane, [](CdnPointConstraint& c) { c.SetAxisPlane(2, 0.0); }, {{1, 0.0, 2}}},
      {"z plane", CdnPointConstraint::AxisPlane, [](CdnPointConstraint& c) { c.SetAxisPlane(3, -1.0); }, {{2, -1.0, 2}}},
      {"survey point", CdnPointConstraint::Point, [](CdnPointConstraint& c) { c.SetPoint(1.0, 2.0, 3.0); },
       {{0, 1.0, 0}, {1, 2.0, 0}, {2, 3.0, 0}}},
      {"distance", CdnPointConstraint::Distance, [](CdnPointConstraint& c) { c.SetDistance(2.0); }, {{7, 2.0, 2}}},
  };
  for (const Case& c : cases) {
    CalibTestKernel k;
    Project p = MakeProject(k.Db(), 3, 10, 0, 0.0);
    auto* constraint = new CdnPointConstraint(c.type);
    // Both locators must appear in every resulting relation, including each of the three made from
    // a survey point.
    constraint->AddLocator(p.locators[2]);
    constraint->AddLocator(p.locators[3]);
    c.fill(*constraint);
    k.Db().AddGeometricConstraint(constraint, false);
    CdnCalibrator calibrator(&k.Calib());
    calibrator.Run(nullptr, nullptr, nullptr, k.Db(), 1.0, true);
    const auto& relations = calibrator.GetDataSet().relations;
    ASSERT_EQ(relations.size(), c.relations.size()) << c.name;
    // Relations are numbered from 0 in the order they were made, so row i of the expectation is
    // found under key i.
    for (std::size_t i = 0; i < c.relations.size(); ++i) {
      const CdnCalibRelationEntry& r = relations.at(static_cast<std::int32_t>(i));
      EXPECT_EQ(r.kind, c.relations[i].kind) << c.name;
      EXPECT_EQ(r.value, c.relations[i].value) << c.name;
      EXPECT_EQ(r.status, c.relations[i].status) << c.name;
      EXPECT_EQ(r.points, (std::vector<std::int32_t>{p.nodes[2], p.nodes[3]})) << c.name;
    }
  }
}

// A distance of 2 m between two points: the calibration ends with them 2 m
// apart, whatever the scale the photos alone would give.
TEST(Calibrator, DistanceConstraintHoldsItsDistance) {
  CalibTestKernel k;
  Project p = MakeProject(k.Db(), 8, 30, 0, 0.3, 5);
  AddDistanceConstraint(k.Db(), p, 2.0);
  // Guards the meaning of the test. If the true distance were already close to 2, the final check
  // could pass with the constraint ignored.
  ASSERT_GT((p.truth.points[0] - p.truth.points[1]).Length(), 2.5);  // the photos' own scale is another
  CdnCalibrator calibrator(&k.Calib());
  CdnCalibPositions positions;
  testing::internal::CaptureStdout();
  calibrator.Run(&positions, nullptr, nullptr, k.Db(), 1.0, true);
  testing::internal::GetCapturedStdout();
  // Checked first because the index operator of a map inserts a zero position for a missing key,
  // and two such positions would give a misleading distance.
  ASSERT_TRUE(positions.count(p.nodes[0]) && positions.count(p.nodes[1]));
  // The markers carry 0.3 px of noise, so agreement to a millionth means that the distance was
  // imposed and not merely estimated.
  EXPECT_NEAR((positions[p.nodes[0]] - positions[p.nodes[1]]).Length(), 2.0, 1e-6);
}

// Camera constraints of tolerance 0 fix the photos' centres: each of two or
// three of them ends exactly at its position.
TEST(Calibrator, EveryFixedCameraConstraintIsHeld) {
  for (const int fixed : {2, 3}) {
    CalibTestKernel k;
    Project p = MakeProject(k.Db(), 8, 30, 0, 0.3, 6);
    // The priors: the true centres moved and scaled, so that only the
    // constraints give the frame.
    std::vector<CdnVect3<double>> priors;
    for (int i = 0; i < fixed; ++i) {
      // Takes shots 1, 3 and, with three constraints, 5. The first two belong to device A and shot
      // 5 to device B, so the larger case spans both devices.
      const int s = 2 * i + 1;
      // Halving and shifting moves a centre of (4, 2, 0) to (12, -3, 2). A result left in the
      // frame of the synthetic scene could not match these positions.
      const CdnVect3<double> c = p.truth.cameras[s].position * 0.5 + CdnVect3<double>(10.0, -4.0, 2.0);
      priors.push_back(c);
      auto* camera = new CdnCameraConstraint;
      camera->SetCameraId(p.shots[s]);
      camera->SetPosition(c.x, c.y, c.z);
      camera->SetUVector(0.0, 0.0, 0.0);
      k.Db().AddGeometricConstraint(camera, false);
    }
    CdnCalibrator calibrator(&k.Calib());
    CdnCalibCameras cameras;
    testing::internal::CaptureStdout();
    calibrator.Run(nullptr, &cameras, nullptr, k.Db(), 1.0, true);
    testing::internal::GetCapturedStdout();
    for (int i = 0; i < fixed; ++i) {
      const int s = 2 * i + 1;
      // Stops before the index operator below could add an empty camera record for a shot that was
      // not placed.
      ASSERT_TRUE(cameras.count(p.shots[s])) << fixed << " fixed, shot " << s;
      const CdnVect3<double>& c = cameras[p.shots[s]].position;
      // The comparison is exact, without a tolerance: a fixed centre has to come back as the very
      // number given, not as the end of an optimisation near it.
      EXPECT_EQ(c.x, priors[i].x) << fixed << " fixed, shot " << s;
      EXPECT_EQ(c.y, priors[i].y) << fixed << " fixed, shot " << s;
      EXPECT_EQ(c.z, priors[i].z) << fixed << " fixed, shot " << s;
    }
  }
}

TEST(Calibrator, ProgressPrinterWritesEachStageOnce) {
  // The remembered stage is process-wide: start from a known one.
  CdnCalibProgressReport report;
  report.stage = 2;
  testing::internal::CaptureStdout();
  // Sets the remembered stage to 2 whatever an earlier test left behind. Its output is thrown away
  // because it depends on that earlier state.
  CalibrationProgressPrinter(&report);
  testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  EXPECT_TRUE(CalibrationProgressPrinter(&report));
  report.stage = 3;
  EXPECT_TRUE(CalibrationProgressPrinter(&report));
  EXPECT_TRUE(CalibrationProgressPrinter(&report));
  report.stage = 0;
  EXPECT_TRUE(CalibrationProgressPrinter(&report));
  EXPECT_TRUE(CalibrationProgressPrinter(&report));
  const std::string printed = testing::internal::GetCapturedStdout();
  const std::string banner = "**************************************";
  // Five calls were captured, but just two blocks are expected, for the changes to stage 3 and to
  // stage 0. The first call repeats stage 2 and the others repeat the stage before them.
  EXPECT_EQ(printed, "\n" + banner + "\nKey Frames Initialized !\nNow Computing cameras ...\n" + banner + "\n\n" +
                         "\n" + banner + "\n3D Points Computed !\nEnd of processing\n" + banner + "\n\n");
}

TEST(Calibrator, TriangulateLocator) {
  CalibTestKernel k;
  Project p = MakeProject(k.Db(), 3, 10, 0, 0.0);
  CdnCalibrator calibrator(&k.Calib());
  // Calibrated shots from the truth; shot 2 stays uncalibrated.
  for (int s = 0; s < 2; ++s) {
    // The record of the true camera is copied, marked valid and stored in the shot, which makes
    // the shot count as calibrated without running a calibration.
    CdnCamParam c = p.truth.cameras[s];
    c.valid = true;
    k.Db().GetShot(p.shots[s])->GetCamera().SetCamParam(c, -1);
  }
  // An unlikely start value. It must be replaced on success here and still be there after the
  // refusal below.
  CdnVect3<double> position{-7, -7, -7};
  ASSERT_TRUE(calibrator.TriangulateLocator(position, p.locators[4], k.Db()));
  EXPECT_LT((position - p.truth.points[4]).Length(), 1e-6);
  // Seen in one calibrated shot only: not placed.
  k.Db().GetMarkerDatabase().Remove(4, 0, p.shots[1], p.locators[5]);
  position = {-7, -7, -7};
  EXPECT_FALSE(calibrator.TriangulateLocator(position, p.locators[5], k.Db()));
  EXPECT_EQ(position.x, -7.0);
}

TEST(CalibrateAction, UnplacedShotAndFirstLocation) {
  CalibTestKernel k;
  Project p = MakeProject(k.Db(), 3, 10, 0, 0.0);
  CdnDatabase& db = k.Db();
  CdnCamParam old;
  // Shot 2 gets a valid camera at (1, 2, 3) but no entry in the camera table below. It stands for
  // a shot that an earlier calibration placed and this one did not.
  db.GetShot(p.shots[2])->GetCamera().GetCamParam(old, -1);
  old.valid = true;
  old.position = {1, 2, 3};
  db.GetShot(p.shots[2])->GetCamera().SetCamParam(old, -1);
  // Locator 1 already has a position and locator 0 has none. Undo must give the first its old
  // coordinates back and return the second to having no position at all.
  db.GetLocator(p.locators[1])->hasPosition = true;
  db.GetLocator(p.locators[1])->position = {4, 5, 6};
  CdnCalibPositions positions = {{p.nodes[0], {1, 1, 1}}, {p.nodes[1], {2, 2, 2}}};
  CdnCalibCameras cameras;
  CdnCamParam placed = p.truth.cameras[0];
  // A deliberately wrong size. The installed camera is expected to keep the 4000 of the shot's
  // previous record, so 11 would reveal that the table's size was taken.
  placed.width = 11, placed.height = 22;
  cameras[p.shots[0]] = placed;
  CdnCalibResiduals residuals = {{p.nodes[0], {{p.shots[0], 0.25}}}};
  NotificationRecorder recorder({15000000});
  // The pointer is read again at the end of the test, after an undo and a redo, so the kernel has
  // to keep the action alive once DoAction has received it.
  auto* action = new CdnCalibrateAction(&k.Calib(), positions, cameras, residuals, &db);
  // Built: the unplaced shot is marked uncalibrated at once.
  EXPECT_FALSE(db.GetShot(p.shots[2])->GetCamera().IsValid());
  k.Calib().DoAction(action);
  CdnCamParam now;
  db.GetShot(p.shots[0])->GetCamera().GetCamParam(now, -1);
  EXPECT_EQ(now.width, 4000.0);  // the previous record's size
  EXPECT_TRUE(now.valid);
  db.GetShot(p.shots[2])->GetCamera().GetCamParam(now, -1);
  EXPECT_EQ(now.position.x, 0.0);
  EXPECT_TRUE(db.GetLocator(p.locators[0])->hasPosition);
  // The residual was given under the node's entity id and is found on the marker filed under the
  // locator id, so the action has to map one to the other.
  EXPECT_EQ(db.GetMarkerDatabase().Get(4, 0, p.shots[0], p.locators[0])->re, 0.25);
  ASSERT_EQ(k.Undo(), 1);
  EXPECT_FALSE(db.GetLocator(p.locators[0])->hasPosition);
  EXPECT_TRUE(db.GetLocator(p.locators[1])->hasPosition);
  EXPECT_EQ(db.GetLocator(p.locators[1])->position.x, 4.0);
  db.GetShot(p.shots[2])->GetCamera().GetCamParam(now, -1);
  EXPECT_TRUE(now.valid);
  EXPECT_EQ(now.position.x, 1.0);
  ASSERT_EQ(k.Redo(), 1);
  EXPECT_FALSE(db.GetShot(p.shots[2])->GetCamera().IsValid());
  // Building the action counts for nothing here: the three notifications come from doing, undoing
  // and redoing it.
  EXPECT_EQ(recorder.Count(15000000, 6), 3);
  EXPECT_EQ(action->GetName().ToUtf8(), "Calibrate");
}

// HighResidual is truncated: 3.9 judges against 3, 4.0 against 4. A poor
// first pass in mode 0 runs a second pass; without geometric constraints no
// third pass runs. A dry run asks nothing and installs nothing.
TEST(CalibrationKernel, ThresholdPassesAndDryRun) {
  struct Case {
    double highResidual;
    bool accepted;
    int passes;
  };
  // The noise is chosen so that the residual falls between 3 and 3.9. A limit of 3.9 used as it
  // stands would accept it; cut down to 3 it refuses, and a second pass runs.
  const Case cases[] = {{3.9, false, 2}, {4.0, true, 1}};
  for (const Case& c : cases) {
    // Declared before the kernel that receives its address, so it is destroyed after the kernel.
    CdnPreferencesKernel preferences;
    preferences.GetPreferences().SetHighResidual(c.highResidual);
    CalibTestKernel k(&preferences);
    MakeProject(k.Db(), 8, 30, 60, 2.9, 8);
    NotificationRecorder recorder({1000003, CdnCalibrationNotifier::kType});
    const std::string before = CalibDump(k.Db());
    CdnCalibrationResult result;
    testing::internal::CaptureStdout();
    k.Calibrate(result, 0, true);
    testing::internal::GetCapturedStdout();
    EXPECT_GT(result.residual, 3.0) << c.highResidual;
    EXPECT_LT(result.residual, 3.9) << c.highResidual;
    EXPECT_EQ(result.accepted, c.accepted) << c.highResidual;
    EXPECT_EQ(k.lastPasses, c.passes) << c.highResidual;
    EXPECT_TRUE(recorder.prompts.empty());
    // A dry run still publishes the calibration notifier when the result is accepted; the dump
    // comparison below shows that nothing was installed.
    EXPECT_EQ(recorder.Count(CdnCalibrationNotifier::kType, 1), c.accepted ? 1 : 0);
    EXPECT_EQ(CalibDump(k.Db()), before);
  }
}

// A poor result in mode 0 with a geometric constraint in the database runs
// the third, unconstrained pass; still poor, only the question is shown.
TEST(CalibrationKernel, ThirdPassWithConstraints) {
  CalibTestKernel k;
  Project p = MakeProject(k.Db(), 8, 30, 60, 5.0, 9);
  // The presence of this constraint is what makes a third pass possible, since that pass repeats
  // the calibration without constraints.
  AddDistanceConstraint(k.Db(), p, 1.0);
  NotificationRecorder recorder({1000003, CdnCalibrationNotifier::kType});
  recorder.answer = [](CdnNotifier* n) {
    if (auto* prompt = dynamic_cast<CdnMessagePromptNotifier*>(n)) prompt->answer = 4;
  };
  CdnCalibrationResult result;
  testing::internal::CaptureStdout();
  k.Calibrate(result, 0, false);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(k.lastPasses, 3);
  EXPECT_FALSE(result.accepted);
  EXPECT_GT(result.residual, 3.0);
  // Three passes still lead to a single question, so the user is asked about the final result and
  // not after each pass.
  ASSERT_EQ(recorder.prompts.size(), 1u);
  EXPECT_EQ(recorder.prompts[0].ToUtf8().rfind("Cameras were not optimally calibrated.", 0), 0u);
  EXPECT_EQ(recorder.Count(CdnCalibrationNotifier::kType), 0);
}

// A calibration whose bundle is refused for its size (dense camera model,
// no memory budget) is a failure the user is told about: an error box, not
// accepted, nothing installed, no success.
class TinyBudgetKernel : public CalibTestKernel {
protected:
  // Replaces the factory through which the kernel obtains its calibrator. The budget has to be set
  // here, before the calibrator is returned, because the test has no access to it during
  // Calibrate.
  std::unique_ptr<CdnCalibrator> CreateCalibrator() override {
    auto calibrator = std::make_unique<CdnCalibrator>(this);
    calibrator->GetDataSet().holder->driver->options.denseMemoryBudget = 1;
    return calibrator;
  }
};

TEST(CalibrationKernel, RefusedSolveIsReported) {
  TinyBudgetKernel k;
  MakeProject(k.Db(), 6, 20, 0, 0.3, 10);
  // The lens type is changed on the devices after the project is built. Together with the tiny
  // budget it makes the solver refuse the bundle.
  for (auto it = k.Db().GetCameraDeviceIterator(); !it.IsDone(); it.Next())
    it.Current()->SetLensType(0x51);
  NotificationRecorder recorder({1000003, CdnCalibrationNotifier::kType});
  std::vector<std::int32_t> kinds;
  recorder.answer = [&](CdnNotifier* n) {
    if (auto* prompt = dynamic_cast<CdnMessagePromptNotifier*>(n)) kinds.push_back(prompt->kind);
  };
  const std::string before = CalibDump(k.Db());
  const int undo = k.UndoCount();
  CdnCalibrationResult result;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  k.Calibrate(result, 0, false);
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  // The project itself meets the precondition, so the failure belongs to the run and `possible`
  // stays true.
  EXPECT_TRUE(result.possible);
  EXPECT_FALSE(result.accepted);
  ASSERT_EQ(recorder.prompts.size(), 1u);
  EXPECT_NE(recorder.prompts[0].ToUtf8().find("too large"), std::string::npos);
  // Exactly one prompt, of kind 0, the error box. A question would have offered to install cameras
  // that the refused run did not produce.
  EXPECT_EQ(kinds, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(recorder.Count(CdnCalibrationNotifier::kType), 0);
  EXPECT_EQ(k.UndoCount(), undo);
  EXPECT_EQ(CalibDump(k.Db()), before);
}
