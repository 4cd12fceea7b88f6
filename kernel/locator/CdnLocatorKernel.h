// CdnLocatorKernel: the part of the application kernel that edits locators
// (3D reference points), their markers (a locator's observation in one
// shot) and the geometric constraints. Every edit builds an undoable action
// (CdnLocatorActions.h); with the ProgressiveCalibration preference on, edits
// of user locators recalibrate the project inside the same undo group. It
// also answers the data items 21000003-21000024, a property panel for the
// selected locator, marker, shot and constraint, and hands point matching to
// a CdnAutoMatcher over the current database.
//
// Nodes are the scene's locator nodes (CsgLocator, element kind 4), named by
// entity id; each shows one database locator (kind 5). A user locator has
// type 1 or 3; one made in the manual stitch window has origin 2.
//
// GUI thread only.
#pragma once

#include "database/elements/CdnMarker.h"
#include "framework/CdnNotificationTypes.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"
#include "geometry/CdnVect.h"
#include "kernel/base/CdnSubKernel.h"
#include "kernel/matcher/CdnAutoMatcher.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace zp {
inline namespace calibration_kernel {
class CdnCalibrationKernel;
}  // namespace calibration_kernel
inline namespace database {
class CdnGeometricConstraint;
class CdnPointConstraint;
}  // namespace database
inline namespace scenegraph {
class CsgLocator;
}  // namespace scenegraph
inline namespace scenegraph_kernel {
class CsgKernel;
}  // namespace scenegraph_kernel
inline namespace kernels {

// Locator-kernel notifications (type 21000000 and up).
class CdnLocatorKernelNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t kType = kLocatorNotifierType;
  CdnLocatorKernelNotifier(std::int32_t type, std::int32_t subId) : CdnNotifier(type, subId) {}
  ~CdnLocatorKernelNotifier() override;
  std::set<std::int32_t>& GetIds() { return ids; }
  const std::set<std::int32_t>& GetIds() const { return ids; }

private:
  std::set<std::int32_t> ids;
};

class CdnGeometricConstraintNotifier : public CdnLocatorKernelNotifier {
public:
  static constexpr std::int32_t kType = kGeometricConstraintNotifierType;
  CdnGeometricConstraintNotifier() : CdnLocatorKernelNotifier(kType, 0) {}
  ~CdnGeometricConstraintNotifier() override;

protected:
  CdnGeometricConstraintNotifier(std::int32_t type, std::int32_t subId) : CdnLocatorKernelNotifier(type, subId) {}
};

class CdnPointConstraintNotifier : public CdnGeometricConstraintNotifier {
public:
  static constexpr std::int32_t kType = kPointConstraintNotifierType;
  ~CdnPointConstraintNotifier() override;
  std::int32_t flag = 1;  // always 1

protected:
  explicit CdnPointConstraintNotifier(std::int32_t subId) : CdnGeometricConstraintNotifier(kType, subId) {}
};

class CdnAddPointConstraintNotifier : public CdnPointConstraintNotifier {
public:
  CdnAddPointConstraintNotifier() : CdnPointConstraintNotifier(1) {}
};

class CdnRemovePointConstraintNotifier : public CdnPointConstraintNotifier {
public:
  CdnRemovePointConstraintNotifier() : CdnPointConstraintNotifier(2) {}
};

class CdnLocatorKernel : public CdnSubKernel {
public:
  static constexpr std::int32_t kItemsLow = 21000002;   // exclusive
  static constexpr std::int32_t kItemsHigh = 21000025;  // exclusive
  static constexpr std::int32_t kMarkerPositionItem = 21000003;
  static constexpr std::int32_t kLocatorResidualItem = 21000004;
  static constexpr std::int32_t kMarkerResidualItem = 21000005;
  static constexpr std::int32_t kCurrentShotItem = 21000006;
  static constexpr std::int32_t kShotListItem = 21000007;
  static constexpr std::int32_t kUserLocatorItem = 21000008;
  static constexpr std::int32_t kPanelFlagItem = 21000009;
  static constexpr std::int32_t kPanelChoiceItem = 21000010;
  static constexpr std::int32_t kAxisNamesItem = 21000011;
  static constexpr std::int32_t kPanelValueItem = 21000012;
  static constexpr std::int32_t kConstraintNameItem = 21000013;
  static constexpr std::int32_t kConstraintKindItem = 21000014;
  static constexpr std::int32_t kConstraintShotItem = 21000015;
  static constexpr std::int32_t kConstraintXItem = 21000016;
  static constexpr std::int32_t kUncertaintyXItem = 21000019;
  static constexpr std::int32_t kConstraintChoiceItem = 21000022;
  static constexpr std::int32_t kConstraintLocatorsItem = 21000023;
  static constexpr std::int32_t kShotResidualItem = 21000024;

  CdnLocatorKernel();
  ~CdnLocatorKernel() override;

  // Data-server part (framework names, see CdnSubKernel.h): the data items
  // 21000003-21000024, no command and no dialog items.
  void RegisterIds() override;
  void ExecuteCommand(CdnDataControl& record) override;  // ApplyData
  void UpdateCommand(CdnDataControl& record) override;   // QueryData

