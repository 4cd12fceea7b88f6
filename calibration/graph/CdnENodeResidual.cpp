/*
 * Computes reprojection residuals and their Jacobians for the calibration graph. An update brings
 * the children up to date, reads the camera into a record, forms the raw residual, then weights it
 * and, for the two-row kind, applies the Huber rescaling; the Jacobian passes through the same
 * stages by the chain rule. Rows hold 16 columns: centre 0-2, rotation 3-5, principal point 6-7,
 * aspect 8, focal 9, distortion 10-12 and point 13-15. Input that cannot be evaluated marks the
 * node degenerate and gives a zero value. ComputeJacobian calls Update first because it relies on
 * that mark.
 */
#include "calibration/graph/CdnENodeResidual.h"

#include "calibration/graph/CdnENodeResidualWeight.h"
#include "calibration/graph/CdnNodeShot.h"
#include "geometry/camera/ReprojectionResidual.h"

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace calibration {

namespace {

constexpr double kInverseTwoPi = 0.15915494327375637;

bool isRectilinear(std::int32_t type) { return IsRectilinearType(type); }
// Rectilinear kinds compared as observation minus forward projection.
bool isForwardKind(std::int32_t type) {
  return type == kCameraTypeRectilinearP3Direct || type == kCameraTypeRectilinearP35Direct ||
         type == kCameraTypeRectilinearP234Direct;
}

bool isFinite(const CdnVect3<double>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The record the camera model is evaluated with. Non-rectilinear kinds need
// the image width (the direction form's scale), which only a shot's own
// record carries.
CdnCamParam recordOf(const CdnENodeCamera* camera, bool* focalFromGraph = nullptr) {
  // A null camera yields a default record. The flag turns false only when the record comes from a
  // shot's device, and directionIntrinsicColumns then zeroes the aspect and focal columns.
  CdnCamParam record;
  bool fromGraph = true;
  if (camera) {
    const auto* shot = isRectilinear(camera->GetType()) ? nullptr : dynamic_cast<const CdnNodeShot*>(camera);
    if (shot && shot->GetDevice()) {
      record = shot->MakeCamParam();
      fromGraph = false;
    } else {
      camera->GetCamParam(record);
    }
  }
  if (focalFromGraph) *focalFromGraph = fromGraph;
  return record;
}

// Answers the zero vector when the unprojected ray has no positive length. Callers test for
// exactly that to detect an observation without a direction.
CdnVect3<double> unitRay(const CdnCamParam& record, const CdnVect2<double>& o) {
  const double pixel[2] = {o.x, o.y};
  const CdnVect3<double> ray = record.Unproject(pixel);
  const double n = ray.Length();
  return n > 0.0 ? ray / n : CdnVect3<double>(0, 0, 0);
}

// Raw residual of the camera model; false when it cannot be evaluated.
bool rawResidual(const CdnCamParam& record, const CdnVect2<double>& o, const CdnVect3<double>& p, double* out,
                 int rows) {
  const CdnVect3<double> d = p - record.position;
  const CdnVect3<double> c = record.rotation.Transposed() * d;
  if (isRectilinear(record.type)) {
    // The depth limit is relative to the distance: a point 100 units away needs |z| above 1e-10.
    // Written as a negated comparison, it also rejects NaN and a point at the camera centre, where
    // both sides are 0.
    if (!(std::fabs(c.z) > 1e-12 * d.Length())) return false;
    if (isForwardKind(record.type) && c.z < 0.0) return false;  // the camera model refuses points behind it
  } else {
    // The direction form never divides by depth, so points beside or behind the camera are
    // accepted; only a zero distance or a missing ray is refused.
    if (!(d.Length() > 0.0)) return false;
    if (unitRay(record, o).Length() == 0.0) return false;
  }
  const double pixel[2] = {o.x, o.y};
  const CdnVect3<double> r = ReprojectionResidual(record, pixel, p);
  if (!isFinite(r)) return false;
  // The output is written only after the finite check, so a failed call leaves it untouched.
  for (int i = 0; i < rows; ++i)
    out[i] = r[i];
  return true;
}

// Radial factor g of the closed-form (undistorted observation) kinds as a
// function of rho = |(u, w)| / f: g, dg/drho and dg/dk.
void closedFormFactor(std::int32_t type, const double* k, double rho, double& g, double& gRho, double* gk) {
  // g leaves out the leading 1, which the caller adds as 1 + g; a type without a branch here gets
  // g = 0, meaning no distortion.
  gk[0] = gk[1] = gk[2] = 0.0;
  g = gRho = 0.0;
  const double rho2 = rho * rho;
  if (type == kCameraTypeRectilinearP3Inverse) {
    g = k[0] * rho2;
    gRho = 2.0 * k[0] * rho;
    gk[0] = rho2;
  } else if (type == kCameraTypeRectilinearP35Inverse) {
    g = k[0] * rho2 + k[1] * rho2 * rho2;
    gRho = 2.0 * k[0] * rho + 4.0 * k[1] * rho2 * rho;
    gk[0] = rho2;
    gk[1] = rho2 * rho2;
  } else if (type == kCameraTypeRectilinearP234Inverse) {
    // k[1] belongs to the linear term and k[0] to the quadratic one, so gk has to follow the same
    // order. With k = (0.1, 0.2, 0.3) and rho = 0.5, g = 0.1 + 0.025 + 0.0375 = 0.1625 and dg/drho
    // = 0.525.
    g = k[1] * rho + k[0] * rho2 + k[2] * rho2 * rho;
    gRho = k[1] + 2.0 * k[0] * rho + 3.0 * k[2] * rho2;
    gk[0] = rho2;
    gk[1] = rho;
    gk[2] = rho2 * rho;
  }
}

// Radial scale s of the forward kinds as a function of r = |(X/Z, Y/Z)|:
// s, ds/dr and ds/dk.
void forwardFactor(std::int32_t type, const double* k, double r, double& s, double& sR, double* sk) {
  sk[0] = sk[1] = sk[2] = 0.0;
  const double r2 = r * r;
  // Unlike g above, s includes the leading 1: for the P3 kind with k[0] = 0.1 and r = 0.5, s is
  // 1.025 and ds/dr is 0.1.
  s = 1.0;
  sR = 0.0;
  if (type == kCameraTypeRectilinearP3Direct) {
    s += k[0] * r2;
    sR = 2.0 * k[0] * r;
    sk[0] = r2;
  } else if (type == kCameraTypeRectilinearP35Direct) {
    s += k[0] * r2 + k[1] * r2 * r2;
    sR = 2.0 * k[0] * r + 4.0 * k[1] * r2 * r;
    sk[0] = r2;
    sk[1] = r2 * r2;
  } else if (type == kCameraTypeRectilinearP234Direct) {
    s += k[1] * r + k[0] * r2 + k[2] * r2 * r;
    sR = k[1] + 2.0 * k[0] * r + 3.0 * k[2] * r2;
    sk[0] = r2;
    sk[1] = r;
    sk[2] = r2 * r;
  }
}

// Derivatives of a rectilinear residual: j (2 x 16, rotation columns left
// at 0) and by the world-to-camera matrix entries dm (2 x 9).
void rectilinearDerivatives(const CdnCamParam& rec, const CdnVect2<double>& o, const CdnVect3<double>& p, double* j,
                            double* dm) {
  // The record's rotation is camera-to-world, so its transpose takes the offset d into the camera
  // frame. The depth c.z must be nonzero, which rawResidual has checked before this runs.
  const CdnEMatrixRot3 m = rec.rotation.Transposed();
  const CdnVect3<double> d = p - rec.position;
  const CdnVect3<double> c = m * d;
  const double f = rec.focal, a = rec.aspect, xb = c.x / c.z, yb = c.y / c.z;
  double dc[2][3];  // by the camera-frame point
  double* row[2] = {j, j + 16};
  if (isForwardKind(rec.type)) {
    const double r = std::sqrt(xb * xb + yb * yb);
    double s, sR, sk[3];
    forwardFactor(rec.type, rec.k, r, s, sR, sk);
    // ds/dxb = ds/dr * xb / r, and likewise for yb. On the optical axis r is 0, so both are set to
    // 0 rather than dividing by it.
    const double sx = r > 0.0 ? sR * xb / r : 0.0, sy = r > 0.0 ? sR * yb / r : 0.0;
    // Pixel by (xb, yb); the residual is its negative.
    const double pxx = f * (s + xb * sx), pxy = f * xb * sy;
    const double pyx = f * a * yb * sx, pyy = f * a * (s + yb * sy);
    const double iz = 1.0 / c.z;
    dc[0][0] = -pxx * iz;
    dc[0][1] = -pxy * iz;
    // xb = X/Z gives dxb/dZ = -xb/Z, which cancels the residual's minus sign. Without distortion,
    // f = 1000 and c = (1, 0, 2) give -500 by X and +250 by Z.
    dc[0][2] = (pxx * xb + pxy * yb) * iz;
    dc[1][0] = -pyx * iz;
    dc[1][1] = -pyy * iz;
    dc[1][2] = (pyx * xb + pyy * yb) * iz;
    row[0][6] = -1.0;
    row[1][7] = -1.0;
    row[1][8] = -f * yb * s;
    row[0][9] = -xb * s;
    row[1][9] = -a * yb * s;
    for (int i = 0; i < 3; ++i) {
      row[0][10 + i] = -f * xb * sk[i];
      row[1][10 + i] = -f * a * yb * sk[i];
    }
  } else {
    // Here the residual is (u(1 + g) - f xb, w(1 + g) - f yb). Dividing by the aspect puts w on
    // the horizontal pixel scale, so the second row is in that scale too and its derivatives by
    // the camera point carry no aspect factor.
    const double u = o.x - rec.principalX, w = (o.y - rec.principalY) / a;
    const double rho = std::sqrt(u * u + w * w) / f;
    double g, gRho, gk[3];
    closedFormFactor(rec.type, rec.k, rho, g, gRho, gk);
    // dg/du and dg/dw through rho; 0 at the principal point.
    const double gu = rho > 0.0 ? gRho * u / (f * f * rho) : 0.0;
    const double gw = rho > 0.0 ? gRho * w / (f * f * rho) : 0.0;
    // A longer focal length shrinks rho = |(u, w)| / f, hence drho/df = -rho / f and the minus
    // sign.
    const double gf = -gRho * rho / f;
    dc[0][0] = -f / c.z;
    dc[0][1] = 0.0;
    dc[0][2] = f * xb / c.z;
    dc[1][0] = 0.0;
    dc[1][1] = -f / c.z;
    dc[1][2] = f * yb / c.z;
    row[0][6] = -(1.0 + g) - u * gu;
    row[1][6] = -w * gu;
    row[0][7] = -u * gw / a;
    row[1][7] = -((1.0 + g) + w * gw) / a;
    row[0][8] = -u * gw * w / a;
    row[1][8] = -((1.0 + g) + w * gw) * w / a;
    row[0][9] = u * gf - xb;
    row[1][9] = w * gf - yb;
    for (int i = 0; i < 3; ++i) {
      row[0][10 + i] = u * gk[i];
      row[1][10 + i] = w * gk[i];
    }
  }
  for (int r = 0; r < 2; ++r) {
    for (int col = 0; col < 3; ++col) {
      double byP = 0.0;
      for (int i = 0; i < 3; ++i)
        byP += dc[r][i] * m(i, col);
      // The residual depends on the point and the centre only through d = p - centre, so the
      // centre columns are the negated point columns.
      row[r][13 + col] = byP;
      row[r][col] = -byP;
    }
    for (int i = 0; i < 3; ++i)
      for (int jj = 0; jj < 3; ++jj)
        dm[r * 9 + i * 3 + jj] = dc[r][i] * d[jj];
  }
}

// Derivatives of the direction form (e - unit(M d)) * scale by the centre
// (columns 0-2), the point (13-15) and the matrix entries (dm, rows x 9).
void directionDerivatives(const CdnCamParam& rec, const CdnVect3<double>& p, double scale, int rows, double* j,
                          double* dm) {
  // The distance must be positive, as the callers have checked. With M the identity, scale 1000
  // and d = (0, 0, 2), moving the point along x changes the first row by -500 per unit, while
  // moving it along the ray changes nothing.
  const CdnEMatrixRot3 m = rec.rotation.Transposed();
  const CdnVect3<double> d = p - rec.position;
  const double length = d.Length();
  const CdnVect3<double> u = d / length;
  for (int r = 0; r < rows; ++r) {
    for (int col = 0; col < 3; ++col) {
      // Row r of M (I - u u^T) / L, column col.
      double v = 0.0;
      for (int i = 0; i < 3; ++i)
        v += m(r, i) * ((i == col ? 1.0 : 0.0) - u[i] * u[col]);
      v /= length;
      j[r * 16 + 13 + col] = -scale * v;
      j[r * 16 + col] = scale * v;
    }
    // Component r of M u uses only row r of M, so the entries of the other rows are zero. The
    // length of d does not depend on M.
    for (int i = 0; i < 3; ++i)
      for (int jj = 0; jj < 3; ++jj)
        dm[r * 9 + i * 3 + jj] = i == r ? -scale * u[jj] : 0.0;
  }
}

// Chains derivatives by the world-to-camera matrix entries to the rotation
// parameters (columns 3-5) through the rotation node's derivatives dr. The
// camera's matrix is the node's matrix, or its transpose for a transposed
// camera.
// (The camera's orientation as a compile-time constant: the loops then
// unroll into fixed positions; the same sums in the same order.)
template <bool kTransposed> void chainRotationRows(const double* dr, const double* dm, int rows, double* j) {
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < 3; ++k) {
      double sum = 0.0;
      for (int i = 0; i < 3; ++i)
        for (int jj = 0; jj < 3; ++jj) {
          // dr stores three parameter derivatives for each of the nine row-major entries of the
          // node's matrix. Camera entry (0, 2) is node entry 2 directly, or entry 6 when the
          // camera is transposed.
          const int entry = kTransposed ? jj * 3 + i : i * 3 + jj;
          sum += dm[r * 9 + i * 3 + jj] * dr[entry * 3 + k];
        }
      j[r * 16 + 3 + k] = sum;
    }
}
void chainRotationDerivatives(const double* dr, bool transposed, const double* dm, int rows, double* j) {
  if (transposed)
    chainRotationRows<true>(dr, dm, rows, j);
  else
    chainRotationRows<false>(dr, dm, rows, j);
}

// The rotation node's derivatives of a camera (0 without a rotation node).
void readRotationDerivatives(CdnENodeCamera* camera, double* dr) {
  if (CdnENodeGeneral3Rotation* rotation = camera->GetRotationNode())
    rotation->GetRotationDerivatives(dr);
  else
    std::fill(dr, dr + 27, 0.0);
}

void chainRotation(CdnENodeCamera* camera, const double* dm, int rows, double* j) {
  double dr[27];
  readRotationDerivatives(camera, dr);
  chainRotationDerivatives(dr, camera->IsRotationTransposed(), dm, rows, j);
}

// Intrinsic columns 6-12 of the direction form, through the observation's
// ray. The inverse lens laws have no closed-form derivative, so the ray is
// differenced numerically over the record fields the graph supplies.
void directionIntrinsicColumns(const CdnCamParam& rec, const CdnVect2<double>& o, double scale, bool focalFromGraph,
                               int rows, double* j) {
  // The order must match columns 6 to 9, since the loop indexes this table with col - 6.
  double CdnCamParam::*fields[4] = {&CdnCamParam::principalX, &CdnCamParam::principalY, &CdnCamParam::aspect,
                                    &CdnCamParam::focal};
  for (int col = 6; col <= 12; ++col) {
    if ((col == 8 || col == 9) && !focalFromGraph) {
      for (int r = 0; r < rows; ++r)
        j[r * 16 + col] = 0.0;
      continue;
    }
    CdnCamParam plus = rec, minus = rec;
    double* vp = col <= 9 ? &(plus.*fields[col - 6]) : &plus.k[col - 10];
    double* vm = col <= 9 ? &(minus.*fields[col - 6]) : &minus.k[col - 10];
    // The step grows with the value but never falls below 1e-6: a focal length of 2000 uses 2e-3,
    // a coefficient of 0.1 uses 1e-6.
    const double h = 1e-6 * std::max(1.0, std::fabs(*vp));
    *vp += h;
    *vm -= h;
    // Only the observed ray depends on the intrinsics, so the point's direction drops out of the
    // central difference.
    const CdnVect3<double> de = (unitRay(plus, o) - unitRay(minus, o)) * (scale / (2.0 * h));
    for (int r = 0; r < rows; ++r)
      j[r * 16 + col] = std::isfinite(de[r]) ? de[r] : 0.0;
  }
}

// Pixel-unit columns refer to the leaves' own units (scales of columns 6-9).
void scaleIntrinsicColumns(const double* scale, int rows, double* j) {
  // This is the chain rule for a leaf stored in units of scale pixels: a derivative of -1 per
  // pixel with a scale of 2000 becomes -2000 per leaf unit. Distortion columns have no such unit
  // and are left alone.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 4; ++c)
      j[r * 16 + 6 + c] *= scale[c];
}

// Weights the Jacobian's columns by `modifier`, or else by the covariance
// matrix w (none: the columns stay as they are).
template <typename T> void weightColumns(const CdnECovariance* w, CdnEDataModifier<T>* modifier, double* j) {
  constexpr int rows = sizeof(T) / sizeof(double);
  // The usual weight node: its covariance matrix once for all columns.
  if (!modifier) {
    if (!w) return;
    double m[rows][rows];
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < rows; ++c)
        m[r][c] = w->At(r, c);
    for (int col = 0; col < 16; ++col) {
      double v[rows], out[rows];
      for (int r = 0; r < rows; ++r)
        v[r] = j[r * 16 + col];
      for (int r = 0; r < rows; ++r) {
        double sum = 0.0;
        for (int c = 0; c < rows; ++c)
          sum += m[r][c] * v[c];
        out[r] = sum;
      }
      for (int r = 0; r < rows; ++r)
        j[r * 16 + col] = out[r];
    }
    return;
  }
  for (int col = 0; col < 16; ++col) {
    T v;
    for (int r = 0; r < rows; ++r)
      v[r] = j[r * 16 + col];
    // Input and output are the same object, so a modifier must tolerate that. Running it on a
    // derivative column yields the weighted derivative only if the modifier is linear.
    modifier->Modify(v, v);
    for (int r = 0; r < rows; ++r)
      j[r * 16 + col] = v[r];
  }
}

}  // namespace

