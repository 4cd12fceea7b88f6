/*
 * Gathers one camera's pose and intrinsics from seven child slots into camera records. Update
 * brings the children up to date, copies centre and rotation into the node and lets the modifier
 * adjust both; fillCamParam combines that held pose with intrinsics read from the children at call
 * time. GetCamParam either builds a record this way or repeats the one KeepCamParam took. The held
 * pose is only as fresh as the last Update, which the getters do not trigger.
 */
#include "calibration/graph/CdnENodeCamera.h"
#include "calibration/graph/CdnENodeFactory.h"

namespace zp {
inline namespace calibration {

namespace {

// Null for an empty slot and also for a child that holds another type, so callers need one
// fallback for both.
template <typename T> const T* valueOf(const CdnENode* node) {
  auto* holder = dynamic_cast<const CdnEDataHolder<T>*>(node);
  return holder ? holder->GetValue() : nullptr;
}

}  // namespace

CdnENodeCamera::CdnENodeCamera(std::int32_t type, bool transposed, std::int32_t label)
    : CdnENodeCompositeVector(7), CdnELabeled(label), m_type(type), m_transposed(transposed) {
  SetChild(kCentre, new CdnENodeLeaf<CdnVect3<double>>(CdnVect3<double>(0, 0, 0), true));
  SetChild(kRotation, new CdnENodeLeaf<CdnVect3<double>>(CdnVect3<double>(0, 0, 0), true));
  SetChild(kPrincipalPoint, new CdnENodeLeaf<CdnVect2<double>>(CdnVect2<double>(0.5, 0.5), true));
  SetChild(kAspect, CdnCreateScalarLeaf(1.0, true));
  SetChild(kFocal, CdnCreateScalarLeaf(1.0, true));
  SetChild(kDistortion, CdnCreateScalarLeaf(0.0, true));
  SetChild(kModifier, new CdnENodeTransfo3dDefault);
}

void CdnENodeCamera::PrintSelf(std::wostream& out, int indent) const {
  CdnELabeled::PrintSelf(out, indent);
  out << (IsInit() ? 1 : 0);
  CdnEndLine(out);
  CdnENodeCompositeVector::PrintSelf(out, indent);
}

CdnENode* CdnENodeCamera::Clone() const {
  // The copy gets label -1 and clones of the children. The held pose is not copied, so the copy
  // needs an Update first.
  auto* copy = new CdnENodeCamera(m_type, m_transposed, -1);
  copy->CopyChildrenFrom(*this);
  return copy;
}

void CdnENodeCamera::Update() {
  if (IsValid()) return;
  CdnENodeCompositeVector::Update();
  auto& rotation = CdnEDataHolder<CdnEMatrixRot3>::m_value;
  auto& position = CdnEDataHolder<CdnVect3<double>>::m_value;
  auto* rotationHolder = dynamic_cast<CdnEDataHolder<CdnEMatrixRot3>*>(GetChild(kRotation));
  const CdnEMatrixRot3 computed = rotationHolder ? *rotationHolder->GetValue() : CdnEMatrixRot3();
  const CdnVect3<double>* centre = valueOf<CdnVect3<double>>(GetChild(kCentre));
  rotation = computed;
  position = centre ? *centre : CdnVect3<double>(0, 0, 0);
  if (auto* modifier = dynamic_cast<CdnEDataModifier<CdnEMatrixRot3>*>(GetChild(kModifier))) {
    // When Modify returns true, its result is also handed back to the rotation child. The
    // qualified call runs the holder's own SetValue even if the child's class overrides it.
    if (modifier->Modify(computed, rotation) && rotationHolder)
      rotationHolder->CdnEDataHolder<CdnEMatrixRot3>::SetValue(rotation);
  }
  // The input is a copy because the output is the same member.
  if (auto* modifier = dynamic_cast<CdnEDataModifier<CdnVect3<double>>*>(GetChild(kModifier)))
    modifier->Modify(CdnVect3<double>(position), position);
}

void CdnENodeCamera::GetRotation(CdnEMatrixRot3& out) const {
  const CdnEMatrixRot3& held = CdnEDataHolder<CdnEMatrixRot3>::m_value;
  out = m_transposed ? held.Transposed() : held;
}

CdnVect2<double> CdnENodeCamera::ownPrincipalPoint() const {
  const CdnVect2<double>* value = valueOf<CdnVect2<double>>(GetChild(kPrincipalPoint));
  return value ? *value : CdnVect2<double>(0.5, 0.5);
}

double CdnENodeCamera::ownPixelAspect() const {
  const double* value = valueOf<double>(GetChild(kAspect));
  return value ? *value : 1.0;
}

double CdnENodeCamera::ownFocal() const {
  const double* value = valueOf<double>(GetChild(kFocal));
  return value ? *value : 1.0;
}

void CdnENodeCamera::GetPrincipalPoint(CdnVect2<double>& out) const { out = ownPrincipalPoint(); }

double CdnENodeCamera::GetPixelAspect() const { return ownPixelAspect(); }

double CdnENodeCamera::GetFocal() const { return ownFocal(); }

void CdnENodeCamera::GetDistortion(CdnVect3<double>& out) const {
  // A placeholder scalar stands for the first coefficient.
  const CdnENode* child = GetChild(kDistortion);
  if (const CdnVect3<double>* value = valueOf<CdnVect3<double>>(child))
    out = *value;
  else if (const double* scalar = valueOf<double>(child))
    out = {*scalar, 0.0, 0.0};
  else
    out = {0.0, 0.0, 0.0};
}

bool CdnENodeCamera::GetCamParam(CdnCamParam& record) const {
  if (!m_keepRecord) return fillCamParam(record);
  if (!m_keptInit) return false;
  // Copied field by field, as assigning the whole record would overwrite the fields that
  // GetCamParam leaves to the caller.
  record.type = m_kept.type;
  record.position = m_kept.position;
  record.rotation = m_kept.rotation;
  record.focal = m_kept.focal;
  record.principalX = m_kept.principalX;
  record.principalY = m_kept.principalY;
  for (int i = 0; i < 3; ++i)
    record.k[i] = m_kept.k[i];
  record.aspect = m_kept.aspect;
  return true;
}

void CdnENodeCamera::KeepCamParam(bool keep) {
  m_keepRecord = false;
  if (keep) {
    // Calling again takes a fresh record. If the camera is not initialised now, GetCamParam
    // returns false until keeping ends or is begun again.
    m_keptInit = fillCamParam(m_kept);
    m_keepRecord = true;
  }
}

bool CdnENodeCamera::fillCamParam(CdnCamParam& record) const {
  if (!IsInit()) return false;
  record.type = m_type;
  GetPosition(record.position);
  CdnEMatrixRot3 rotation;
  GetRotation(rotation);
  // The record stores the opposite direction, camera to world. With m_transposed false this is the
  // transpose of the held matrix; with true the two transpositions cancel and it equals the held
  // matrix.
  record.rotation = rotation.Transposed();
  record.focal = GetFocal();
  CdnVect2<double> principal;
  GetPrincipalPoint(principal);
  record.principalX = principal.x;
  record.principalY = principal.y;
  CdnVect3<double> k;
  GetDistortion(k);
  record.k[0] = k.x;
  record.k[1] = k.y;
  record.k[2] = k.z;
  record.aspect = GetPixelAspect();
  return true;
}

// Turns a world-to-camera matrix into the held convention, the reverse of GetRotation. Without a
// CdnENodeGeneral3Rotation in slot 1, as right after construction, it does nothing.
void CdnENodeCamera::SetCameraRotation(const CdnEMatrixRot3& rotation, int order, bool relative) {
  if (auto* node = GetRotationNode())
    node->SetRotation(m_transposed ? rotation.Transposed() : rotation, order, relative);
}

void CdnENodeCamera::CopyChildrenFrom(const CdnENodeCamera& other) {
  for (int slot = 0; slot < 7; ++slot) {
    CdnENode* child = other.GetChild(slot);
    SetChild(slot, child ? child->Clone() : nullptr);
  }
}

}  // namespace calibration
}  // namespace zp
