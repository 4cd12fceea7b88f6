/*
 * Reads and writes the camera records, field by field for a given frame or, in the methods that
 * take no frame, from the first one. Every accessor goes through Frame, which runs the cached Find
 * and points at the remembered entry, so even a getter can change which entry is remembered and
 * none is const. No accessor here creates a record: a missing frame gives false or a default
 * value.
 */
#include "database/elements/CdnCamera.h"

namespace zp {
inline namespace database {

CdnCamera::~CdnCamera() = default;

namespace {

// Applies op to the frame's record when there is one.
template <class Op> bool WithFrame(CdnCamParam* p, Op op) {
  // Null means the look-up missed; op then never runs, so a getter's outputs keep what the caller
  // had in them.
  if (!p) return false;
  op(*p);
  return true;
}

}  // namespace

bool CdnCamera::GetCamParam(CdnCamParam& out, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) { out = p; });
}
// Overwrites the whole record, but only of a frame already present; SetFrameParam is the call that
// inserts one.
bool CdnCamera::SetCamParam(const CdnCamParam& r, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) { p = r; });
}
// The result tells whether the frame has a record; the flag itself arrives in out, so test both.
bool CdnCamera::GetValid(bool& out, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) { out = p.valid; });
}
bool CdnCamera::GetFocal(double& out, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) { out = p.focal; });
}
// The caller's array must have room for three doubles.
bool CdnCamera::GetDistortion(double* out, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) {
    for (int i = 0; i < 3; ++i)
      out[i] = p.k[i];
  });
}
bool CdnCamera::GetPixelAspect(double& out, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) { out = p.aspect; });
}
bool CdnCamera::GetPrincipalPoint(double& x, double& y, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) {
    x = p.principalX;
    y = p.principalY;
  });
}
bool CdnCamera::GetCentre(CdnVect3<double>& out, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) { out = p.position; });
}
bool CdnCamera::GetRotation(CdnMatrix33& out, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) { out = p.rotation; });
}
bool CdnCamera::SetValid(bool v, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) { p.valid = v; });
}
bool CdnCamera::SetFocal(double v, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) { p.focal = v; });
}
bool CdnCamera::SetDistortion(const double* k, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) {
    for (int i = 0; i < 3; ++i)
      p.k[i] = k[i];
  });
}
bool CdnCamera::SetPixelAspect(double v, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) { p.aspect = v; });
}
bool CdnCamera::SetPrincipalPoint(double x, double y, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) {
    p.principalX = x;
    p.principalY = y;
  });
}
bool CdnCamera::SetCentre(const CdnVect3<double>& v, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) { p.position = v; });
}
bool CdnCamera::SetRotation(const CdnMatrix33& v, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) { p.rotation = v; });
}
// Only the two sizes change; focal and principal point are not rescaled to match.
bool CdnCamera::SetImageSize(double w, double h, std::int32_t f) {
  return WithFrame(Frame(f), [&](CdnCamParam& p) {
    p.width = w;
    p.height = h;
  });
}

// Here and below kFirstElementId makes Find take the smallest key: with frames 12 and 40, frame 12
// answers. The default for an empty camera can equal a stored value, so use the overload with a
// frame to tell them apart.
bool CdnCamera::IsValid() {
  CdnCamParam* p = Frame(kFirstElementId);
  return p ? p->valid : false;
}
double CdnCamera::GetFocal() {
  CdnCamParam* p = Frame(kFirstElementId);
  return p ? p->focal : 0.0;
}
std::int32_t CdnCamera::GetType() {
  CdnCamParam* p = Frame(kFirstElementId);
  return p ? p->type : 0;
}
double CdnCamera::GetPixelAspect() {
  CdnCamParam* p = Frame(kFirstElementId);
  return p ? p->aspect : 0.0;
}
CdnVect3<double> CdnCamera::GetDistortion() {
  CdnCamParam* p = Frame(kFirstElementId);
  return p ? CdnVect3<double>(p->k[0], p->k[1], p->k[2]) : CdnVect3<double>();
}
CdnVect2<double> CdnCamera::GetPrincipalPoint() {
  CdnCamParam* p = Frame(kFirstElementId);
  return p ? CdnVect2<double>(p->principalX, p->principalY) : CdnVect2<double>();
}
CdnVect3<double> CdnCamera::GetCentre() {
  CdnCamParam* p = Frame(kFirstElementId);
  return p ? p->position : CdnVect3<double>();
}
CdnMatrix33 CdnCamera::GetRotation() {
  CdnCamParam* p = Frame(kFirstElementId);
  return p ? p->rotation : CdnMatrix33();
}

}  // namespace database
}  // namespace zp