// Quadratic up to k and linear beyond, with both branches giving k * k / 2 at the join. For k = 2,
// x = 1 costs 0.5 and x = 5 costs 2 * (5 - 1) = 8.
double HuberCost(double x, double k) {
  const double a = std::fabs(x);
  return a < k ? x * x / 2.0 : k * (a - k / 2.0);
}

// The derivative of HuberCost by x, which is x clamped to [-k, k].
double HuberInfluence(double x, double k) {
  if (x < -k) return -k;
  if (x < k) return x;
  return k;
}

// Scales r so that its squared length equals the Huber cost of its length, which lets a plain sum
// of squares carry the robust cost. For k = 2 and r = (3, 4) the length 5 costs 8, giving about
// (1.70, 2.26).
CdnVect2<double> HuberRescale(double k, const CdnVect2<double>& r) {
  const double n = r.Length();
  if (n <= 1e-10) return {0.0, 0.0};
  return r * (std::sqrt(HuberCost(n, k)) / n);
}

// Fills h with the row-major 2 x 2 derivative of HuberRescale. Below the threshold that function
// is r / sqrt(2), so the identity over sqrt(2) is the limit used near zero, where the general
// formula would divide by zero.
void HuberRescaleDerivative(double k, const CdnVect2<double>& r, double* h) {
  const double n = r.Length();
  if (n <= 1e-10) {
    const double s = 1.0 / std::sqrt(2.0);
    h[0] = s;
    h[1] = 0.0;
    h[2] = 0.0;
    h[3] = s;
    return;
  }
  const double s = std::sqrt(HuberCost(n, k)), p = HuberInfluence(n, k);
  // a scales the part across r and b the part along it, with p / (2s) being the derivative of
  // sqrt(cost). For k = 2 and r = (5, 0) the result is about 0.354 along r and 0.566 across it.
  const double a = s / (n * n * n), b = p / (2.0 * s * n * n);
  const double rr[4] = {r.x * r.x, r.x * r.y, r.y * r.x, r.y * r.y};
  const double id[4] = {1.0, 0.0, 0.0, 1.0};
  for (int i = 0; i < 4; ++i)
    h[i] = a * (n * n * id[i] - rr[i]) + b * rr[i];
}

