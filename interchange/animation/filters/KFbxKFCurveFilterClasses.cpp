// The legacy curve filters as kit objects, and their registration.

#include "interchange/animation/filters/KFbxKFCurveFilterClasses.h"

#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <vector>

// ---------------------------------------------------------------- base

KFbxClassHandle KFbxKFCurveFilter::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxKFCurveFilter); }

KFbxKFCurveFilter* KFbxKFCurveFilter::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxKFCurveFilter>(ClassId(), manager, name);
}

KFbxKFCurveFilter* KFbxKFCurveFilter::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxKFCurveFilter>(ClassId(), container, name);
}

// Shared body of the four object and stack forms below. It collects the curves and passes them to
// the virtual array form, so a subclass changes what happens here by overriding that form alone. A
// null stack gives false, and so does a null object unless ofStack is set, where the object is not
// used.
bool KFbxKFCurveFilter::Gather(bool apply, KFbxObject* object, KFbxAnimStack* stack, bool ofStack) {
  if (!stack || (!ofStack && !object)) return false;
  KPtrArray<KFbxAnimCurve*> gathered;
  if (ofStack)
    KFbxAnimCurveNode::GetCurvesOfStack(stack, gathered);
  else
    KFbxAnimCurveNode::GetCurvesOfObject(object, stack, gathered);
  // The array form takes a plain pointer to contiguous curve pointers, so the gathered ones are
  // copied into a vector that lives until the call returns.
  std::vector<KFbxAnimCurve*> curves;
  for (int i = 0; i < gathered.GetCount(); ++i)
    curves.push_back(gathered[i]);
  // No curves at all still leads to a call, with a count of 0; the subclasses' Array turns that
  // into false.
  return apply ? Apply(curves.data(), int(curves.size())) : NeedApply(curves.data(), int(curves.size()));
}

bool KFbxKFCurveFilter::NeedApply(KFbxObject* object, KFbxAnimStack* stack) {
  return Gather(false, object, stack, false);
}
// The null object is accepted because ofStack is true and Gather then tests the stack alone.
bool KFbxKFCurveFilter::NeedApply(KFbxAnimStack* stack) { return Gather(false, nullptr, stack, true); }
bool KFbxKFCurveFilter::Apply(KFbxObject* object, KFbxAnimStack* stack) { return Gather(true, object, stack, false); }
bool KFbxKFCurveFilter::Apply(KFbxAnimStack* stack) { return Gather(true, nullptr, stack, true); }

// ---------------------------------------------------------------- forwarding

template <typename Impl> int KFbxKFCurveFilterOf<Impl>::GetStartKey(KFbxAnimCurve& curve) const {
  // A curve without a legacy KFCurve has no key to report, so both key queries give -1, which
  // cannot be mistaken for index 0.
  KFCurve* legacy = curve.GetKFCurve();
  return legacy ? mImpl->GetFirstKeyIndex(*legacy) : -1;
}

template <typename Impl> int KFbxKFCurveFilterOf<Impl>::GetStopKey(KFbxAnimCurve& curve) const {
  KFCurve* legacy = curve.GetKFCurve();
  return legacy ? mImpl->GetStopKeyIndex(*legacy) : -1;
}

template <typename Impl> bool KFbxKFCurveFilterOf<Impl>::NeedApply(KFbxAnimCurve& curve) {
  KFCurve* legacy = curve.GetKFCurve();
  // The short circuit keeps the implementation from being handed a null curve; such a curve counts
  // as "nothing to do". The node forms below treat a missing view the same way.
  return legacy && mImpl->NeedApply(*legacy);
}

template <typename Impl> bool KFbxKFCurveFilterOf<Impl>::Apply(KFbxAnimCurve& curve) {
  KFCurve* legacy = curve.GetKFCurve();
  return legacy && mImpl->Apply(*legacy);
}

template <typename Impl> bool KFbxKFCurveFilterOf<Impl>::NeedApply(KFbxAnimCurveNode& node) {
  KFCurveNode* view = node.GetKFCurveNode(false);
  return view && mImpl->NeedApply(*view, true);
}

template <typename Impl> bool KFbxKFCurveFilterOf<Impl>::Apply(KFbxAnimCurveNode& node) {
  KFCurveNode* view = node.GetKFCurveNode(false);
  return view && mImpl->Apply(*view, true);
}

// Nulls are skipped; nothing is called when no curve remains.
template <typename Impl> bool KFbxKFCurveFilterOf<Impl>::Array(bool apply, KFbxAnimCurve** curves, int count) {
  // The count has to be tested before the reserve below: a negative count cast to size_t would ask
  // for an enormous block and throw.
  if (count < 1 || !curves) return false;
  std::vector<KFCurve*> legacy;
  legacy.reserve(size_t(count));
  // The kept curves close up, so positions are not preserved: {A, null, B} reaches the
  // implementation as {A, B} with a count of 2.
  for (int i = 0; i < count; ++i)
    if (curves[i])
      if (KFCurve* curve = curves[i]->GetKFCurve()) legacy.push_back(curve);
  if (legacy.empty()) return false;
  return apply ? mImpl->Apply(legacy.data(), int(legacy.size())) : mImpl->NeedApply(legacy.data(), int(legacy.size()));
}

