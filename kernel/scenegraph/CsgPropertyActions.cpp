/*
 * Carries out and reverts the edits by writing values captured when each action was built, so an
 * action has to be constructed before the change it describes. Single-value and transform
 * properties go through the kernel's store functions, while the global transform is written
 * straight into the node. World-space validation hands both directions to one kernel call and on
 * undo puts back what that call overwrites. Nodes are held as plain pointers and are not deleted
 * here, so they must still exist whenever an action runs.
 */
#include "kernel/scenegraph/CsgPropertyActions.h"

#include "database/elements/CdnEntity.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "kernel/scenegraph/CsgKernelScene_Itf.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/nodes/CsgTransformed.h"

namespace zp {
inline namespace scenegraph_kernel {

namespace {

// Overloading on the value type lets the shared template pick the kernel store at compile time.
// The bool overload matters: without it a bool would be promoted to int and end up in
// StoreIntProperty.
void StoreBuiltInValue(CsgKernel& k, CdnEntity* n, std::int32_t id, double v) { k.StoreDoubleProperty(n, id, v); }
void StoreBuiltInValue(CsgKernel& k, CdnEntity* n, std::int32_t id, std::int32_t v) { k.StoreIntProperty(n, id, v); }
void StoreBuiltInValue(CsgKernel& k, CdnEntity* n, std::int32_t id, bool v) { k.StoreBoolProperty(n, id, v); }
void StoreBuiltInValue(CsgKernel& k, CdnEntity* n, std::int32_t id, const CdnString& v) {
  k.StoreStringProperty(n, id, v);
}
void StoreNamedValue(CsgKernel& k, CdnEntity* n, const CdnString& name, double v) {
  k.StoreNamedDoubleProperty(n, name, v);
}
void StoreNamedValue(CsgKernel& k, CdnEntity* n, const CdnString& name, std::int32_t v) {
  k.StoreNamedIntProperty(n, name, v);
}
void StoreNamedValue(CsgKernel& k, CdnEntity* n, const CdnString& name, bool v) {
  k.StoreNamedBoolProperty(n, name, v);
}
void StoreNamedValue(CsgKernel& k, CdnEntity* n, const CdnString& name, const CdnString& v) {
  k.StoreNamedStringProperty(n, name, v);
}

}  // namespace

// The item id alone marks the action as named. Giving this id to the built-in constructor would
// therefore select the named store with an empty name.
template <class V> CsgSetValuePropertyAction<V>::CsgSetValuePropertyAction(CdnEntity* node, const CdnString& name,
                                                                           const V& newValue, const V& oldValue)
    : m_old(oldValue), m_new(newValue), m_itemId(CsgKernel::kNamedPropertyItem), m_name(name), m_node(node) {}

template <class V> bool CsgSetValuePropertyAction<V>::IsNamed() const {
  return m_itemId == CsgKernel::kNamedPropertyItem;
}

template <class V> void CsgSetValuePropertyAction<V>::Write(const V& value) {
  CsgKernel* kernel = GetKernel();
  if (!kernel || !m_node) return;
  if (IsNamed())
    StoreNamedValue(*kernel, m_node, m_name, value);
  else
    StoreBuiltInValue(*kernel, m_node, m_itemId, value);
}

// The template's members are defined in this source file, so other sources can link only against
// the types instantiated here. A further value type needs a line here and an overload of both
// store helpers.
template class CsgSetValuePropertyAction<double>;
template class CsgSetValuePropertyAction<std::int32_t>;
template class CsgSetValuePropertyAction<bool>;
template class CsgSetValuePropertyAction<CdnString>;

CdnString CsgSetDoublePropertyAction::GetName() const { return CdnString(u"Set Double Property"); }
CdnString CsgSetIntPropertyAction::GetName() const { return CdnString(u"Set Int Property"); }
CdnString CsgSetBoolPropertyAction::GetName() const { return CdnString(u"Set Bool Property"); }
CdnString CsgSetStringPropertyAction::GetName() const { return CdnString(u"Set String Property"); }

// ------------------------------------------------------- transform property

CsgSetTransformPropertyAction::CsgSetTransformPropertyAction(CdnEntity* node, std::int32_t itemId,
                                                             const CsgTransformParams& newParams)
    : m_new(newParams), m_itemId(itemId), m_node(node) {
  // A null node, an unknown item or a property of another class all give a null cast, and m_old
  // then keeps its default parameters.
  if (auto* property = dynamic_cast<CsgTransformProperty*>(node ? node->GetPropertyByCommand(itemId) : nullptr))
    m_old = property->params;
}

CdnString CsgSetTransformPropertyAction::GetName() const { return CdnString(u"Set Transform Property"); }

void CsgSetTransformPropertyAction::Execute() {
  if (CsgKernel* kernel = GetKernel()) kernel->StoreTransformProperty(m_node, m_itemId, m_new);
}

void CsgSetTransformPropertyAction::Undo() {
  if (CsgKernel* kernel = GetKernel()) kernel->StoreTransformProperty(m_node, m_itemId, m_old);
}

// --------------------------------------------------------- global transform

CsgGlobalTransformAction::CsgGlobalTransformAction(CsgTransformed* node, const CsgTransformParams& newParams)
    : m_node(node), m_new(newParams) {
  if (node) m_old = node->GetTransform();
}

CdnString CsgGlobalTransformAction::GetName() const { return CdnString(u"Global Transform"); }

void CsgGlobalTransformAction::Execute() {
  // GetTransform returns a reference, so this replaces the whole parameter set in place without a
  // kernel store; hence the explicit PublishUpdate afterwards.
  if (m_node) m_node->GetTransform() = m_new;
  PublishUpdate();
}

void CsgGlobalTransformAction::Undo() {
  if (m_node) m_node->GetTransform() = m_old;
  PublishUpdate();
}

// ------------------------------------------------------ validate world space

CsgValidateWorldSpaceAction::CsgValidateWorldSpaceAction(CsgKernel* kernel)
    : m_kernel(kernel),
      m_scene(kernel ? kernel->GetScene() : nullptr),
      m_worldSpace(kernel ? kernel->GetCurrentWorldSpace() : nullptr) {
  // The frame lookup fails when the entity is no CsgWorldSpace; the defaults then stand in for it.
  if (m_worldSpace && m_scene && !m_scene->GetWorldSpaceFrame(m_worldSpace, m_params, m_scaleRatio)) {
    m_params = CsgTransformParams();
    m_scaleRatio = 1.0;
  }
  // Validation overwrites both distances, so they are saved first. With reference 2 and scale
  // locators 4 apart the ratio is 0.5; afterwards the locators are 2 apart and both distances are
  // 2.
  if (auto* ws = dynamic_cast<CsgWorldSpace*>(m_worldSpace)) {
    m_referenceDistance = ws->GetReferenceDistance();
    m_validatedDistance = ws->GetValidatedDistance();
  }
}

CdnString CsgValidateWorldSpaceAction::GetName() const { return CdnString(u"Validate new WorldSpace"); }

// Execute and Undo pass the same frame and ratio, which makes them inverses: with origin x = 1, no
// rotation and ratio 2, a point at x = 3 moves to (3 - 1) * 2 = 4, and undo gives 4 / 2 + 1 = 3.
void CsgValidateWorldSpaceAction::Execute() {
  if (m_kernel)
    m_kernel->ReexpressInWorldSpace(m_scene, m_worldSpace, CsgTransformParams(m_params), m_scaleRatio, false);
}

void CsgValidateWorldSpaceAction::Undo() {
  if (!m_kernel) return;
  m_kernel->ReexpressInWorldSpace(m_scene, m_worldSpace, CsgTransformParams(m_params), m_scaleRatio, true);
  // The re-expression leaves the world space as a validation does (its frame
  // the identity, its reference distance the measured one); undo gives it
  // the frame and the distances it had, so that it can be validated again.
  auto* ws = dynamic_cast<CsgWorldSpace*>(m_worldSpace);
  if (!ws || !m_scene) return;
  // These writes must follow the re-expression, which ends by resetting the transform and
  // replacing the reference distance; set earlier, they would be lost.
  ws->GetTransform() = m_params;
  ws->SetValidatedDistance(m_validatedDistance);
  ws->SetReferenceDistance(m_referenceDistance);
  // The setters above bypass the kernel's stores, so the affected items are refreshed one by one.
  for (std::int32_t item :
       {CsgKernel::kReferenceDistanceItem, CsgKernel::kWorldSpaceTransformedItem, CsgKernel::kWorldSpaceValidItem,
        CsgKernel::kDistanceChangedItem, CsgKernel::kScaleChangedItem})
    RefreshItem(item);
}

}  // namespace scenegraph_kernel
}  // namespace zp