// ---------------------------------------------------------------------------

CdnENode* CdnENodeResidualProj::Clone() const {
  CdnENode* children[4];
  cloneChildren(children);
  auto* copy = new CdnENodeResidualProj(children[0], children[1], children[2], children[3]);
  // The constructor takes only the children, so the threshold has to be carried over separately.
  copy->m_huber = m_huber;
  return copy;
}

// Starts from the kept raw residual each time, so repeated calls do not compound the weight.
void CdnENodeResidualProj::applyWeighting() {
  m_weighted = m_raw;
  applyWeight(m_weighted);
  m_value = m_huber > 0.0 ? HuberRescale(m_huber, m_weighted) : m_weighted;
}

// Without derivatives only the record and focalFromGraph are filled, which suffices for Evaluate
// with a null jacobian; asking for a Jacobian needs the rotation derivatives and column scales as
// well. The scales are stored in the order of columns 6 to 9.
void CdnProjectionCamera::Read(CdnENodeCamera* camera, bool derivatives) {
  record = recordOf(camera, &focalFromGraph);
  if (!derivatives || !camera) return;
  transposed = camera->IsRotationTransposed();
  readRotationDerivatives(camera, rotationDerivatives);
  CdnVect2<double> k;
  camera->GetPixelScale(k);
  columnScale[0] = k.x;
  columnScale[1] = k.y;
  columnScale[2] = camera->GetPixelScaleRatio();
  columnScale[3] = camera->GetPixelScaleX();
}