// Lends the three nodes' legacy views to a temporary parent, runs the converter on that parent,
// then takes the views out again. A null array or a null entry gives false before anything is
// created.
bool KFbxKFCurveFilterMatrixConverter::OnTransform(bool apply, KFbxAnimCurveNode* nodes[3]) {
  if (!nodes || !nodes[0] || !nodes[1] || !nodes[2]) return false;
  KFCurveNode* transform = KFCurveNode::Create("Transform", nullptr);
  if (!transform) return false;
  transform->SetTypeName("Transform");
  // The views keep their own names; the converter finds them by name or by
  // data type.
  int added = 0;
  // A node without a view does not end the function early. It leaves added below 3, which skips
  // the converter but still reaches the clean-up.
  for (int n = 0; n < 3; ++n)
    if (KFCurveNode* view = nodes[n]->GetKFCurveNode(false)) {
      transform->AddChild(view);
      ++added;
    }
  // The result is stored rather than returned at once, because the temporary node must still be
  // emptied and destroyed.
  const bool result = added == 3 && (apply ? mImpl->Apply(*transform, false) : mImpl->NeedApply(*transform, false));
  // The views belong to the curve nodes, so they leave the temporary parent before it is
  // destroyed. Going from the last child down keeps the remaining indices valid while children are
  // removed.
  for (int i = transform->GetChildCount() - 1; i >= 0; --i)
    transform->RemoveChildAt(i);
  KFCurveNode::Destroy(transform);
  return result;
}

// ---------------------------------------------------------------- classes and registration

#define KFBX_KFCURVE_FILTER_DEFINE(Name)                                           \
  KFbxClassHandle Name::ClassId() { return KFbxKernelClassId(eKFbxClass_##Name); } \
  Name* Name::Create(KFbxKitManager* manager, const char* objectName) {            \
    return KFbxCreateOf<Name>(ClassId(), manager, objectName);                     \
  }                                                                                \
  Name* Name::Create(KFbxObject* container, const char* objectName) {              \
    return KFbxCreateIn<Name>(ClassId(), container, objectName);                   \
  }

// Each line defines ClassId and both Create functions of one class and needs a matching
// eKFbxClass_ enumerator. The template's out-of-line members are defined only in this source file,
// so a new subclass has to be instantiated here, and it also needs a row in the table below.
KFBX_KFCURVE_FILTER_DEFINE(KFbxKFCurveFilterKeyReducer)
KFBX_KFCURVE_FILTER_DEFINE(KFbxKFCurveFilterConstantKeyReducer)
KFBX_KFCURVE_FILTER_DEFINE(KFbxKFCurveFilterMatrixConverter)
KFBX_KFCURVE_FILTER_DEFINE(KFbxKFCurveFilterResample)
KFBX_KFCURVE_FILTER_DEFINE(KFbxKFCurveFilterUnroll)
KFBX_KFCURVE_FILTER_DEFINE(KFbxKFCurveFilterGimbleKiller)
KFBX_KFCURVE_FILTER_DEFINE(KFbxKFCurveFilterTSS)
KFBX_KFCURVE_FILTER_DEFINE(KFbxKFCurveFilterKeySync)
KFBX_KFCURVE_FILTER_DEFINE(KFbxKFCurveFilterScale)
#undef KFBX_KFCURVE_FILTER_DEFINE

namespace {

void RegisterCurveFilterClasses(KFbxKitManager* manager) {
  // The base goes first because the handle it returns is the parent passed for each row below. The
  // nine subclasses are thus siblings directly under it.
  const KFbxClassHandle base = manager->RegisterClass("KFbxKFCurveFilter", KFbxKernelClassId(eKFbxClass_KFbxObject),
                                                      &KFbxCreateObjectOf<KFbxKFCurveFilter>);
  struct Row {
    const char* name;
    KFbxCreateObjectFunction create;
  } const rows[] = {
      {"KFbxKFCurveFilterKeyReducer", &KFbxCreateObjectOf<KFbxKFCurveFilterKeyReducer>},
      {"KFbxKFCurveFilterConstantKeyReducer", &KFbxCreateObjectOf<KFbxKFCurveFilterConstantKeyReducer>},
      {"KFbxKFCurveFilterMatrixConverter", &KFbxCreateObjectOf<KFbxKFCurveFilterMatrixConverter>},
      {"KFbxKFCurveFilterResample", &KFbxCreateObjectOf<KFbxKFCurveFilterResample>},
      {"KFbxKFCurveFilterUnroll", &KFbxCreateObjectOf<KFbxKFCurveFilterUnroll>},
      {"KFbxKFCurveFilterGimbleKiller", &KFbxCreateObjectOf<KFbxKFCurveFilterGimbleKiller>},
      {"KFbxKFCurveFilterTSS", &KFbxCreateObjectOf<KFbxKFCurveFilterTSS>},
      {"KFbxKFCurveFilterKeySync", &KFbxCreateObjectOf<KFbxKFCurveFilterKeySync>},
      {"KFbxKFCurveFilterScale", &KFbxCreateObjectOf<KFbxKFCurveFilterScale>},
  };
  for (const Row& row : rows)
    manager->RegisterClass(row.name, base, row.create);
}

}  // namespace

// Only the function's address is handed over here. The classes are registered when that function
// is called with a manager, hence the rule to call this before creating managers.
void KFbxKFCurveFilterClassesInitialize() { KFbxSetCurveFilterRegistration(&RegisterCurveFilterClasses); }
