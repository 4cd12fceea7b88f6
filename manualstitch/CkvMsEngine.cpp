// The engine of CkvMsWindow: points, validation, triangulation, resection,
// refinement and the checks of placed photos.
#include "manualstitch/CkvMsWindow.h"

#include "calibration/engine/CdnBundleSolve.h"
#include "calibration/engine/CdnCalibMiniBundle.h"
#include "calibration/engine/CdnRayIntersection.h"
#include "calibration/engine/CdnShotParamMask.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcThumbnailsView.h"
#include "geometry/camera/CdnRobustEstimator.h"
#include "geometry/camera/ReprojectionResidual.h"
#include "kernel/locator/CdnLocatorKernel.h"
#include "manualstitch/CkvMsHelpUi.h"
#include "manualstitch/CkvMsView.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <iostream>

namespace zp {
inline namespace manualstitch {

namespace {

constexpr std::int32_t kMsMarkerCategory = 4;
bool MsIsSkippedInRevalidation(std::int32_t kind) { return kind == CdnMarker::KindM || kind == CdnMarker::KindA; }

// Every marker of a locator: (shot id, marker).
std::vector<std::pair<int, CdnMarker*>> MsMarkersOfLocator(CdnDatabase* db, int locatorId) {
  std::vector<std::pair<int, CdnMarker*>> out;
  if (!db) return out;
  CdnMarkerIterator it;
  db->GetMarkerDatabase().IterateShots(it, kMsMarkerCategory, 0, 0, locatorId);
  // The pairs hold the addresses of the markers in the database, not copies, so a write through
  // them, such as the `ls = 0` in OnTheFlyStitch, changes the stored marker.
  for (; it.IsValid(); it.Next())
    out.emplace_back(it.Key(2), &it.Current());
  return out;
}

// Every marker of a shot: (locator id, marker).
std::vector<std::pair<int, CdnMarker*>> MsMarkersOfShot(CdnDatabase* db, int shotId) {
  std::vector<std::pair<int, CdnMarker*>> out;
  if (!db) return out;
  CdnMarkerIterator it;
  db->GetMarkerDatabase().IterateDimension4(it, kMsMarkerCategory, 0, shotId, 0);
  for (; it.IsValid(); it.Next())
    out.emplace_back(it.Key(3), &it.Current());
  return out;
}

// A null photo gives false and leaves `out` as it was, so a lookup's result can be passed straight
// in.
bool MsFirstRecord(CdnShot* shot, CdnCamParam& out) {
  return shot && shot->GetCamera().GetCamParam(out, kFirstElementId);
}

// Takes the result of a dynamic_cast directly: null, and a locator that was matched automatically,
// both give false.
bool MsIsUserPoint(const CsgLocator* node) { return node && node->IsAutoLocator() && !node->IsAutoMatched(); }

}  // namespace

// ---------------------------------------------------------------------------
// Helpers.

CdnDatabase* CkvMsWindow::GetDatabase() const { return m_editor.Database(); }

CdnLocatorKernel* CkvMsWindow::GetLocatorKernel() const {
  CfcEditorKernel* kernel = m_editor.Kernel();
  return kernel ? &kernel->Kernel().Locator() : nullptr;
}

CdnShot* CkvMsWindow::GetShot(int shotId) const {
  CdnDatabase* db = GetDatabase();
  return db ? db->GetShot(shotId) : nullptr;
}

// A photo counts as placed in two ways: its camera is valid, or OnTheFlyStitch gave it a pose and
// set kMsShotLocated. Triangulation accepts both, while choosing a seed camera and refusing a new
// resection look at validity itself.
bool CkvMsWindow::IsPlaced(int shotId) const {
  CdnShot* shot = GetShot(shotId);
  return shot && (shot->GetCamera().IsValid() || (shot->GetLoadFlags() & kMsShotLocated));
}

std::uint32_t CkvMsWindow::ShotFlags(int shotId) const {
  CdnShot* shot = GetShot(shotId);
  return shot ? shot->GetLoadFlags() : 0;
}

// The given word replaces the stored flags, so a caller changing one bit must start from
// ShotFlags, as in `ShotFlags(t) | kMsShotLocated`.
void CkvMsWindow::SetShotFlags(int shotId, std::uint32_t flags) {
  if (CdnShot* shot = GetShot(shotId)) shot->SetLoadFlags(flags);
}

// Resets only the centre and the rotation. The validity and the located flag stay as they are, so
// callers that withdraw a photo change those themselves.
void CkvMsWindow::ResetShotPose(int shotId) {
  CdnShot* shot = GetShot(shotId);
  if (!shot) return;
  shot->GetCamera().SetCentre(CdnVect3<double>(0, 0, 0), kFirstElementId);
  shot->GetCamera().SetRotation(CdnMatrix33(), kFirstElementId);
}

CdnMarker* CkvMsWindow::MarkerOf(int shotId, int locatorId) const {
  CdnDatabase* db = GetDatabase();
  return db ? db->GetMarkerDatabase().Get(kMsMarkerCategory, 0, shotId, locatorId) : nullptr;
}

CsgLocator* CkvMsWindow::FindPointNode(int locatorId) const {
  for (CsgLocator* node : m_points)
    if (node->GetLocatorId() == locatorId) return node;
  return nullptr;
}

// Takes a scene node's id, where FindPointNode takes a locator id; the two are separate numbers
// for one point. The index holds only until m_points is next rebuilt.
int CkvMsWindow::PointIndexOfNode(int nodeId) const {
  for (std::size_t i = 0; i < m_points.size(); ++i)
    if (m_points[i]->GetId() == nodeId) return static_cast<int>(i);
  return -1;
}

bool CkvMsWindow::IsWrong(int locatorId, int shotId) const {
  const auto it = m_wrongByLocator.find(locatorId);
  return it != m_wrongByLocator.end() && it->second.count(shotId);
}

bool CkvMsWindow::IsConfirmed(int locatorId, int shotId) const {
  const auto it = m_confirmedByLocator.find(locatorId);
  return it != m_confirmedByLocator.end() && it->second.count(shotId);
}

// Confirmation by the user outweighs a failed check. A marker not marked wrong counts, one marked
// wrong does not, and one both wrong and confirmed counts again.
bool CkvMsWindow::ObservationCounts(int locatorId, int shotId) const {
  return !IsWrong(locatorId, shotId) || IsConfirmed(locatorId, shotId);
}

// Each relation is held twice, by photo and by locator, so that either side can be looked up
// directly. Both maps must change together; adding a pair that is already there changes nothing.
void CkvMsWindow::AddRelation(std::map<int, std::set<int>>& byShot, std::map<int, std::set<int>>& byLocator,
                              int locatorId, int shotId) {
  byShot[shotId].insert(locatorId);
  byLocator[locatorId].insert(shotId);
}

// Looks entries up with find so that removing an unknown pair creates no entry. A set emptied here
// stays in its map, so readers test for a member and not for the key.
void CkvMsWindow::RemoveRelation(std::map<int, std::set<int>>& byShot, std::map<int, std::set<int>>& byLocator,
                                 int locatorId, int shotId) {
  if (auto it = byShot.find(shotId); it != byShot.end()) it->second.erase(locatorId);
  if (auto it = byLocator.find(locatorId); it != byLocator.end()) it->second.erase(shotId);
}

// ---------------------------------------------------------------------------
// Points and counts.

void CkvMsWindow::Initialise() {
  m_confirmedByShot.clear();
  m_confirmedByLocator.clear();
  m_points.clear();
  m_cameraNodes.clear();
  CdnDatabase* db = GetDatabase();
  if (db) {
    std::vector<CsgLocator*> nodes;
    // The nodes are gathered first, so the entity iterator is finished before validation begins to
    // move points in the database.
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* node = dynamic_cast<CsgLocator*>(it.Current()); MsIsUserPoint(node)) nodes.push_back(node);
    for (CsgLocator* node : nodes) {
      // The node must be in m_points before it is validated: ValidateLocator stores the new
      // position through FindPointNode, which searches that list, and the scene node would
      // otherwise stay where it was.
      m_points.push_back(node);
      std::set<int> outliers;
      ValidateLocator(node->GetId(), outliers);
      // The confirmed relation is rebuilt from the markers themselves: `ls == 1` is what
      // PlacePointInShot leaves on a marker that the user moved.
      for (const auto& [shotId, marker] : MsMarkersOfLocator(db, node->GetLocatorId()))
        if (marker->ls == 1) AddRelation(m_confirmedByShot, m_confirmedByLocator, node->GetLocatorId(), shotId);
    }
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* camera = dynamic_cast<CsgCamera*>(it.Current())) {
        CsgShotCamEditor editor(camera);
        m_cameraNodes[editor.GetShotId()] = camera;
      }
    // RevalidateLocatedShots goes through this set, so it has to be filled before the call at the
    // end.
    m_stitchedShots.clear();
    for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
      if (IsPlaced(it.CurrentId())) m_stitchedShots.insert(it.CurrentId());
  }
  UpdateMatchCount();
  RevalidateLocatedShots();
}