// A covariance weight node is passed on as its matrix, so Evaluate can apply it without a virtual
// Modify call; other weights go through the modifier.
CdnProjectionWeight CdnENodeResidualProj::GetProjectionWeight() const {
  CdnProjectionWeight weight;
  if (const CdnENodeResidualWeight<CdnVect2<double>>* node = GetCovarianceWeight())
    weight.covariance = node->GetCovariance();
  else
    weight.modifier = GetWeight();
  return weight;
}

bool CdnENodeResidualProj::Evaluate(const CdnProjectionCamera& camera, const CdnVect2<double>& o,
                                    const CdnVect3<double>& p, const CdnProjectionWeight& weight, double huber,
                                    double* value, double* jacobian, CdnVect2<double>* raw,
                                    CdnVect2<double>* weighted) {
  const CdnCamParam& rec = camera.record;
  double r[2] = {0.0, 0.0};
  // On failure every requested output is zeroed, so callers never see values from an earlier
  // evaluation.
  if (!rawResidual(rec, o, p, r, 2)) {
    value[0] = value[1] = 0.0;
    if (raw) *raw = {0.0, 0.0};
    if (weighted) *weighted = {0.0, 0.0};
    if (jacobian) std::fill(jacobian, jacobian + 32, 0.0);
    return false;
  }
  CdnVect2<double> w(r[0], r[1]);
  if (raw) *raw = w;
  if (weight.modifier)
    weight.modifier->Modify(w, w);
  else if (weight.covariance)
    CdnENodeResidualWeight<CdnVect2<double>>::Apply(*weight.covariance, w, w);
  if (weighted) *weighted = w;
  // w stays unrescaled because the Huber derivative below has to be taken at the weighted
  // residual.
  const CdnVect2<double> v = huber > 0.0 ? HuberRescale(huber, w) : w;
  value[0] = v.x;
  value[1] = v.y;
  if (!jacobian) return true;
  double j[32], dm[18];
  std::fill(j, j + 32, 0.0);
  if (isRectilinear(rec.type)) {
    rectilinearDerivatives(rec, o, p, j, dm);
  } else {
    // Converts radians to pixels for an image spanning a full turn: a width of 6283 gives about
    // 1000 pixels per radian.
    const double scale = static_cast<double>(static_cast<long long>(rec.width)) * kInverseTwoPi;
    directionDerivatives(rec, p, scale, 2, j, dm);
    directionIntrinsicColumns(rec, o, scale, camera.focalFromGraph, 2, j);
  }
  // Rotation columns must be filled before the weighting, which transforms all 16 columns.
  chainRotationDerivatives(camera.rotationDerivatives, camera.transposed, dm, 2, j);
  scaleIntrinsicColumns(camera.columnScale, 2, j);
  weightColumns(weight.covariance, weight.modifier, j);
  if (huber > 0.0) {
    double h[4];
    HuberRescaleDerivative(huber, w, h);
    for (int col = 0; col < 16; ++col) {
      // Both rows are saved first, since the first assignment overwrites one of the inputs of the
      // second.
      const double x = j[col], y = j[16 + col];
      j[col] = h[0] * x + h[1] * y;
      j[16 + col] = h[2] * x + h[3] * y;
    }
  }
  for (int i = 0; i < 32; ++i)
    jacobian[i] = std::isfinite(j[i]) ? j[i] : 0.0;
  return true;
}

