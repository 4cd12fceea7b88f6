/*
 * Presents a camera's parameters in pixels when the shot has a scanning device, and as the leaves
 * hold them when it has none. The pixel getters all rest on GetPixelScale, and MakeCamParam
 * gathers their results into the record for the camera model. The panoramic kind locks its
 * interior parameters on construction. Free functions wire shots together, notably by letting two
 * shots share one rotation node, and look up their typed components.
 */
#include "calibration/graph/CdnNodeShot.h"
#include "calibration/graph/CdnENodeFactory.h"

#include "calibration/graph/CdnEVisitor.h"

namespace zp {
inline namespace calibration {

CdnNodeShot::CdnNodeShot(std::int32_t type, bool transposed, std::int32_t label)
    : CdnENodeCamera(type, transposed, label) {}

void CdnNodeShot::PrintSelf(std::wostream& out, int indent) const {
  CdnENodeCamera::PrintSelf(out, indent);
  CdnPrintBlanks(out, indent);
  if (!m_device) {
    out << L"No scan";
    return;
  }
  const CdnVect2<double> scale = m_device->GetScale(), offset = m_device->GetOffset();
  out << L"Dimensions: " << scale.x << L" " << scale.y << L"; Origin: " << offset.x << L" " << offset.y
      << L"; Img res: " << m_device->GetWidth() << L"x" << m_device->GetHeight();
  CdnEndLine(out);
}

CdnENode* CdnNodeShot::Clone() const {
  auto* copy = new CdnNodeShot(m_type, m_transposed, -1);
  copy->CopyChildrenFrom(*this);
  return copy;
}

// Pixels per device unit on each axis: a width of 4000 pixels over a scale of 40 gives 100. Both
// components of the device's scale must be non-zero.
void CdnNodeShot::GetPixelScale(CdnVect2<double>& out) const {
  if (!m_device) {
    out = {1.0, 1.0};
    return;
  }
  const CdnVect2<double> scale = m_device->GetScale();
  out = {m_device->GetWidth() / scale.x, m_device->GetHeight() / scale.y};
}

double CdnNodeShot::GetPixelScaleRatio() const {
  CdnVect2<double> k;
  GetPixelScale(k);
  return k.y / k.x;
}

double CdnNodeShot::GetPixelScaleX() const {
  CdnVect2<double> k;
  GetPixelScale(k);
  return k.x;
}

void CdnNodeShot::GetPrincipalPoint(CdnVect2<double>& out) const {
  const CdnVect2<double> p = ownPrincipalPoint();
  if (!m_device) {
    out = p;
    return;
  }
  CdnVect2<double> k;
  GetPixelScale(k);
  const CdnVect2<double> offset = m_device->GetOffset();
  // The offset is in device units, so it is subtracted before scaling: p.x = 20, offset.x = 2 and
  // k.x = 100 give 1800 pixels.
  out = {k.x * (p.x - offset.x), k.y * (p.y - offset.y)};
}

// The focal is scaled by k.x and the aspect by k.y / k.x, so in their product k.x cancels and own
// focal * own aspect * k.y remains.
double CdnNodeShot::GetPixelAspect() const { return ownPixelAspect() * GetPixelScaleRatio(); }

double CdnNodeShot::GetFocal() const { return ownFocal() * GetPixelScaleX(); }

CdnCamParam CdnNodeShot::MakeCamParam() const {
  CdnCamParam record;
  // Types that are not rectilinear pass -1 in place of the height. Without a device Init is not
  // called, which is why the type is assigned separately below.
  if (m_device) record.Init(m_type, m_device->GetWidth(), IsRectilinearType(m_type) ? m_device->GetHeight() : -1);
  record.type = m_type;
  GetPosition(record.position);
  CdnEMatrixRot3 rotation;
  GetRotation(rotation);
  // The record takes the transpose, that is the inverse, of the rotation GetRotation gives. Code
  // that writes a record's rotation back to the graph has to transpose it again.
  record.rotation = rotation.Transposed();
  CdnVect2<double> principal;
  GetPrincipalPoint(principal);
  record.principalX = principal.x;
  record.principalY = principal.y;
  // For other types aspect and focal keep the values the record already has, while principal point
  // and distortion are filled for every type.
  if (IsRectilinearType(m_type)) {
    record.aspect = GetPixelAspect();
    record.focal = GetFocal();
  }
  CdnVect3<double> k;
  GetDistortion(k);
  record.k[0] = k.x;
  record.k[1] = k.y;
  record.k[2] = k.z;
  return record;
}

CdnNodePanoramicShot::CdnNodePanoramicShot(std::int32_t type, bool transposed, std::int32_t label)
    : CdnNodeShot(type, transposed, label) {
  // Descending matters: principal point and distortion are composite nodes whose component leaves
  // need the lock too. CdnESharedMiniParamCollector then passes over them. The loop relies on the
  // slot numbers from kPrincipalPoint to kDistortion being consecutive.
  CdnEVisitorLockSetter locker(true, true);
  for (int slot = kPrincipalPoint; slot <= kDistortion; ++slot)
    locker.Visit(GetChild(slot));
}

CdnENode* CdnNodePanoramicShot::Clone() const {
  auto* copy = new CdnNodePanoramicShot(m_type, m_transposed, -1);
  copy->CopyChildrenFrom(*this);
  return copy;
}

// The same index picks the list entry and the child slot.
bool SetChildFromList(CdnENodeCompositeVector* composite, const std::vector<CdnENode*>* list, int index) {
  if (!composite || !list || index < 0 || index >= static_cast<int>(list->size())) return false;
  return composite->SetChild(index, (*list)[index]);
}

// Shares the rotation node of shot otherId when that shot exists and has one; otherwise creates a
// node. A shared node gains a second father, so a change of its angles turns both shots. The name,
// order and mode are used only for a new node.
bool AttachShotRotation(CdnNodeShot* shot, const std::map<int, CdnENode*>& shots, int otherId, const std::string& name,
                        int order, bool relative) {
  if (!shot) return false;
  CdnENode* rotation = nullptr;
  auto found = shots.find(otherId);
  if (found != shots.end())
    if (auto* other = dynamic_cast<CdnNodeShot*>(found->second)) rotation = other->GetChild(CdnENodeCamera::kRotation);
  if (!rotation) {
    rotation = CdnCreateRotationNode(order, relative);
    rotation->SetName(name);
  }
  shot->SetChild(CdnENodeCamera::kRotation, rotation);
  return true;
}

CdnENodeLeaf<double>* GetPointCoordinateLeaf(CdnENode* point, int index) {
  auto* vector = dynamic_cast<CdnENode_s3*>(point);
  return vector ? vector->GetComponentLeaf(index) : nullptr;
}

// A node that is not a shot leaves out untouched. For a shot every field is written, with null for
// a child that is empty or of another type, and the answer is true only when all six are present.
bool GetShotComponents(CdnENode* node, CdnShotComponents& out) {
  auto* shot = dynamic_cast<CdnNodeShot*>(node);
  if (!shot) return false;
  out.rotation = dynamic_cast<CdnENodeGeneral3Rotation*>(shot->GetChild(CdnENodeCamera::kRotation));
  out.centre = dynamic_cast<CdnENode_s3*>(shot->GetChild(CdnENodeCamera::kCentre));
  out.principalPoint = dynamic_cast<CdnENode_s2*>(shot->GetChild(CdnENodeCamera::kPrincipalPoint));
  out.aspect = dynamic_cast<CdnENodeLeaf<double>*>(shot->GetChild(CdnENodeCamera::kAspect));
  out.focal = dynamic_cast<CdnENodeLeaf<double>*>(shot->GetChild(CdnENodeCamera::kFocal));
  out.distortion = dynamic_cast<CdnENode_s3*>(shot->GetChild(CdnENodeCamera::kDistortion));
  return out.rotation && out.centre && out.principalPoint && out.aspect && out.focal && out.distortion;
}

// Homogeneous uniform scaling: (x, y, z, 1) becomes (s x, s y, s z, 1), the last diagonal entry
// staying 1. If the allocation yields no values the matrix is returned as it is, so callers have
// to check values.
mthMat MakeScaleMatrix(double s) {
  mthMat m = mthMatAllocZero(4, 4);
  if (m.values) {
    mthMatAt(m, 0, 0) = s;
    mthMatAt(m, 1, 1) = s;
    mthMatAt(m, 2, 2) = s;
    mthMatAt(m, 3, 3) = 1.0;
  }
  return m;
}

}  // namespace calibration
}  // namespace zp
