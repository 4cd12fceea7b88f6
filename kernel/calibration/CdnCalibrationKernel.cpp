/*
 * Decides whether a project can be calibrated, runs the calibrator and installs the outcome as an
 * action. Calibrate first asks CanCalibrate, then makes one or more passes, judges each by the
 * mean residual of the user locators' markers, and submits a CdnCalibrateAction if the outcome may
 * be installed. Beside that, the kernel serves two data items, the edge length and the axes
 * quality. The quality is measured from the triedron's points and the reference shot, which
 * OnDocumentLoaded must choose first.
 */
#include "kernel/calibration/CdnCalibrationKernel.h"

#include "catalog/generated/CatalogIds.h"
#include "kernel/calibration/CdnCalibrateAction.h"
#include "database/elements/CdnCalibElement.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarkerDatabase.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnMessageServer.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "kernel/base/CdnDataRejectedNotifier.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "kernel/scenegraph/CsgKernel.h"

#include <cmath>
#include <map>
#include <memory>
#include <numbers>

namespace zp {
inline namespace calibration_kernel {

namespace {

constexpr std::int32_t kKernelMarkerCategory = 4, kKernelMarkerSub = 0;
// The driver's code for a run whose bundle was refused for its size.
constexpr int kRunRefusedForSize = 15;
// Shown when a run was refused because its dense solve would not fit in
// memory: the user is told instead of getting a silent failure.
constexpr char16_t kTooLargeText[] =
    u"The calibration could not be computed: the problem is too large for the memory available.";

// Types 1 and 3 are the ones that count, both for the minimum in CanCalibrate and for the mean
// residual. Other locators can be computed without influencing either.
bool kernelIsUserLocator(const CsgLocator& node) {
  const CdnLocator* locator = node.GetLocator();
  return locator && (locator->type == 1 || locator->type == 3);
}

// Has no special case for a zero-length vector; UpdateAxesQuality tests its final number with
// isfinite instead.
CdnVect3<double> kernelUnit(const CdnVect3<double>& v) { return v / v.Length(); }

}  // namespace

CdnCalibrationNotifier::~CdnCalibrationNotifier() = default;
CdnCalibrationSuccessNotifier::~CdnCalibrationSuccessNotifier() = default;

CdnCalibrationKernel::CdnCalibrationKernel() {
  referenceCamera.type = kCameraTypeRectilinearP234Inverse;
  referenceCamera.position = {0.0, 0.0, 0.0};
  referenceCamera.rotation = CdnMatrix33();
  referenceCamera.focal = 10.0;
  referenceCamera.principalX = referenceCamera.principalY = 0.0;
  referenceCamera.aspect = 1.0;
  Reset();
}

CdnCalibrationKernel::~CdnCalibrationKernel() = default;

void CdnCalibrationKernel::RegisterIds() {
  RegisterItemRanges(kDialogItemsBefore, kDialogItemsAfter, kDataItemsBefore, kDataItemsAfter, kCommandItemsBefore,
                     kCommandItemsAfter);
}

void CdnCalibrationKernel::ExecuteCommand(CdnDataControl& record) {
  if (record.GetCommandId() != kEdgeLengthItem) return;
  const double x = record.GetDoubleValue();
  const CdnString label = CdnMessageServer::Instance().GetMessage(kMsgEdgeLengthLabel);
  // Both limits are themselves accepted. A value outside them is reported with the record it came
  // in, and edgeLength keeps its former value.
  if (x < kMinEdgeLength) {
    CdnDataRejectedNotifier notifier(record);
    notifier.SetAboveMessage(label, kMinEdgeLength);
    Publish(&notifier);
  } else if (x > kMaxEdgeLength) {
    CdnDataRejectedNotifier notifier(record);
    notifier.SetBelowMessage(label, kMaxEdgeLength);
    Publish(&notifier);
  } else {
    edgeLength = x;
  }
}

void CdnCalibrationKernel::UpdateCommand(CdnDataControl& record) {
  if (record.GetCommandId() == kEdgeLengthItem) {
    record.SetDoubleValue(edgeLength);
  } else if (record.GetCommandId() == kAxesQualityItem) {
    record.SetReadOnly(true);
    // A negative quality is shown as an empty text; 0 and above appear as a number.
    if (axesQuality >= 0.0)
      record.SetDoubleValue(axesQuality);
    else
      record.SetText(CdnString());
  }
}

void CdnCalibrationKernel::Reset() {
  axesQuality = 0.0;
  edgeLength = 1.0;
  referenceShot = nullptr;
  referenceMode = 1;
  firstProgressive = true;
  // Reset also runs from the constructor, before a data server can be connected, so the refresh
  // has to be conditional.
  if (HasDataServer()) Refresh(kAxesQualityItem, kRefreshEverything);
}

void CdnCalibrationKernel::OnDocumentLoaded() {
  CdnDatabase* database = GetDatabase();
  if (!database) return;
  // Cleared first so that no shot of an earlier document survives the lookup. The selected shot is
  // preferred; if the selection is empty or its id is not a shot, the first shot of the database
  // is taken.
  referenceShot = nullptr;
  auto selection = database->GetSelection(1);
  if (!selection.IsDone()) referenceShot = database->GetShot(selection.Current());
  if (!referenceShot) {
    auto shots = database->GetShotIterator();
    if (!shots.IsDone()) referenceShot = shots.Current();
  }
  if (referenceShot) UpdateAxesQuality();
}

CdnCalibTriedron* CdnCalibrationKernel::GetCalibrationTriedron() {
  CdnDatabase* database = GetDatabase();
  if (!database) return nullptr;
  for (auto it = database->GetCalibElementIterator(); !it.IsDone(); it.Next())
    if (auto* triedron = dynamic_cast<CdnCalibTriedron*>(it.Current())) return triedron;
  return nullptr;
}

CsgCamera* CdnCalibrationKernel::FindShotCameraNode(CdnShot* shot) {
  CdnDatabase* database = GetDatabase();
  if (!shot || !database) return nullptr;
  for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* camera = dynamic_cast<CsgCamera*>(it.Current()); camera && camera->GetShotId() == shot->GetId())
      return camera;
  return nullptr;
}

// Appends without clearing, so the caller must pass an empty list to get just the edges of this
// database. The return value tells whether this call added something, not whether the list has
// content.
bool CdnCalibrationKernel::GetCalibrationEdges(std::vector<CdnCalibEdge*>& edges) {
  CdnDatabase* database = GetDatabase();
  if (!database) return false;
  bool appended = false;
  for (auto it = database->GetCalibElementIterator(); !it.IsDone(); it.Next())
    if (auto* edge = dynamic_cast<CdnCalibEdge*>(it.Current())) {
      edges.push_back(edge);
      appended = true;
    }
  return appended;
}

// Needs two shots, eight user locators with markers in at least two shots, and two shots with at
// least seven markers. Eight user locators marked in both of two shots pass: each is seen twice
// and each shot holds eight markers. With seven such locators the first count fails. The inner
// loops stop at 2 and 7 because higher counts change nothing.
bool CdnCalibrationKernel::CanCalibrate() {
  CdnDatabase* database = GetDatabase();
  if (!database) return false;
  if (database->GetShotIterator().Count() < 2) return false;
  CdnMarkerDatabase& markers = database->GetMarkerDatabase();
  int seenTwice = 0;
  for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* node = dynamic_cast<CsgLocator*>(it.Current());
    if (!node || !kernelIsUserLocator(*node)) continue;
    CdnMarkerIterator m;
    markers.IterateShots(m, kKernelMarkerCategory, kKernelMarkerSub, 0, node->GetLocatorId());
    int count = 0;
    for (; m.IsValid() && count < 2; m.Next())
      ++count;
    if (count >= 2) ++seenTwice;
  }
  if (seenTwice < 8) return false;
  int wellMarked = 0;
  for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnMarkerIterator m;
    markers.IterateDimension4(m, kKernelMarkerCategory, kKernelMarkerSub, it.Current()->GetId(), 0);
    int count = 0;
    for (; m.IsValid() && count < 7; m.Next())
      ++count;
    if (count >= 7) ++wellMarked;
  }
  return wellMarked >= 2;
}