// The current and the hovered point are indexes into m_points, so they are set again here for the
// node to select. When no node has that id they keep their old values; a caller that has deleted a
// point must reset them first.
void CkvMsWindow::RebuildPointList(int selectNodeId) {
  m_points.clear();
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* node = dynamic_cast<CsgLocator*>(it.Current());
    if (!MsIsUserPoint(node)) continue;
    if (node->GetId() == selectNodeId) {
      m_currentPoint = static_cast<int>(m_points.size());
      m_hoveredPoint = m_currentPoint;
    }
    m_points.push_back(node);
  }
}

// A point seen in the target photo is matched when at least two other placed photos see it with
// markers that count. With markers in target 7 and in placed photos 1 and 2 it is matched; if the
// one in 2 is wrong and unconfirmed, `seen` is 1 and the point is partial.
void CkvMsWindow::UpdateMatchCount() {
  m_matchedCount = 0;
  int partial = 0;
  std::vector<int> states;
  for (CsgLocator* node : m_points) {
    const int locatorId = node->GetLocatorId();
    if (!MarkerOf(m_targetShot, locatorId)) continue;
    int seen = 0;
    for (const auto& [shotId, marker] : MsMarkersOfLocator(GetDatabase(), locatorId))
      if (shotId != m_targetShot && IsPlaced(shotId) && ObservationCounts(locatorId, shotId)) ++seen;
    if (seen > 1) {
      ++m_matchedCount;
      states.push_back(1);
    } else {
      ++partial;
      states.push_back(0);
    }
  }
  const QString text =
      m_matchedCount > 1 ? tr("%1 points matched").arg(m_matchedCount) : tr("%1 point matched").arg(m_matchedCount);
  // One matched point enables the button, while OnTheFlyStitch reads the same count and returns at
  // once unless it is above 3.
  if (m_ui.m_pPBStitch) m_ui.m_pPBStitch->setEnabled(m_matchedCount > 0);
  if (m_ui.m_pHelpUi) {
    m_ui.m_pHelpUi->SetState(m_matchedCount, partial, states, text);
    m_ui.m_pHelpUi->update();
  }
}