  // Set by the application kernel after construction (not owned).
  CsgKernel* sceneKernel = nullptr;
  CdnCalibrationKernel* calibrationKernel = nullptr;
  // Panel state, only stored and shown.
  std::int32_t currentShot = -1;
  double panelValue = 0.0;
  std::int32_t panelChoice = 0;
  bool panelFlag = false;
  double defaultX = 0.0, defaultY = 0.0, defaultZ = 0.0;

  // ---- Edits.
  // Takes ownership of the constraint; answers its new id.
  std::int32_t AddGeometricConstraint(CdnGeometricConstraint* constraint);
  void DeleteGeometricConstraint(std::int32_t id, bool recalibrate);
  // userKind: type 3, else 2. Answers the new node's id.
  std::int32_t AddLocator(const CdnMarker& firstMarker, std::int32_t shotId, bool userKind);
  std::int32_t AddLocatorAtPoint(double x, double y, std::int32_t shotId, const CdnVect3<double>& point);
  void SetLocatorPosition(const CdnVect2<double>& imagePoint, std::int32_t shotId, std::int32_t nodeId,
                          const CdnVect3<double>& point);
  void AddMarker(const CdnMarker& marker, std::int32_t shotId, std::int32_t nodeId);
  void MoveMarker(const CdnMarker& marker, std::int32_t shotId, std::int32_t nodeId);
  // shotId -1: the whole locators. Manual-stitch and ordinary locators,
  // both undoably, as one step.
  void DeleteMarkers(const std::vector<CsgLocator*>& nodes, std::int32_t shotId);
  void DeleteLocators(const std::vector<CsgLocator*>& nodes);
  // Places each node's locator from its markers and moves the node there
  // through an undoable transform (the locator's own position is set
  // directly); one locator-update notification names the moved nodes.
  bool TriangulateLocators(const std::vector<CsgLocator*>& nodes);
  bool RecomputeLocators(const std::vector<CsgLocator*>& nodes) { return TriangulateLocators(nodes); }
  // Mean residual of the shot's user-locator markers; null database: the current.
  double GetShotMeanResidual(std::int32_t shotId, CdnDatabase* database = nullptr);
  static CdnString GetConstraintKindName(const CdnPointConstraint& constraint);

  // ---- Services of the actions (no group, no action).
  std::int32_t InsertGeometricConstraint(CdnGeometricConstraint* constraint, std::int32_t id);
  CdnGeometricConstraint* RemoveGeometricConstraint(std::int32_t id);
  std::int32_t InsertNode(CsgLocator* node, bool select, bool recursive, std::int32_t id);
  CdnMarker* FindMarker(std::int32_t shotId, std::int32_t nodeId);
  // The old x, y, z as a 3D marker with residual 0; the stored marker takes
  // the new x, y, z.
  CdnMarker SetMarkerPosition(const CdnMarker& marker, std::int32_t shotId, std::int32_t nodeId);
  // The node as a locator node, or null.
  CsgLocator* FindNode(std::int32_t nodeId);
  // Selection of the scene (through the scene kernel's scene).
  void CollectSelectedEntities(std::vector<CdnEntity*>& out);
  void ReplaceSelection(const std::vector<CdnEntity*>& deselect, const std::vector<CdnEntity*>& select);

  // ---- Point matching over the current database.
  bool MatchPointInShots(std::int32_t shotKey, const CdnVect2<double>& point,
                         std::map<std::int32_t, CdnVect2<double>>& matches, CdnVect3<double>& point3D);
  bool FindMatches(std::int32_t shotKey, const CdnVect2<double>& point, std::map<std::int32_t, CdnVect2<double>>& matches,
                   CdnVect3<double>& point3D) {
    return MatchPointInShots(shotKey, point, matches, point3D);
  }
  void TrackPointInShots(CdnVect3<double>& point, std::map<std::int32_t, CdnVect2<double>>& observations);
  bool ReconstructPolyline(std::int32_t shotKey, const std::vector<CdnVect2<double>>& imagePoints,
                           std::vector<CdnVect3<double>>& points3D, const std::vector<std::int32_t>& keys,
                           const std::vector<std::int32_t>& known, int targetSamples,
                           std::vector<MatcherSampleRecord>* samples);
  bool ReconstructLine(std::int32_t shotKey, const CdnVect2<double>& a, const CdnVect2<double>& b, int reserved,
                       CdnVect3<double>* ends, int sampleCount, std::vector<MatcherSampleRecord>* candidates);

private:
  // ProgressiveCalibration on and the node a user locator.
  bool IsProgressive(CsgLocator* node);
  void Recalibrate();
  // Stores the point as the locator's position, moves the node there
  // (undoable transform) and publishes the locator update.
  void UpdateLocator(CsgLocator* node, const CdnVect3<double>& point);
  bool Triangulate(CsgLocator* node, CdnVect3<double>& point);
  void RefreshMarkerItems();
};

}  // namespace kernels
}  // namespace zp
