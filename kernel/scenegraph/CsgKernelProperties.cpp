// CsgKernel: the entity property items 15000000 to 15000499. One widget
// edits the property of that item (or, for 15000499, the named property at
// the widget's parameter) on every selected entity, and shows the value the
// selected entities share.
#include "kernel/scenegraph/CsgKernel.h"

#include "database/elements/CdnDatabase.h"
#include "framework/CdnDataControl.h"
#include "framework/CdnMissingHook.h"
#include "kernel/scenegraph/CsgMappingProjection_Itf.h"
#include "kernel/base/CdnDataRejectedNotifier.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "kernel/scenegraph/CsgKernelScene_Itf.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <cmath>
#include <optional>
#include <variant>

namespace zp {
inline namespace scenegraph_kernel {

namespace {

// Passed to CdnDatabase::GetSelection to pick the list that the property items work on.
constexpr std::int32_t kSelectedEntitiesKind = 4;
constexpr int kObjectsSelectionMode = 16;
constexpr double kPropertyPi = 3.141592653589793;
// Reals are compared with this slack, so rounding noise between two entities does not make the
// widget treat their values as different.
constexpr double kSameValueTolerance = 1e-10;
// Integer properties (subdivisions and the like) take 1 to 40; reals must
// stay above this.
constexpr std::int32_t kMinIntProperty = 1, kMaxIntProperty = 40;
constexpr double kMinRealProperty = 0.001;

// Resolves the selected ids to entities. An id the database no longer resolves is dropped, and a
// null database gives an empty list, so both callers then simply have nothing to loop over.
std::vector<CdnEntity*> SelectedEntitiesOf(CdnDatabase* db) {
  std::vector<CdnEntity*> out;
  if (!db) return out;
  for (CdnDequeIterator<std::int32_t> it = db->GetSelection(kSelectedEntitiesKind); !it.IsDone(); it.Next())
    if (CdnEntity* e = db->GetEntity(it.Current())) out.push_back(e);
  return out;
}

// Rotation in degrees within -180 .. 180.
double ShownDegrees(double radians) {
  // Whole turns are removed first, which leaves d strictly between -360 and 360, so one correction
  // is enough. 270 becomes -90; 540 loses one turn and stays at 180; -450 becomes -90.
  double d = radians * 180.0 / kPropertyPi;
  d -= 360.0 * std::trunc(d / 360.0);
  if (d < -180.0) d += 360.0;
  if (d > 180.0) d -= 360.0;
  return d;
}

// Maps a widget parameter to a component: 0 to 2 translation, 3 to 5 rotation in degrees, 6 to 8
// scale, 9 to 11 rotation pivot. For example k = 4 reads GetRotation()[1]. There is no range check
// here, so the caller must keep k within 0 to 11.
double TransformComponent(const CsgTransformParams& t, int k) {
  if (k <= 2) return t.GetTranslation()[k];
  if (k <= 5) return ShownDegrees(t.GetRotation()[k - 3]);
  if (k <= 8) return t.GetScale()[k - 6];
  return t.GetRotationPivot()[k - 9];
}

using PropertyValue = std::variant<std::int32_t, double, bool, CdnString>;

// Values of different kinds never match, even an integer 2 and a real 2.0. Once the kinds are
// known to be equal, std::get<double>(b) cannot throw; kinds other than double are compared
// exactly.
bool SameValue(const PropertyValue& a, const PropertyValue& b) {
  if (a.index() != b.index()) return false;
  if (const double* x = std::get_if<double>(&a))
    return CsgKernel::IsWithinTolerance(*x, std::get<double>(b), kSameValueTolerance);
  return a == b;
}

}  // namespace

// Splits the item range: property items are handled here, later ones up to kLastItem go to
// ExecuteWidgetItem, and ids outside both are ignored.
void CsgKernel::ExecuteCommand(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  if (id > kLastPropertyItem && id <= kLastItem) {
    ExecuteWidgetItem(record);
    return;
  }
  if (id < kFirstItem || id > kLastPropertyItem) return;
  if (id >= kFirstSubdivisionItem && id <= kLastSubdivisionItem) {
    // The mapping kernel projects the first selected mesh again, in the
    // same undo step.
    BeginActionGroup(CdnString(u"mesh properties chaanged"));
    // Must run before the projection, which works on the mesh as the new subdivision leaves it.
    // Both sit in the outer group; BeginActionGroup calls nest, so each one opened here needs its
    // own EndActionGroup on the way out.
    ExecutePropertyCommand(record);
    const std::vector<CdnEntity*> meshes = CollectSelectedMeshes();
    // Without the hook the property change still stands; just the projection is skipped, and the
    // outer group is closed as usual.
    if (!m_projection) {
      CdnReportMissingHook("the mapping projection (CsgKernel::SetMappingProjection)", "the application kernel");
    } else if (!meshes.empty()) {
      BeginActionGroup(CdnString(u"projection after mesh subdivision"));
      m_projection->ProjectAfterMeshChange(m_scene, meshes.front());
      CheckMappingGroups(meshes.front()->GetId());
      EndActionGroup();
    }
    EndActionGroup();
    return;
  }
  ExecutePropertyCommand(record);
}

// Uses the same id split as ExecuteCommand; a new range has to be added to both.
void CsgKernel::UpdateCommand(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  if (id >= kFirstItem && id <= kLastPropertyItem)
    FillPropertyWidgetState(record);
  else if (id > kLastPropertyItem && id <= kLastItem)
    FillWidgetItemState(record);
}

// Applies one widget value to the selected entities in turn. The property is looked up per entity
// and its dynamic type chooses the setter, so a mixed selection is handled entity by entity. A
// missing property is null, fails each cast and is left alone.
void CsgKernel::ExecutePropertyCommand(CdnDataControl& record) {
  const std::vector<CdnEntity*> entities = SelectedEntitiesOf(GetDatabase());
  // With several entities their edits are grouped so that they undo together; a single edit needs
  // no group.
  const bool grouped = entities.size() > 1;
  if (grouped) BeginActionGroup();
  const std::int32_t id = record.GetCommandId();
  for (CdnEntity* entity : entities) {
    if (id == kNamedPropertyItem) {
      // For this item the parameter selects the property, whereas for a transform item it selects
      // the component. The range checks of the other branch do not apply here.
      CdnProperty* property = entity->GetOwnedProperty(record.GetParameter());
      if (dynamic_cast<CdnIntProperty*>(property))
        SetNamedIntProperty(entity, property->GetName(), record.GetIntValue());
      else if (dynamic_cast<CdnDoubleProperty*>(property))
        SetNamedDoubleProperty(entity, property->GetName(), record.GetDoubleValue());
      else if (dynamic_cast<CdnBoolProperty*>(property))
        SetNamedBoolProperty(entity, property->GetName(), record.IsChecked());
      else if (dynamic_cast<CdnStringProperty*>(property))
        SetNamedStringProperty(entity, property->GetName(), record.GetText());
    } else {
      CdnProperty* property = entity->GetPropertyByCommand(id);
      if (dynamic_cast<CdnIntProperty*>(property)) {
        const std::int32_t value = record.GetIntValue();
        // Both ends are accepted: 1 and 40 pass, 0 and 41 are rejected. The break leaves the
        // entity loop rather than returning, so that the action group opened above is still
        // closed.
        if (value < kMinIntProperty || value > kMaxIntProperty) {
          CdnDataRejectedNotifier rejected(record);
          rejected.SetIntRangeMessage(CdnString(u"This value"), kMinIntProperty, kMaxIntProperty);
          Publish(&rejected);
          break;
        }
        SetIntProperty(entity, id, value);
      } else if (dynamic_cast<CdnDoubleProperty*>(property)) {
        const double value = record.GetDoubleValue();
        // Written as a negated comparison so that NaN is rejected too. The bound itself is
        // excluded: 0.001 fails, 0.002 passes.
        if (!(value > kMinRealProperty)) {
          CdnDataRejectedNotifier rejected(record);
          rejected.SetAboveMessage(CdnString(u"This value"), 0);
          Publish(&rejected);
          break;
        }
        SetDoubleProperty(entity, id, value);
      } else if (dynamic_cast<CdnBoolProperty*>(property)) {
        SetBoolProperty(entity, id, record.IsChecked());
      } else if (dynamic_cast<CdnStringProperty*>(property)) {
        SetStringProperty(entity, id, record.GetText());
      } else if (auto* transform = dynamic_cast<CsgTransformProperty*>(property)) {
        // Works on a copy: one component is changed and the whole set goes through
        // SetTransformProperty, so the other components keep their values.
        CsgTransformParams t = transform->params;
        const int k = record.GetParameter();
        const double value = record.GetDoubleValue();
        const bool isWorldSpace = dynamic_cast<CsgWorldSpace*>(entity) != nullptr;
        if (k >= 0 && k <= 2) {
          CdnVect3<double> v = t.GetTranslation();
          v[k] = value;
          t.SetTranslation(v);
        } else if (k >= 3 && k <= 5) {
          CdnVect3<double> v = t.GetRotation();
          // The widget shows degrees while the parameters hold radians: 90 is stored as about
          // 1.5708. ShownDegrees does the reverse.
          v[k - 3] = value * kPropertyPi / 180.0;
          t.SetRotation(v);
        } else if (k >= 6 && k <= 8 && !isWorldSpace) {
          CdnVect3<double> v = t.GetScale();
          v[k - 6] = value;
          t.SetScale(v);
        } else if (k >= 9 && k <= 11 && !isWorldSpace && m_scene &&
                   m_scene->GetSelectionMode() == kObjectsSelectionMode) {
          // Pivot edits need objects selection mode and an entity that is not a world space.
          // Rotation and scale pivots are set to the same point, so editing one coordinate keeps
          // the two together.
          CdnVect3<double> p = t.GetRotationPivot();
          p[k - 9] = value;
          t.SetRotationPivotKeepingPosition(p);
          t.SetScalePivotKeepingPosition(p);
        }
        SetTransformProperty(entity, id, t);
      }
    }
    CsgUpdateEntityNotifier updated;
    Publish(&updated);
  }
  if (grouped) EndActionGroup();
}

// Gathers the value from each selected entity that has the property, then shows it if they agree.
// Values 4 and 4 enable the widget with 4; 4 and 6 disable it and reset its values.
void CsgKernel::FillPropertyWidgetState(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  const int k = record.GetParameter();
  std::optional<PropertyValue> answer;
  bool same = true, isTransform = false, readOnly = false, visible = true;
  for (CdnEntity* entity : SelectedEntitiesOf(GetDatabase())) {
    std::optional<PropertyValue> value;
    CdnProperty* property =
        id == kNamedPropertyItem ? entity->GetOwnedProperty(record.GetParameter()) : entity->GetPropertyByCommand(id);
    if (auto* p = dynamic_cast<CdnIntProperty*>(property))
      value = p->GetValue();
    else if (auto* d = dynamic_cast<CdnDoubleProperty*>(property))
      value = d->GetValue();
    else if (auto* b = dynamic_cast<CdnBoolProperty*>(property))
      value = b->GetValue();
    else if (auto* s = dynamic_cast<CdnStringProperty*>(property))
      value = s->GetValue();
    else if (id != kNamedPropertyItem && dynamic_cast<CsgTransformProperty*>(property) && k >= 0 && k <= 11) {
      CsgTransformParams t;
      GetTransformProperty(entity, id, t);
      value = TransformComponent(t, k);
      isTransform = true;
      const bool isLocator = dynamic_cast<CsgLocator*>(entity) != nullptr;
      // One locator in the selection is enough to make the field read-only. For a world space this
      // concerns scale and pivot, the components that ExecutePropertyCommand does not edit there.
      readOnly = readOnly || isLocator || (k >= 6 && dynamic_cast<CsgWorldSpace*>(entity) != nullptr);
      if (k >= 6 && isLocator) visible = false;
    }
    // Entities without this property are passed over and do not disable the widget.
    if (!value) continue;
    // The first value found is the reference; later ones are compared with it, not with each
    // other.
    if (!answer)
      answer = value;
    else if (!SameValue(*answer, *value))
      same = false;
  }
  const bool enabled = answer.has_value() && same;
  record.SetEnabled(enabled);
  // Items of other property types leave the read-only and visible states of the widget as they
  // were.
  if (isTransform) {
    record.SetReadOnly(readOnly);
    record.SetVisible(visible);
  }
  if (!enabled) {
    record.ResetNamedValues();
    return;
  }
  // The final else can be only CdnString, the one variant alternative left, so its std::get does
  // not throw.
  if (const auto* i = std::get_if<std::int32_t>(&*answer))
    record.SetIntValue(*i);
  else if (const auto* d = std::get_if<double>(&*answer))
    record.SetDoubleValue(*d);
  else if (const auto* b = std::get_if<bool>(&*answer))
    record.SetChecked(*b);
  else
    record.SetText(std::get<CdnString>(*answer));
}

}  // namespace scenegraph_kernel
}  // namespace zp
