// Writers of locators, point and camera constraints, the reference system
// (world space) and the calibration system.
#include "database/elements/CdnCalibElement.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnLocator.h"
#include "database/io/CdnSaveWriters.h"
#include "database/io/CdnSceneContent.h"
#include "documents/scene/CdnmlDocument.h"

#include <cmath>

namespace zp {
// Each exporter attaches a new element to its parent first and fills in the values afterwards.
// Constraints and the world space refer to scene nodes by entity id; LocatorOfEntity turns these
// into the id of the shown locator, so that the references match the ids ExportLocator writes. The
// calibration system stands apart, because it numbers its own locators from 0. It also reads the
// root's first two locators, so these must already be in the document for its reference distance
// to be set.
inline namespace database {

namespace {

// The document id of the locator shown by the locator node with this entity
// id; false when the entity is missing or is not a locator node.
bool LocatorOfEntity(CdnDatabase* database, std::int32_t entityId, std::int32_t& out) {
  CdnSceneContent_Itf* content = database->GetSceneContent();
  // kFirstElementId counts as "no entity" and is not looked up.
  CdnEntity* entity = entityId == kFirstElementId ? nullptr : database->GetEntity(entityId);
  if (!content || !entity || content->GetNodeKind(entity) != CdnSceneContent_Itf::NodeLocator) return false;
  // Masked in the same way as the id in ExportLocator; otherwise the reference would not match the
  // locator element.
  out = DocumentId(content->GetShownLocatorId(entity));
  return true;
}

// The parent classes each have their own AddLocator, so the parent's dynamic type picks the call.
// Any other type gives null, which ExportLocator returns as its own failure.
CdnmlLocator* AddLocatorTo(CxmlElement* parent) {
  if (!parent) return nullptr;
  // Locators go under the root, a scene object or a calibration system.
  if (auto* root = dynamic_cast<CdnmlProject*>(parent)) return root->AddLocator();
  if (auto* object = dynamic_cast<CdnmlSceneObject*>(parent)) return object->AddLocator();
  if (auto* system = dynamic_cast<CdnmlCalibrationSystem*>(parent)) return system->AddLocator();
  return nullptr;
}

}  // namespace

// Without full, the element holds only its id and, if asked for, its colour; withName then has no
// effect and database is not used.
CxmlElement* ExportLocator(CxmlElement* parent, const CdnLocator* locator, CdnDatabase* database, bool full,
                           bool withName, bool withColour) {
  CdnmlLocator* element = AddLocatorTo(parent);
  if (!element || !locator) return nullptr;
  element->SetId(DocumentId(locator->GetId()));
  if (full) {
    if (withName) element->SetName(locator->GetName());
    element->SetKind(LocatorTypeToCode(locator->type));
    element->SetAutomatic(locator->origin == CdnLocator::AutoMatched);
    // A locator without a position gets no position element, which keeps it apart from one that
    // lies at 0, 0, 0.
    if (locator->hasPosition) {
      CdnmlPosition* position = element->AddPosition();
      if (!position) return nullptr;
      position->SetX(locator->position.x);
      position->SetY(locator->position.y);
      position->SetZ(locator->position.z);
    }
    CdnMarkerIterator it;
    // The marker database is searched with the complete locator id; only the ids put into the
    // document go through DocumentId.
    database->GetMarkerDatabase().IterateShots(it, 4, 0, 0, locator->GetId());
    for (; it.IsValid(); it.Next())
      element->AddShotId(DocumentId(it.Key(DimShot)));
  }
  if (withColour && locator->hasColour) {
    CdnmlColor* colour = element->AddColor();
    if (!colour) return nullptr;
    // The array holds blue first: {10, 20, 30} is written as red 30, green 20, blue 10.
    colour->SetRed(locator->colour[2]);
    colour->SetGreen(locator->colour[1]);
    colour->SetBlue(locator->colour[0]);
  }
  return element;
}

// The document's kind code is chosen in each case below, not copied from GetType: an axis plane
// uses its axis number, an angle 5, a point 6 and a distance 7.
CdnmlPointRelation* ExportPointConstraint(CdnmlProject* root, CdnDatabase* database,
                                          const CdnPointConstraint* constraint) {
  if (!root || !constraint) return nullptr;
  CdnmlPointRelation* element = root->AddPointRelation();
  if (!element) return nullptr;
  element->SetName(constraint->GetName());
  const std::vector<std::int32_t>& entries = constraint->GetLocators();
  // Entries 0 to count - 1 must name locator nodes.
  auto addEntries = [&](std::size_t count) {
    // Too short a list fails before any id is added, while surplus entries are ignored: an angle
    // with four entries writes the first three.
    if (entries.size() < count) return false;
    for (std::size_t i = 0; i < count; ++i) {
      std::int32_t locator;
      if (!LocatorOfEntity(database, entries[i], locator)) return false;
      element->AddLocatorId(locator);
    }
    return true;
  };
  switch (constraint->GetType()) {
    // These two types succeed with nothing but the name: no kind, value or locators.
    case 0:
    case 2: return element;
    case CdnPointConstraint::Angle:
      element->SetKind(5);
      element->SetValue(constraint->GetAngle());
      return addEntries(3) ? element : nullptr;
    case CdnPointConstraint::AxisPlane:
      // Axis 2 gives kind 2; an axis outside 1 to 3 leaves the kind unset, yet the value and
      // locators are still written.
      if (constraint->GetAxis() >= 1 && constraint->GetAxis() <= 3) element->SetKind(constraint->GetAxis());
      element->SetValue(constraint->GetAxisValue());
      // Takes the whole list, whatever its length, so an empty one succeeds; a single entry that
      // is no locator node fails the export.
      return addEntries(entries.size()) ? element : nullptr;
    case CdnPointConstraint::Point: {
      element->SetKind(6);
      if (!addEntries(1)) return nullptr;
      CdnmlPosition* position = element->AddPosition();
      if (!position) return nullptr;
      position->SetX(constraint->GetPoint().x);
      position->SetY(constraint->GetPoint().y);
      position->SetZ(constraint->GetPoint().z);
      return element;
    }
    case CdnPointConstraint::Distance:
      element->SetKind(7);
      element->SetValue(constraint->GetDistance());
      return addEntries(2) ? element : nullptr;
    default: return nullptr;
  }
}

CdnmlCameraConstraint* ExportCameraConstraint(CdnmlProject* root, const CdnCameraConstraint* constraint) {
  if (!root || !constraint) return nullptr;
  CdnmlCameraConstraint* element = root->AddCameraConstraint();
  if (!element) return nullptr;
  element->SetName(constraint->GetName());
  element->SetCameraId(constraint->GetCameraId());
  CdnmlPosition* position = element->AddPosition();
  if (!position) return nullptr;
  position->SetX(constraint->GetPosition().x);
  position->SetY(constraint->GetPosition().y);
  position->SetZ(constraint->GetPosition().z);
  // The U vector is stored on the constraint element itself, so unlike the position it needs no
  // child element that could fail to be created.
  element->SetUx(constraint->GetUVector().x);
  element->SetUy(constraint->GetUVector().y);
  element->SetUz(constraint->GetUVector().z);
  return element;
}

CdnmlReferenceSystem* ExportWorldSpace(CdnmlProject* root, CdnDatabase* database, const CdnEntity* space) {
  CdnSceneContent_Itf* content = database->GetSceneContent();
  if (!root || !space || !content) return nullptr;
  CdnWorldSpaceDesc desc;
  // Fetched before the element is added, so a node without a world space description leaves
  // nothing in the document.
  if (!content->GetWorldSpace(space, desc)) return nullptr;
  CdnmlReferenceSystem* element = root->AddReferenceSystem();
  if (!element) return nullptr;
  element->SetId(DocumentId(space->GetId()));
  element->SetName(space->GetName());
  if (desc.hasAxes) {
    std::int32_t origin;
    // The origin and the first locator of both axes are required; if one cannot be resolved, the
    // whole export fails.
    if (!LocatorOfEntity(database, desc.origin, origin)) return nullptr;
    element->SetOrigin(origin);
    const std::int32_t codes[2] = {desc.firstAxisCode, desc.secondAxisCode};
    const std::int32_t* axes[2] = {desc.firstAxis, desc.secondAxis};
    for (int a = 0; a < 2; ++a) {
      CdnmlReferenceAxis* axis = element->AddReferenceAxis();
      if (!axis) return nullptr;
      // Codes other than 1 and 2 are written as 3, so the codes 1 and 0 become axes 1 and 3.
      axis->SetAxis(codes[a] == 1 || codes[a] == 2 ? codes[a] : 3);
      std::int32_t locator;
      if (!LocatorOfEntity(database, axes[a][0], locator)) return nullptr;
      axis->SetLocator1(locator);
      // The second and third locators are optional: -1 means unset, and a node that cannot be
      // resolved is left out without failing the export.
      if (axes[a][1] != -1 && LocatorOfEntity(database, axes[a][1], locator)) axis->SetLocator2(locator);
      if (axes[a][2] != -1 && LocatorOfEntity(database, axes[a][2], locator)) axis->SetLocator3(locator);
    }
  }
  if (desc.hasReferenceDistance) {
    CdnmlReferenceDistance* distance = element->AddReferenceDistance();
    if (!distance) return nullptr;
    distance->SetDistance(desc.referenceDistance);
    std::int32_t locator;
    // Either end may be missing here; the distance value stays in the document regardless.
    if (LocatorOfEntity(database, desc.referenceEntities[0], locator)) distance->SetLocator1(locator);
    if (LocatorOfEntity(database, desc.referenceEntities[1], locator)) distance->SetLocator2(locator);
  }
  return element;
}

CdnmlCalibrationSystem* ExportCalibrationSystem(CdnmlProject* root, CdnDatabase* database) {
  if (!root) return nullptr;
  CdnmlCalibrationSystem* system = root->AddCalibrationSystem();
  if (!system) return nullptr;
  system->SetId(1);
  system->SetName(CdnString(u"CalibSystem"));
  // Shared by both loops below, so ids and name numbers run on: after four triedron points (0 to
  // 3) the first edge's points become Helper_4 and Helper_5.
  std::int32_t counter = 0;
  auto addPoint = [&](const char16_t* format, const CdnVect3<double>& point) {
    CdnmlLocator* locator = system->AddLocator();
    if (!locator) return false;
    locator->SetId(counter);
    CdnString name;
    name.Format(CdnString(format), counter);
    locator->SetName(name);
    CdnmlPosition* position = locator->AddPosition();
    if (!position) return false;
    position->SetX(point.x);
    position->SetY(point.y);
    position->SetZ(point.z);
    ++counter;
    return true;
  };
  // Triedrons get a pass of their own before the edges, so that their points take the ids from 0
  // on whatever the order of the elements in the database.
  for (auto it = database->GetCalibElementIterator(); !it.IsDone(); it.Next()) {
    auto* triedron = dynamic_cast<CdnCalibTriedron*>(it.Current());
    if (!triedron) continue;
    const CdnCollection<CdnVect3<double>>& points = triedron->GetPoints();
    for (const CdnVect3<double>& point : points.Values())
      if (!addPoint(u"Triedron_%d", point)) return nullptr;
    // The fixed ids rely on the triedron's points being numbered 0 to 3: point 0 is the origin,
    // and points 1 to 3 each define the axis of the same number.
    system->SetOrigin(0);
    for (int a = 1; a <= 3; ++a) {
      CdnmlReferenceAxis* axis = system->AddReferenceAxis();
      if (!axis) return nullptr;
      axis->SetAxis(a);
      axis->SetLocator1(a);
    }
    CdnmlReferenceDistance* distance = system->AddReferenceDistance();
    if (!distance) return nullptr;
    distance->SetLocator1(0);
    distance->SetLocator2(1);
    // The distance between the root's first two locators, when both have a position.
    const CdnmlLocator* first = root->GetLocator(0);
    const CdnmlLocator* second = root->GetLocator(1);
    // Positions (0, 0, 0) and (3, 4, 0) give a distance of 5. If a locator or its position is
    // missing, the distance element keeps its two locators but gets no value.
    if (first && second && first->GetPosition(0) && second->GetPosition(0)) {
      const CdnmlPosition* p = first->GetPosition(0);
      const CdnmlPosition* q = second->GetPosition(0);
      const double dx = p->GetX() - q->GetX(), dy = p->GetY() - q->GetY(), dz = p->GetZ() - q->GetZ();
      distance->SetDistance(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
  }
  for (auto it = database->GetCalibElementIterator(); !it.IsDone(); it.Next()) {
    auto* edge = dynamic_cast<CdnCalibEdge*>(it.Current());
    if (!edge) continue;
    const CdnCollection<CdnVect3<double>>& points = edge->GetPoints();
    for (const CdnVect3<double>& point : points.Values())
      if (!addPoint(u"Helper_%d", point)) return nullptr;
    CdnmlReferenceAxis* axis = system->AddReferenceAxis();
    if (!axis) return nullptr;
    if (edge->axis >= 1 && edge->axis <= 3) axis->SetAxis(edge->axis);
    // Refers to the two points added last, so an edge is expected to have two: when they took ids
    // 4 and 5, counter is 6 and the axis runs from 4 to 5.
    axis->SetLocator1(counter - 2);
    axis->SetLocator2(counter - 1);
  }
  // With no triedron or edge in the database, this is still a valid system that holds only its id
  // and name.
  return system;
}

}  // namespace database
}  // namespace zp