void CkvMsWindow::SelectHoveredPoint() {
  m_currentPoint = m_hoveredPoint;
  UpdateMatchCount();
}

void CkvMsWindow::ClearCurrentPoint() {
  m_currentPoint = -1;
  UpdateMatchCount();
}

void CkvMsWindow::SelectNextPoint() {
  if (m_points.empty()) {
    m_currentPoint = -1;
    return;
  }
  // Wraps at the end and also starts the round: with three points, 2 goes to 0, and -1 (no point)
  // goes to 0 as well.
  m_currentPoint = m_currentPoint + 1 >= static_cast<int>(m_points.size()) ? 0 : m_currentPoint + 1;
}

// ---------------------------------------------------------------------------
// Placing a point.

void CkvMsWindow::PlacePoint() {
  CkvMsView* pane = PaneWithMouse();
  if (!pane || pane->GetShot() == -1) return;
  const CdnVect2<double> shotPoint = pane->PlacedShotPoint();
  PlacePointInShot(pane->GetShot(), shotPoint.x, shotPoint.y, pane == m_ui.m_pLeftView);
}

// A click does one of three things: with no current point it makes a new locator, with a current
// point already marked in this photo it moves that marker, otherwise it adds a marker. The point
// is then checked, and the target photo's resection is tried again with the new evidence.
void CkvMsWindow::PlacePointInShot(int shot, double x, double y, bool fromLeftPane) {
  CdnDatabase* db = GetDatabase();
  CdnLocatorKernel* kernel = GetLocatorKernel();
  if (!db || !kernel || !db->GetShot(shot)) return;
  CdnMarker marker;
  marker.SetPosition2D(x, y);
  marker.kind = CdnMarker::KindS;
  marker.ls = 0;
  if (m_currentPoint < 0 || m_currentPoint >= static_cast<int>(m_points.size())) {
    const int nodeId = kernel->AddLocator(marker, shot, true);
    if (auto* node = dynamic_cast<CsgLocator*>(db->GetEntity(nodeId)))
      if (CdnLocator* locator = node->GetLocator()) {
        locator->type = 3;
        locator->origin = CdnLocator::UserMade;
      }
    // Makes the new node the current point, which lets the block after this branch validate it. If
    // the node is not found the index stays out of range and that block is skipped.
    RebuildPointList(nodeId);
  } else {
    CsgLocator* node = m_points[m_currentPoint];
    const int locatorId = node->GetLocatorId();
    if (MarkerOf(shot, locatorId)) {
      kernel->MoveMarker(marker, shot, node->GetId());
      // Moving or clicking an existing marker is the user's confirmation. The marker is fetched
      // again and `ls` set after the move, because the one handed to MoveMarker carries 0.
      if (CdnMarker* moved = MarkerOf(shot, locatorId)) moved->ls = 1;
      if (m_wrongByShot[shot].count(locatorId)) AddRelation(m_confirmedByShot, m_confirmedByLocator, locatorId, shot);
    } else {
      kernel->AddMarker(marker, shot, node->GetId());
    }
  }
  if (m_currentPoint >= 0 && m_currentPoint < static_cast<int>(m_points.size())) {
    CsgLocator* node = m_points[m_currentPoint];
    const int locatorId = node->GetLocatorId();
    std::set<int> outliers;
    if (ValidateLocator(node->GetId(), outliers)) {
      CdnShot* s = db->GetShot(shot);
      if (s && s->GetCamera().IsValid()) {
        // Counts the points of this photo that fail the check although the user insists on them.
        // With four or more, the photo's own pose is suspected instead of the points, and a new
        // resection is tried.
        int both = 0;
        for (int l : m_wrongByShot[shot])
          both += static_cast<int>(m_confirmedByShot[shot].count(l));
        if (both > 3) MisplacedPhotoTest(shot);
      }
      // Photos in which the user already confirmed this point are taken out, so the warning is not
      // repeated for them.
      for (int confirmed : m_confirmedByLocator[locatorId])
        outliers.erase(confirmed);
      if (!outliers.empty()) {
        QString text =
            tr("Your manual point appears to be located in the wrong place in one or more images. "
               "Check the location of your point in ");
        for (int o : outliers)
          if (CdnShot* flagged = db->GetShot(o)) text += flagged->GetName().ToQString() + QLatin1Char(' ');
        text += tr("If you are certain the point is placed correctly, click it to confirm the position.");
        AskBox({tr("Possible Error Detected"), text, tr("OK"), QString(), 2, QStringLiteral("showWrongLocator")});
      }
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (!fromLeftPane && IsSuggestionOn()) ComputeSuggestions(node->GetId(), shot);
    QGuiApplication::restoreOverrideCursor();
  }
  // The order matters: OnTheFlyStitch decides by the count that UpdateMatchCount has just stored,
  // and the revalidation comes last so that it judges the poses and relations that the stitch
  // left.
  UpdateMatchCount();
  OnTheFlyStitch(true);
  RevalidateLocatedShots();
  update();
}

// Tests a placed photo by removing its pose and letting OnTheFlyStitch compute one from the
// markers. If that succeeds the new pose stays; if not, the saved camera returns and the photo is
// marked held, which keeps later refinements from moving it.
void CkvMsWindow::MisplacedPhotoTest(int shotId) {
  CdnShot* shot = GetShot(shotId);
  if (!shot) return;
  const CdnCamera saved = shot->GetCamera();
  // A held photo is not among the cameras RefineCameras returns, so OnTheFlyStitch would fail for
  // it whatever the markers say.
  SetShotFlags(shotId, ShotFlags(shotId) & ~kMsShotHeld);
  ResetShotPose(shotId);
  // OnTheFlyStitch refuses a photo whose camera is valid, so the validity has to go as well as the
  // pose.
  shot->GetCamera().SetValid(false, kFirstElementId);
  const int matched = m_matchedCount, target = m_targetShot;
  // OnTheFlyStitch works on the target photo and wants more than three matched points. Both
  // members are lent to it for this one call and put back below on either outcome.
  m_matchedCount = 4;
  m_targetShot = shotId;
  if (OnTheFlyStitch(true)) {
    AskBox({tr("Misplaced Image"),
            tr("Based on the location of matching manual points, this image ") + shot->GetName().ToQString() +
                tr(" appears to be misplaced. This image is going to be unstitched and its position corrected. You "
                   "will need to resubmit the scene to validate its new position."),
            tr("OK"), QString(), 2, QStringLiteral("showMisplacedImage")});
    if (auto node = m_cameraNodes.find(shotId); node != m_cameraNodes.end() && node->second) {
      if (Cfc3DView* view = GetActive3DView()) {
        if (CfcThumbnailsView* strip = view->GetThumbnailsView()) strip->SetSelectedShots({shotId}, false, false);
        CsgShotCamEditor(node->second).SetFromShot(*shot);
        view->Refresh();
      } else {
        CsgShotCamEditor(node->second).SetFromShot(*shot);
      }
    }
  } else {
    SetShotFlags(shotId, (ShotFlags(shotId) & ~kMsShotManualCamera) | kMsShotHeld);
    shot->GetCamera() = saved;
  }
  m_matchedCount = matched;
  m_targetShot = target;
}

// ---------------------------------------------------------------------------
// Validation and triangulation.

bool CkvMsWindow::ValidateLocator(int nodeId, std::set<int>& outliers) {
  outliers.clear();
  CdnDatabase* db = GetDatabase();
  auto* node = db ? dynamic_cast<CsgLocator*>(db->GetEntity(nodeId)) : nullptr;
  if (!node) return false;
  const int locatorId = node->GetLocatorId();
  const auto markers = MsMarkersOfLocator(db, locatorId);
  if (markers.size() < 3) return false;
  CdnMarkerEstimator estimator(20, false);
  estimator.Parameters().minInliers = 2;
  // A negative threshold means not yet set. The first usable photo sets it to 8 thousandths of its
  // width, for example 32 pixels at a width of 4000, and later photos do not change it.
  estimator.Parameters().threshold = -1.0;
  std::set<int> observers;
  std::map<int, CdnModel_P2Cam> observations;
  for (const auto& [shotId, marker] : markers) {
    if (!IsPlaced(shotId)) continue;
    CdnModel_P2Cam datum;
    if (!MsFirstRecord(db->GetShot(shotId), datum.camera)) continue;
    marker->GetImagePoint(datum.pixel[0], datum.pixel[1]);
    estimator.AddDatum(shotId, datum, true);
    observations[shotId] = datum;
    if (estimator.Parameters().threshold < 0.0) estimator.Parameters().threshold = datum.camera.width / 1000.0 * 8.0;
    observers.insert(shotId);
  }
  if (observers.size() < 2) return false;
  std::set<int> inliers;
  bool found = false;
  CdnVect3<double> point;
  // Two rays cannot show which of them is at fault, so the mean of both residuals decides for the
  // pair. At a threshold of 32 pixels, residuals of 10 and 40 give 25 and both photos pass; 30 and
  // 50 give 40 and both are outliers.
  if (observers.size() == 2) {
    std::vector<CdnVect3<double>> origins, directions;
    for (const auto& [shotId, datum] : observations) {
      CdnVect3<double> direction;
      datum.camera.GetPixelRay(&direction.x, datum.pixel);
      origins.push_back(datum.camera.position);
      directions.push_back(direction);
    }
    const bool fixed[3] = {false, false, false};
    const double values[3] = {0, 0, 0};
    if (IntersectRaysWithFixedAxes(origins, directions, fixed, values, point)) {
      double sum = 0.0;
      for (const auto& [shotId, datum] : observations)
        sum += ReprojectionResidual(datum.camera, datum.pixel, point).Length();
      if (sum / 2.0 < estimator.Parameters().threshold) {
        inliers = observers;
        found = true;
      }
    }
  } else if (estimator.Run()) {
    estimator.GetInliers(inliers, 0);
    point = estimator.GetModel(0);
    found = true;
  }
  // When no point was found `inliers` is empty, so each observer becomes an outlier. A photo that
  // agrees loses an earlier wrong mark here, which keeps the relation in step with the latest
  // check.
  for (int shotId : observers) {
    if (inliers.count(shotId)) {
      RemoveRelation(m_wrongByShot, m_wrongByLocator, locatorId, shotId);
    } else {
      outliers.insert(shotId);
      AddRelation(m_wrongByShot, m_wrongByLocator, locatorId, shotId);
    }
  }
  // Without an agreed point the locator keeps its previous position.
  if (found) ApplyLocatorPositions({{locatorId, point}});
  return true;
}

// Computes the point without storing it. Pixels are added to `observations`, which is not cleared,
// so callers pass an empty map; it may hold entries even when the result is false.
bool CkvMsWindow::TriangulateLocator(int locatorId, bool excludeWrong, std::map<int, CdnVect2<double>>& observations,
                                     CdnVect3<double>& point) {
  CdnDatabase* db = GetDatabase();
  if (!db || !db->GetLocator(locatorId)) return false;
  std::vector<CdnVect3<double>> origins, directions;
  for (const auto& [shotId, marker] : MsMarkersOfLocator(db, locatorId)) {
    // A wrong marker is left out here even when the user confirmed it, unlike in
    // ObservationCounts: confirmation affects the counts and warnings, not the geometry.
    if (!IsPlaced(shotId) || (excludeWrong && IsWrong(locatorId, shotId))) continue;
    CdnCamParam record;
    if (!MsFirstRecord(db->GetShot(shotId), record)) continue;
    double pixel[2];
    marker->GetImagePoint(pixel[0], pixel[1]);
    CdnVect3<double> direction;
    record.GetPixelRay(&direction.x, pixel);
    origins.push_back(record.position);
    directions.push_back(direction);
    observations[shotId] = CdnVect2<double>(pixel[0], pixel[1]);
  }
  const bool fixed[3] = {false, false, false};
  const double values[3] = {0, 0, 0};
  return IntersectRaysWithFixedAxes(origins, directions, fixed, values, point);
}

// The position is kept both in the scene node and in the locator record, and both are written so
// that the view and later calculations agree. A locator outside m_points has only its record
// updated.
void CkvMsWindow::ApplyLocatorPositions(const std::map<int, CdnVect3<double>>& positions) {
  CdnDatabase* db = GetDatabase();
  for (const auto& [locatorId, p] : positions) {
    if (CsgLocator* node = FindPointNode(locatorId)) node->GetTransform().SetTranslation(p);
    if (CdnLocator* locator = db ? db->GetLocator(locatorId) : nullptr) locator->SetPosition(p);
  }
}

// ---------------------------------------------------------------------------
// Resection and refinement.

bool CkvMsWindow::OnTheFlyStitch(bool showMessages) {
  CdnDatabase* db = GetDatabase();
  CdnShot* target = GetShot(m_targetShot);
  // A photo located earlier by this method, whose camera is still not valid, passes this test, so
  // its pose is computed again as points are added.
  if (!db || !target || target->GetCamera().IsValid() || m_matchedCount <= 3) return false;
  const int t = m_targetShot;
  SetShotFlags(t, ShotFlags(t) | kMsShotManualCamera);
  CdnCamParam seed;
  bool seeded = false;
  // The starting camera comes from a valid photo taken with the same device. Photos located here
  // are passed over, since their focal length is itself a result of this refinement. If there is
  // none, the target's own record serves.
  for (auto it = db->GetShotIterator(); !it.IsDone() && !seeded; it.Next()) {
    CdnShot* shot = it.Current();
    if (shot && shot->GetCamera().IsValid() && !(shot->GetLoadFlags() & kMsShotLocated) &&
        shot->GetCamera().GetCameraDeviceId() == target->GetCamera().GetCameraDeviceId())
      seeded = MsFirstRecord(shot, seed);
  }
  if (!seeded) MsFirstRecord(target, seed);
  const double w = seed.width;

  CdnRobustPoseData data;
  data.camera = seed;
  std::set<int> candidates;
  // Each marker of the target whose point can be triangulated from the placed photos gives one
  // pair of pixel and 3D point; the others are left out.
  for (const auto& [locatorId, marker] : MsMarkersOfShot(db, t)) {
    if (!db->GetLocator(locatorId)) continue;
    std::map<int, CdnVect2<double>> observations;
    CdnVect3<double> point;
    if (!TriangulateLocator(locatorId, true, observations, point)) continue;
    double px, py;
    marker->GetImagePoint(px, py);
    data.pairs[locatorId] = {CdnVect2<double>(px, py), point};
    candidates.insert(locatorId);
  }
  CdnPoseEstimator estimator(1000, true);
  estimator.Parameters().minInliers = 4;
  // The limits tighten from step to step. At a width of 4000 the first pose accepts points within
  // 40 pixels, while the refined camera must reach a mean below 16.
  estimator.Parameters().threshold = w / 1000.0 * 10.0;
  estimator.SetData(data);
  if (!estimator.Run()) return false;
  std::set<int> inliers;
  estimator.GetInliers(inliers, 0);

  // The old verdicts on this photo were made against another pose, so they are dropped from all
  // four maps. The markers' `ls` goes too, or Initialise would read the old confirmations back.
  // This happens only once a pose has been found.
  m_wrongByShot[t].clear();
  m_confirmedByShot[t].clear();
  for (auto& entry : m_wrongByLocator)
    entry.second.erase(t);
  for (auto& entry : m_confirmedByLocator)
    entry.second.erase(t);
  for (const auto& [locatorId, marker] : MsMarkersOfShot(db, t))
    marker->ls = 0;
  for (int l : candidates)
    if (!inliers.count(l)) AddRelation(m_wrongByShot, m_wrongByLocator, l, t);

  std::map<int, CdnCamParam> initial{{t, estimator.GetModel(0)}}, refined;
  std::map<int, CdnVect3<double>> points;
  QElapsedTimer clock;
  clock.start();
  // The first pass moves only this camera and keeps the points fixed, so that a poor first pose
  // cannot pull the points along.
  const double r = RefineCameras({t}, inliers, initial, refined, points, true);
  std::cout << "Time refining resected camera : " << static_cast<double>(clock.elapsed()) << ".ms" << std::endl;
  // RefineCameras returns -1 without a database, which the lower bound rejects. A held photo is
  // missing from `refined`, and is refused too.
  if (!(r > 0.0 && r < w / 1000.0 * 4.0) || !refined.count(t)) return false;

  initial[t] = refined[t];
  std::set<int> shots{t};
  // The manual flag is set at the start of an attempt, even one that fails, so IsPlaced is needed
  // to keep photos without a pose out of the joint adjustment.
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    if ((it.Current()->GetLoadFlags() & kMsShotManualCamera) && IsPlaced(it.CurrentId())) shots.insert(it.CurrentId());
  std::set<int> locators;
  for (auto it = db->GetLocatorIterator(); !it.IsDone(); it.Next())
    if (it.Current()->origin == CdnLocator::UserMade) locators.insert(it.CurrentId());
  clock.restart();
  points.clear();
  RefineCameras(shots, locators, initial, refined, points, false);
  std::cout << "Time adjust manual cameras and tracks : " << static_cast<double>(clock.elapsed()) << ".ms" << std::endl;

  ApplyLocatorPositions(points);
  // Has to be read before the flag is set below; otherwise each photo would seem to have been
  // placed before, and the messages and list changes would be skipped.
  const bool hadLocated = target->GetLoadFlags() & kMsShotLocated;
  target->GetCamera().SetCamParam(refined[t], kFirstElementId);
  const bool placedBefore = target->GetCamera().IsValid() || hadLocated;
  SetShotFlags(t, ShotFlags(t) | kMsShotLocated | kMsShotManualCamera);
  for (auto& [shotId, record] : refined) {
    CdnShot* shot = db->GetShot(shotId);
    if (!shot) continue;
    CdnCamParam written = record;
    // A camera that was valid before the adjustment stays valid, whatever the refined record says.
    if (shot->GetCamera().IsValid()) written.valid = true;
    shot->GetCamera().SetCamParam(written, kFirstElementId);
  }
  // The adjustment may have moved several cameras, so the points are checked again. This must
  // follow the setting of kMsShotLocated, or the target would not count as an observer.
  for (CsgLocator* node : std::vector<CsgLocator*>(m_points)) {
    std::set<int> ignored;
    ValidateLocator(node->GetId(), ignored);
  }
  if (placedBefore) return true;
  int next = t;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    if (!IsPlaced(it.CurrentId())) {
      next = it.CurrentId();
      break;
    }
  // The target is placed by now, so the search above cannot return it: `next` still equal to `t`
  // means that no unplaced photo is left.
  if (next == t) {
    if (showMessages &&
        AskBox({tr("All Images Located"),
                tr("All unstitched images have been successfully located in the project. You can submit your "
                   "updated project for processing (recommended) or continue adding points."),
                tr("Submit"), tr("Continue"), 3, QStringLiteral("onTheFlyStitchCompleted")}) == 1)
      SubmitAfterStitch();
  } else {
    if (showMessages && !m_stitchedShots.count(t))
      AskBox({tr("Image Located"),
              tr("Enough information has been provided to locate this image in the project once it is resubmitted "
                 "to the server. You can stitch another image (recommended) , continue adding points, or submit "
                 "your project for processing."),
              tr("OK"), QString(), 2, QStringLiteral("onTheFlyStitch")});
    m_rightShots.push_back(t);
    m_stitchedShots.insert(t);
    if (auto it = std::find(m_leftShots.begin(), m_leftShots.end(), t); it != m_leftShots.end()) m_leftShots.erase(it);
    update();
  }
  return true;
}

// Adjusts pose and focal length of those photos in `shots` that are not held and returns the mean
// residual in pixels after it, or -1 without a database. Only the adjusted cameras go to
// `camsOut`, so the caller cannot overwrite a fixed one. With `restrictToCameras` the points stay
// fixed.
double CkvMsWindow::RefineCameras(const std::set<int>& shots, const std::set<int>& locators,
                                  const std::map<int, CdnCamParam>& camsIn, std::map<int, CdnCamParam>& camsOut,
                                  std::map<int, CdnVect3<double>>& pointsOut, bool restrictToCameras) {
  CdnDatabase* db = GetDatabase();
  if (!db) return -1.0;
  std::map<int, CdnCamParam> cameras = camsIn;
  CdnCalibMiniBundle::DeviceShots devices;
  std::set<int> all = shots, variable;
  for (int s : shots) {
    CdnShot* shot = db->GetShot(s);
    if (!shot) continue;
    // A placed photo starts from its stored record, which replaces the caller's; only an unplaced
    // one starts from `camsIn`.
    if (IsPlaced(s)) MsFirstRecord(shot, cameras[s]);
    devices[db->GetCameraDevice(shot->GetCamera().GetCameraDeviceId())].insert(s);
    if (!(shot->GetLoadFlags() & kMsShotHeld)) variable.insert(s);
  }
  // If no photo is held, nothing would be fixed while the cameras move. One further placed photo
  // per device, where there is one, joins `all` but not `variable`, and so serves as a fixed
  // reference.
  if (all == variable) {
    for (auto& [device, members] : devices) {
      for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
        CdnShot* shot = it.Current();
        const int s = it.CurrentId();
        if (all.count(s) || !IsPlaced(s) || db->GetCameraDevice(shot->GetCamera().GetCameraDeviceId()) != device)
          continue;
        MsFirstRecord(shot, cameras[s]);
        all.insert(s);
        members.insert(s);
        break;
      }
    }
  }
  CdnCalibMiniBundle::Observations observations;
  CdnCalibMiniBundle::Points points;
  std::set<int> variablePoints;
  for (int l : locators) {
    CdnLocator* locator = db->GetLocator(l);
    if (!locator) continue;
    std::map<int, CdnVect2<double>> seen;
    CdnVect3<double> point;
    // The point is computed from the placed photos, including those outside this adjustment; the
    // loop below keeps only the pixels of photos taking part.
    if (!TriangulateLocator(l, locator->origin == CdnLocator::UserMade, seen, point)) continue;
    points[l] = point;
    for (const auto& [s, pixel] : seen)
      if (all.count(s)) observations[s][l] = pixel;
    if (!restrictToCameras && locator->origin == CdnLocator::UserMade) variablePoints.insert(l);
  }
  // TriangulateLocator skips unplaced photos, so a photo being resected for the first time has no
  // observations yet. Its markers are added here, for points that were triangulated; without them
  // nothing would hold its camera.
  for (int s : variable) {
    if (IsPlaced(s)) continue;
    for (const auto& [l, marker] : MsMarkersOfShot(db, s)) {
      if (IsWrong(l, s) || !db->GetLocator(l) || !points.count(l)) continue;
      double px, py;
      marker->GetImagePoint(px, py);
      observations[s][l] = CdnVect2<double>(px, py);
    }
  }
  std::set<int> allPoints;
  for (const auto& entry : points)
    allPoints.insert(entry.first);
  CdnCalibMiniBundle bundle(devices, cameras, observations, points, 0);
  bundle.SetShots(devices, cameras, true, true);
  double residual = MeanObservationResidual(*bundle.GetObservations(), nullptr, bundle.GetExtraObservations(),
                                            bundle.GetShotMap(), bundle.GetPointMap(), variable, locators, false);
  std::cout << "Residual before : " << residual << "px." << std::endl;
  bundle.Adjust(kShotParamPose | kShotParamFocal, variable, all, variablePoints, allPoints);
  std::map<int, CdnCamParam> adjusted;
  bundle.GetCameras(adjusted);
  bundle.GetPoints(pointsOut);
  for (int s : variable)
    if (auto it = adjusted.find(s); it != adjusted.end()) camsOut[s] = it->second;
  residual = MeanObservationResidual(*bundle.GetObservations(), nullptr, bundle.GetExtraObservations(),
                                     bundle.GetShotMap(), bundle.GetPointMap(), variable, locators, false);
  std::cout << "Residual after : " << residual << "px." << std::endl;
  return residual;
}