void CdnENodeResidualProj::Update() {
  // While the inputs are unchanged the projection is reused, but the weight and threshold are
  // applied again with their current settings.
  if (IsValid()) {
    applyWeighting();
    return;
  }
  CdnENodeCompositeVector::Update();
  const CdnVect2<double>* o = GetObservation();
  const CdnVect3<double>* p = GetPoint();
  // The record is not kept: a residual per observation holds no copy of
  // its camera (ComputeJacobian reads it again, from the camera's kept
  // record during a run).
  CdnProjectionCamera camera;
  camera.Read(GetCamera(), false);
  if (!o || !p) {
    m_degenerate = true;
    m_raw = {0.0, 0.0};
    m_weighted = {0.0, 0.0};
    m_value = {0.0, 0.0};
    return;
  }
  double value[2];
  m_degenerate = !Evaluate(camera, *o, *p, GetProjectionWeight(), m_huber, value, nullptr, &m_raw, &m_weighted);
  m_value = {value[0], value[1]};
}

void CdnENodeResidualProj::ComputeJacobian(double* out) {
  Update();
  CdnENodeCamera* camera = GetCamera();
  // Past this test the observation and point are non-null, because Update marks the node
  // degenerate when either is missing.
  if (m_degenerate || !camera) {
    std::fill(out, out + 32, 0.0);
    return;
  }
  CdnProjectionCamera model;
  model.Read(camera, true);
  double value[2];
  Evaluate(model, *GetObservation(), *GetPoint(), GetProjectionWeight(), m_huber, value, out);
}