void CdnCalibrationKernel::UpdateAxesQuality() {
  axesQuality = 0.0;
  CdnCalibTriedron* triedron = GetCalibrationTriedron();
  // Four points are needed: p[0] is the origin and p[1] to p[3] lie on the axes. With fewer, or
  // without a reference shot, the quality stays 0.
  if (!triedron || !referenceShot || triedron->GetPoints().Count() <= 3) return;
  CdnVect3<double> p[4];
  for (int i = 0; i < 4; ++i) {
    triedron->GetPoint(i, p[i]);
    // In mode 2 the stored points are pixels and must be unprojected through the shot's camera;
    // otherwise they are used as they are.
    if (referenceMode == 2) {
      const double pixel[2] = {p[i].x, p[i].y};
      CdnCamParam camera;
      referenceShot->GetCamera().GetCamParam(camera, -1);
      p[i] = camera.Unproject(pixel);
    }
    // Y and z change sign before the comparison with the reference camera's frame, and only the
    // direction is kept.
    p[i] = kernelUnit({p[i].x, -p[i].y, -p[i].z});
  }
  // The reference camera's frame: local = R^T (world - centre).
  const CdnMatrix33 rt = referenceCamera.rotation.Transposed();
  auto local = [&](const CdnVect3<double>& w) { return rt * (w - referenceCamera.position); };
  const CdnVect3<double> o = local({0, 0, 0}), x = local({1, 0, 0}), y = local({0, 1, 0}), z = local({0, 0, 1});
  // Each normal belongs to the plane through the camera centre, the origin and one axis point: n
  // for the reference axes, m for the marked ones. Comparing planes makes the distance of a point
  // along its ray irrelevant.
  const CdnVect3<double> n[3] = {kernelUnit(o.Cross(x)), kernelUnit(o.Cross(y)), kernelUnit(o.Cross(z))};
  const CdnVect3<double> m[3] = {kernelUnit(p[0].Cross(p[1])), kernelUnit(p[0].Cross(p[2])),
                                 kernelUnit(p[0].Cross(p[3]))};
  double sum = 0.0;
  for (int a = 0; a < 3; ++a) {
    // Both normals have unit length, so the divisor is 2 and the expression comes down to the arc
    // cosine of their dot product.
    double angle = std::fabs(std::acos(2.0 * n[a].Dot(m[a]) / (n[a].Length() + m[a].Length())));
    // A plane has two opposite normals, so the angle is folded to at most a right angle: 170
    // degrees counts as 10.
    if (angle > std::numbers::pi / 2) angle = std::numbers::pi - angle;
    sum += angle;
  }
  // Perfect agreement gives 100. Deviations of 9 degrees on each of the three planes add up to 27,
  // and (90 - 27) / 90 gives 70. A sum above 90 degrees makes the quality negative, which
  // UpdateCommand shows as blank.
  const double quality = (std::numbers::pi / 2 - sum) / (std::numbers::pi / 2) * 100.0;
  // A plane that cannot be formed (a point at the camera centre) leaves the
  // quality at 0 rather than "not a number".
  if (std::isfinite(quality)) axesQuality = quality;
  if (HasDataServer()) Refresh(kAxesQualityItem, kRefreshEverything);
}