// Withdraws the pose of a located photo that has lost its support. It needs at least four points,
// each counting in two or more other placed photos, and no marker that is wrong and unconfirmed.
// Four good points and one such marker already withdraw it.
void CkvMsWindow::RevalidateLocatedShots() {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  for (int s : std::set<int>(m_stitchedShots)) {
    if (!(ShotFlags(s) & kMsShotLocated)) continue;
    int good = 0;
    bool failed = false;
    for (const auto& [l, marker] : MsMarkersOfShot(db, s)) {
      if (MsIsSkippedInRevalidation(marker->kind)) continue;
      int seen = 0;
      for (const auto& [other, m] : MsMarkersOfLocator(db, l))
        if (other != s && IsPlaced(other) && ObservationCounts(l, other)) ++seen;
      if (!ObservationCounts(l, s)) failed = true;
      if (seen > 1) ++good;
    }
    if (good > 3 && !failed) continue;
    // With the flag gone, a photo without a valid camera no longer counts as placed, which can
    // lower the counts of photos later in this same pass.
    SetShotFlags(s, ShotFlags(s) & ~kMsShotLocated);
    ResetShotPose(s);
  }
}

// ---------------------------------------------------------------------------
// Suggestions and deletion.

void CkvMsWindow::ComputeSuggestions(int nodeId, int shotId) {
  CdnDatabase* db = GetDatabase();
  CdnLocatorKernel* kernel = GetLocatorKernel();
  auto* node = db ? dynamic_cast<CsgLocator*>(db->GetEntity(nodeId)) : nullptr;
  if (!node || !kernel) return;
  const int locatorId = node->GetLocatorId();
  const auto markers = MsMarkersOfLocator(db, locatorId);
  auto predict = [&](CdnVect3<double> point, std::map<std::int32_t, CdnVect2<double>> seeds) {
    kernel->TrackPointInShots(point, seeds);
    std::map<int, CdnVect2<double>> positions;
    for (const auto& [key, p] : seeds) {
      // A key may be a bare serial number or a full photo id. Cutting it to the serial and
      // building the id again gives the same result for both.
      const int s = MakeElementId(KindShot, key & kElementSerialMask);
      if (!MarkerOf(s, locatorId)) positions[s] = p;
    }
    m_suggestions[nodeId] = positions;
  };
  if (markers.size() > 2) {
    std::map<std::int32_t, CdnVect2<double>> seeds;
    for (const auto& [s, marker] : markers)
      if (CdnShot* shot = db->GetShot(s); shot && shot->GetCamera().IsValid())
        seeds[s] = CdnVect2<double>(marker->x, marker->y);
    predict(node->PointToWorld(node->GetLocalOrigin()), seeds);
    return;
  }
  CdnMarker* own = MarkerOf(shotId, locatorId);
  if (!own) return;
  std::map<std::int32_t, CdnVect2<double>> matches;
  CdnVect3<double> point;
  kernel->MatchPointInShots(shotId & kElementSerialMask, CdnVect2<double>(own->x, own->y), matches, point);
  if (matches.empty()) return;
  matches[shotId] = CdnVect2<double>(own->x, own->y);
  predict(point, matches);
  // The other right pane follows the suggestions when it shows none.
  CkvMsView* clicked = PaneWithMouse();
  CkvMsView* other = clicked == m_ui.m_pRightTopView ? m_ui.m_pRightBottomView : m_ui.m_pRightTopView;
  if (!other) return;
  const auto& mine = m_suggestions[nodeId];
  // A pane that already shows a suggestion or a marker of this point is left on its photo.
  if (mine.count(other->GetShot()) || MarkerOf(other->GetShot(), locatorId)) return;
  int last = -1;
  for (int s : m_rightShots)
    if (s != shotId && mine.count(s)) last = s;
  if (last == -1) return;
  // Only the last shot is loaded: the passes through the earlier ones would
  // not be seen.
  if (other == m_ui.m_pRightTopView)
    m_topShot = last;
  else
    m_bottomShot = last;
  LoadPaneShot(other, last);
}