// ---------------------------------------------------------------------------

CdnENode* CdnENodeResidualPanoramicProj::Clone() const {
  CdnENode* children[4];
  cloneChildren(children);
  return new CdnENodeResidualPanoramicProj(children[0], children[1], children[2], children[3]);
}

namespace {

// Image width of a panoramic shot's image, 0 without one.
double panoramicWidth(const CdnENodeCamera* camera) {
  auto* shot = dynamic_cast<const CdnNodePanoramicShot*>(camera);
  return shot && shot->GetDevice() ? static_cast<double>(shot->GetDevice()->GetWidth()) : 0.0;
}

}  // namespace

void CdnENodeResidualPanoramicProj::Update() {
  if (IsValid()) return;
  CdnENodeCompositeVector::Update();
  auto* shot = dynamic_cast<CdnNodePanoramicShot*>(GetCamera());
  const CdnVect2<double>* o = GetObservation();
  const CdnVect3<double>* p = GetPoint();
  // Set before the checks, so each early return below leaves a degenerate node with a zero value.
  m_degenerate = true;
  m_value = {0.0, 0.0, 0.0};
  if (!shot || !shot->GetDevice() || !o || !p) return;
  CdnVect3<double> q;
  CdnEMatrixRot3 m;
  shot->GetPosition(q);
  shot->GetRotation(m);
  const CdnVect3<double> d = m * (*p - q);
  const double length = d.Length();
  const CdnVect3<double> e = unitRay(shot->MakeCamParam(), *o);
  if (!(length > 0.0) || e.Length() == 0.0) return;
  // The difference of two unit vectors approximates the angle between them when it is small: at
  // 1000 pixels per radian, 0.01 radian gives about 10 pixels.
  const CdnVect3<double> value = (e - d / length) * (panoramicWidth(shot) * kInverseTwoPi);
  if (!isFinite(value)) return;
  m_degenerate = false;
  m_value = value;
  applyWeight(m_value);
}

