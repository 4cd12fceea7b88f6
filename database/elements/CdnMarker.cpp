/*
 * Sets marker coordinates together with the flag that tells 3D points from image positions, and
 * compares markers field by field.
 */
#include "database/elements/CdnMarker.h"

namespace zp {
inline namespace database {

CdnMarker_Itf::~CdnMarker_Itf() = default;
CdnMarker::~CdnMarker() = default;

CdnMarker::CdnMarker(double px, double py, double pz, double confidence) : cs(confidence), is3D(true) {
  x = px;
  y = py;
  z = pz;
}

CdnMarker::CdnMarker(const CdnVect3<double>& point, double confidence)
    : CdnMarker(point.x, point.y, point.z, confidence) {}

void CdnMarker::SetPosition3D(double px, double py, double pz) {
  x = px;
  y = py;
  z = pz;
  is3D = true;
}

void CdnMarker::SetPosition2D(double px, double py) {
  x = px;
  y = py;
  // Resets the depth so that a former 3D position cannot make two equal image points compare
  // unequal.
  z = 0;
  is3D = false;
}

// Compares doubles exactly, without tolerance, so a marker holding a NaN is not even equal to
// itself.
bool CdnMarker::operator==(const CdnMarker& o) const {
  return x == o.x && y == o.y && z == o.z && sc == o.sc && ls == o.ls && cs == o.cs && re == o.re && is3D == o.is3D &&
         kind == o.kind && extra == o.extra && extra2 == o.extra2;
}

}  // namespace database
}  // namespace zp