// The mean is over markers, not locators, so a locator seen in many shots weighs more. Residuals
// 1, 2 and 6 give 3. The value -1 means that no user locator had a residual, and callers must test
// for it before comparing with a threshold.
double CdnCalibrationKernel::MeanUserMarkerResidual(const CdnCalibResiduals& residuals, CdnDatabase& database) {
  double sum = 0.0;
  int count = 0;
  for (const auto& point : residuals) {
    auto* node = dynamic_cast<CsgLocator*>(database.GetEntity(point.first));
    if (!node || !kernelIsUserLocator(*node)) continue;
    for (const auto& r : point.second)
      sum += r.second, ++count;
  }
  return count ? sum / count : -1.0;
}

// The answer is read as soon as Publish returns, so a subscriber has to fill it in during the
// call.
std::int32_t CdnCalibrationKernel::Prompt(const CdnString& text, std::int32_t kind, std::int32_t buttons) {
  CdnMessagePromptNotifier notifier(text, kind, buttons);
  Publish(&notifier);
  return notifier.answer;
}

// Mode 1 makes a single pass, asks no question and installs only a residual within the threshold.
void CdnCalibrationKernel::CalibrateProgressive() {
  CdnCalibrationResult result;
  Calibrate(result, 1, false);
}

// Mode 0 can make up to three passes and lets the user decide about a high residual; mode 1 makes
// one pass. A dry run computes and fills in the result but neither prompts nor installs. If
// calibration is not possible, the result stays at its defaults.
void CdnCalibrationKernel::Calibrate(CdnCalibrationResult& result, std::int32_t mode, bool dryRun) {
  result = CdnCalibrationResult();
  calibrating = true;
  lastPasses = 0;
  CdnDatabase* database = GetDatabase();
  if (database && CanCalibrate()) {
    result.possible = true;
    CdnCalibPositions positions;
    CdnCalibCameras cameras;
    CdnCalibResiduals residuals;
    std::unique_ptr<CdnCalibrator> calibrator = CreateCalibrator();
    if (sceneKernel) {
      // Without a current world space the first valid one in the database becomes current, so that
      // the calibrator works in it and no second one is added at the end.
      if (!sceneKernel->GetCurrentWorldSpace())
        for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next())
          if (auto* space = dynamic_cast<CsgWorldSpace*>(it.Current()); space && space->IsValid(database, nullptr)) {
            sceneKernel->SetCurrentWorldSpace(space);
            break;
          }
      calibrator->SetWorldSpace(dynamic_cast<CsgWorldSpace*>(sceneKernel->GetCurrentWorldSpace()));
    }
    const CdnPreferences* preferences = GetPreferences();
    // The fraction is cut off: a preference of 3.7 gives 3, so a mean of 3.5 already counts as
    // high.
    const double threshold = std::trunc(preferences ? preferences->GetHighResidual() : 3.0);
    bool refused = false;
    auto pass = [&](double focalFactor, bool constraints) {
      // The three maps are shared by the passes, and what is installed later is whatever the last
      // pass left in them, so each pass starts from empty ones.
      positions.clear(), cameras.clear(), residuals.clear();
      ++lastPasses;
      calibrator->Run(&positions, &cameras, &residuals, *database, focalFactor, constraints);
      // Once set, the refusal stays set and stops further passes.
      refused = refused || calibrator->GetLastRunCode() == kRunRefusedForSize;
      return MeanUserMarkerResidual(residuals, *database);
    };
    // Without a user-locator residual (r < 0) nothing can be judged: the
    // result is poor, never a success.
    auto poor = [&](double r) { return residuals.empty() || r < 0.0 || r > threshold; };
    double r = pass(1.0, true);
    bool bad = poor(r);
    // The second pass starts from a different focal factor; the third goes back to 1.0 but leaves
    // out the geometric constraints. With a threshold of 3, means of 5, 4 and 2 use all three
    // passes, and the user is told that the constraints were not used.
    if (mode == 0 && bad && !refused) {
      r = pass(1.5, true);
      bad = poor(r);
    }
    bool hasConstraints = database->GetGeometricConstraintIterator().Count() > 0;
    if (mode == 0 && bad && hasConstraints && !refused) {
      r = pass(1.0, false);
      if (!dryRun && r >= 0.0 && r <= threshold)
        Prompt(CdnMessageServer::Instance().GetMessage(kMsgCalibrationConstraintsUnused), 2, 0);
    }
    // Answer 3 stands for going ahead and is preset, so a run that raises no question can be
    // installed.
    std::int32_t answer = 3;
    if (refused) {
      // The size refusal is a failure the user hears of; nothing installs.
      if (!dryRun) Prompt(CdnString(kTooLargeText), 0, 0);
      bad = true;
      answer = 4;
    } else if (!dryRun && mode == 0 && r > threshold) {
      answer = Prompt(CdnMessageServer::Instance().GetMessage(kMsgCalibrationNotOptimalQuestion), 3, 2);
    }
    result.residual = r;
    result.accepted = !bad;
    bool install = false;
    // With a threshold of 3 and a mean of 3.4, mode 0 installs if the answer was 3, while mode 1
    // does not install at all. A negative mean blocks both.
    if (!dryRun && !refused) {
      if (mode == 0)
        install = r >= 0.0 && answer == 3;
      else if (mode == 1)
        install = r >= 0.0 && r <= threshold;
    }
    if (install) {
      if (result.accepted) {
        const CdnString text = mode == 1 && firstProgressive
                                   ? CdnString(
                                         u"Calibration successful\n\nCreation of a default coordinate system. "
                                         u"You might need to create your own coordinate system.")
                                   : CdnString(
                                         u"Calibration successful\n\nCreation of a default coordinate system. "
                                         u"You might need to create your own coordinate system.");
        if (mode == 1) firstProgressive = false;
        Prompt(text, 2, 0);
      }
      BeginActionGroup(CdnString());
      // Ids are noted before the action runs, so that elements no longer selected afterwards can
      // be selected again inside the same group.
      std::vector<std::int32_t> selected;
      for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next())
        if (it.Current() && database->IsSelected(it.Current()->GetId())) selected.push_back(it.Current()->GetId());
      // The action copies what it needs into its own maps, so the local results may go out of
      // scope while it waits in the undo list.
      DoAction(new CdnCalibrateAction(this, positions, cameras, residuals, database), false);
      CsgWorldSpace* space = calibrator->GetWorldSpace();
      // The calibrator's world space is added only if the scene still has none, so an existing
      // coordinate system is kept.
      if (space && sceneKernel && !sceneKernel->GetCurrentWorldSpace() && space->IsValid(database, nullptr)) {
        sceneKernel->AddObject(space, true, false);
        sceneKernel->ValidateWorldSpace();
      }
      for (std::int32_t id : selected)
        if (!database->IsSelected(id)) database->AddToSelection(id);
      EndActionGroup();
    }
  }
  // Cleared before the success notifier goes out, so subscribers no longer see a calibration in
  // progress. An accepted dry run is announced too, so the notifier does not imply that values
  // were installed.
  calibrating = false;
  if (result.accepted) {
    CdnCalibrationSuccessNotifier notifier;
    Publish(&notifier);
  }
}

}  // namespace calibration_kernel
}  // namespace zp