void CdnENodeResidualPanoramicProj::ComputeJacobian(double* out) {
  Update();
  CdnENodeCamera* camera = GetCamera();
  if (m_degenerate || !camera) {
    // Columns 6 to 12 are skipped and keep what the caller stored there.
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 16; ++col)
        if (col < 6 || col > 12) out[r * 16 + col] = 0.0;
    return;
  }
  CdnCamParam rec;
  camera->GetPosition(rec.position);
  CdnEMatrixRot3 m;
  camera->GetRotation(m);
  // directionDerivatives transposes the record's rotation again, so the world-to-camera matrix is
  // stored transposed here.
  rec.rotation = m.Transposed();
  double j[48], dm[27];
  // out is input as well: its 48 entries must be set before the call. The intrinsic columns are
  // not computed here, but the caller's values in them pass through the weighting and the finite
  // check.
  std::copy(out, out + 48, j);
  directionDerivatives(rec, *GetPoint(), panoramicWidth(camera) * kInverseTwoPi, 3, j, dm);
  chainRotation(camera, dm, 3, j);
  const CdnENodeResidualWeight<CdnVect3<double>>* covarianceWeight = GetCovarianceWeight();
  weightColumns(covarianceWeight ? covarianceWeight->GetCovariance() : nullptr,
                covarianceWeight ? nullptr : GetWeight(), j);
  for (int i = 0; i < 48; ++i)
    out[i] = std::isfinite(j[i]) ? j[i] : 0.0;
}

}  // namespace calibration
}  // namespace zp