void CkvMsWindow::DeletePointEverywhere() {
  CdnLocatorKernel* kernel = GetLocatorKernel();
  if (!kernel || m_currentPoint < 0 || m_currentPoint >= static_cast<int>(m_points.size())) return;
  CsgLocator* node = m_points[m_currentPoint];
  const int locatorId = node->GetLocatorId();
  // Suggestions are kept by node id and the relations by locator id, so both ids are read and used
  // before DeleteLocators; the node is not touched after it.
  m_suggestions.erase(node->GetId());
  m_wrongByLocator.erase(locatorId);
  m_confirmedByLocator.erase(locatorId);
  for (auto& entry : m_wrongByShot)
    entry.second.erase(locatorId);
  for (auto& entry : m_confirmedByShot)
    entry.second.erase(locatorId);
  kernel->DeleteLocators({node});
  FinishPointDeletion();
}

void CkvMsWindow::DeletePointInShot(int shot) {
  CdnLocatorKernel* kernel = GetLocatorKernel();
  if (!kernel || m_currentPoint < 0 || m_currentPoint >= static_cast<int>(m_points.size())) return;
  CsgLocator* node = m_points[m_currentPoint];
  const int locatorId = node->GetLocatorId();
  if (!MarkerOf(shot, locatorId)) return;
  // Deleting the last marker deletes the whole point, so no point without a marker is left behind.
  if (node->CountMarkers() <= 1) {
    DeletePointEverywhere();
    return;
  }
  RemoveRelation(m_wrongByShot, m_wrongByLocator, locatorId, shot);
  RemoveRelation(m_confirmedByShot, m_confirmedByLocator, locatorId, shot);
  kernel->DeleteMarkers({node}, shot);
  FinishPointDeletion();
}

// The indexes are reset first because RebuildPointList(-1) would leave them pointing into the old
// list. The revalidation follows because a deleted marker can take a located photo below four good
// points.
void CkvMsWindow::FinishPointDeletion() {
  m_hoveredPoint = -1;
  m_currentPoint = -1;
  RebuildPointList(-1);
  UpdateMatchCount();
  RevalidateLocatedShots();
  update();
}

}  // namespace manualstitch
}  // namespace zp
