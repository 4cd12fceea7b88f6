#include "imaging/model/CdnPanorama.h"

#include "framework/CdnNumbers.h"

#include <cmath>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

constexpr double kPi = kCdnPi;

// Rows of the face rotations, applied to a column vector.
constexpr double kFaceRotation[6][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
};

template <class P> CdnImageT<P>* PrepareHolder(CdnImageT<P>** holder, int size) {
  CdnImageT<P>* face = *holder;
  if (face && face->GetWidth() == size && face->GetHeight() == size) {
    face->Clear();
    return face;
  }
  // A reused raster of another size would be written past its rows.
  delete face;
  *holder = nullptr;
  face = new CdnImageT<P>(size, size, 1);
  *holder = face;
  return face;
}

}  // namespace

template <class P>
bool SphereToCubeFace(const CdnImageT<P>& panorama, CdnImageT<P>** holder, int face, int size, int kind) {
  CdnImageT<P>* out = PrepareHolder(holder, size);
  const int S = out->GetWidth();
  const double c = (S - 1) * 0.5;
  const double W = panorama.GetWidth(), H = panorama.GetHeight();
  const auto& M = kFaceRotation[face >= 0 && face < 6 ? face : 0];
  for (int i = 0; i < S; ++i) {
    P* row = out->Row(i);
    for (int j = 0; j < S; ++j) {
      const double x = j - c, y = i - c;
      const double n = std::sqrt(x * x + y * y + c * c);
      const double inv = 1.0 / n;
      const double d[3] = {x * inv, y * inv, c * inv};
      const double a = M[0][0] * d[0] + M[0][1] * d[1] + M[0][2] * d[2];
      const double b = M[1][0] * d[0] + M[1][1] * d[1] + M[1][2] * d[2];
      const double g = M[2][0] * d[0] + M[2][1] * d[1] + M[2][2] * d[2];
      const double lat = std::asin(b);
      const double lon = std::atan2(-a, -g);
      double u = lon * W * 0.5 / kPi;
      if (u < 0) u += W;
      const double v = (lat / kPi + 0.5) * H;
      panorama.Sample(&row[j], u, v, kind);
    }
  }
  return true;
}

template <class P> void CylinderToCubeFace(const CdnImageT<P>& panorama, CdnImageT<P>** holder, int face, int kind) {
  const int L = panorama.GetWidth();
  const int Hp = panorama.GetHeight();
  const double R = L / 6.28318530718;
  const int Q = L / 4;
  const int h = static_cast<int>(R);
  CdnImageT<P>* out = PrepareHolder(holder, 2 * h);
  const int horizon = Hp / 2;
  if (face >= 0 && face < 4) {
    for (int X = -h; X < h; ++X) {
      const double t = std::atan(X / R);
      const double ct = std::cos(t);
      for (int Y = -h; Y < h; ++Y) {
        double u = t * R + Q * 0.5 + face * Q;
        if (u < 0) u = 0;
        if (u >= L) u -= L;
        const double v = Y * ct + horizon;
        if (v >= 0 && v < Hp) panorama.Sample(&out->Row(Y + h)[X + h], u, v, kind);
      }
    }
  } else if (face == 4 || face == 5) {
    for (int k = 0; k < 4; ++k) {
      for (int p = 0; p < h; ++p) {
        for (int q = 0; q < h; ++q) {
          double D, U;
          if (p == 0 && q == 0) {
            D = 10000;
            U = R * 1.570796326795;
          } else {
            const double phi = p == 0 ? kPi / 2 : std::atan(static_cast<double>(q) / p);
            D = R * R / std::sqrt(static_cast<double>(p) * p + static_cast<double>(q) * q) - 1;
            U = phi * R;
          }
          double u = U - Q / 2 + k * Q;
          if (k == 0 && q <= p) u += L;
          if (u < 0) u = 0;
          if (u >= L) u -= L;
          const double vUp = horizon - D, vDown = horizon + D;
          if (!(vUp >= 0 && vUp < Hp && vDown >= 0 && vDown < Hp)) continue;
          int col, row;
          if (face == 4) {
            const int cols[4] = {h - p - 1, h + q, h + p, h - q - 1};
            const int rows[4] = {h + q, h + p, h - q - 1, h - p - 1};
            col = cols[k];
            row = rows[k];
            panorama.Sample(&out->Row(row)[col], u, vUp, kind);
          } else {
            const int cols[4] = {h - p - 1, h + q, h + p, h - q - 1};
            const int rows[4] = {h - q - 1, h - p - 1, h + q, h + p};
            col = cols[k];
            row = rows[k];
            panorama.Sample(&out->Row(row)[col], u, vDown, kind);
          }
        }
      }
    }
  }
}

template <class P> bool CubeToSphere(CdnImageT<P>** holder, int height, CdnImageT<P>* const faces[6], int kind) {
  for (int f = 0; f < 6; ++f)
    if (!faces[f] || faces[f]->GetWidth() < 1 || faces[f]->GetHeight() < 1) return false;
  const int N = height;
  auto* out = new CdnImageT<P>(2 * N, N, 1);
  *holder = out;
  const int cols = out->GetWidth();
  std::vector<float> sinTable(static_cast<std::size_t>(cols)), cosTable(sinTable.size());
  for (int m = 0; m < cols; ++m) {
    const double alpha = 2 * kPi * m / (2.0 * N);
    sinTable[static_cast<std::size_t>(m)] = static_cast<float>(-std::sin(alpha));
    cosTable[static_cast<std::size_t>(m)] = static_cast<float>(-std::cos(alpha));
  }
  constexpr double kQuarter = 0.7853981633974483, kThreeQuarters = 2.356194490192345;
  for (int r = 0; r < out->GetHeight(); ++r) {
    const double e = std::sin(kPi * r / N - kPi / 2);
    const double w = std::sqrt(1 - e * e);
    P* row = out->Row(r);
    for (int m = 0; m < cols; ++m) {
      const double X = sinTable[static_cast<std::size_t>(m)] * w, Y = e;
      const double Z = cosTable[static_cast<std::size_t>(m)] * w;
      const CdnImageT<P>* face;
      double u, v;
      auto half = [](const CdnImageT<P>* f) { return (f->GetWidth() - 1) * 0.5; };
      const double xy = X / Y, zy = Z / Y;
      if (Y > 0.5 && xy * xy <= 1 && zy * zy <= 1) {
        face = faces[5];
        u = half(face) * (1 + xy);
        v = half(face) * (1 - zy);
      } else if (Y < -0.5 && xy * xy <= 1 && zy * zy <= 1) {
        face = faces[4];
        u = half(face) * (1 - xy);
        v = half(face) * (1 - zy);
      } else {
        const double g = std::atan2(-X, -Z);
        if (g < -kThreeQuarters || g > kThreeQuarters) {
          face = faces[0];
          u = half(face) * (1 + X / Z);
          v = half(face) * (1 + Y / Z);
        } else if (g < -kQuarter) {
          face = faces[1];
          u = half(face) * (1 - Z / X);
          v = half(face) * (1 + Y / X);
        } else if (g < kQuarter) {
          face = faces[2];
          u = half(face) * (1 + X / Z);
          v = half(face) * (1 - Y / Z);
        } else {
          face = faces[3];
          u = half(face) * (1 - Z / X);
          v = half(face) * (1 - Y / X);
        }
      }
      face->Sample(&row[m], u, v, kind);
    }
  }
  return true;
}

#define DN_INSTANTIATE_FACES(P)                                                       \
  template void CylinderToCubeFace<P>(const CdnImageT<P>&, CdnImageT<P>**, int, int); \
  template bool SphereToCubeFace<P>(const CdnImageT<P>&, CdnImageT<P>**, int, int, int);
DN_INSTANTIATE_FACES(CdnColor)
DN_INSTANTIATE_FACES(CdnRGBA)
DN_INSTANTIATE_FACES(CdnColor16)
DN_INSTANTIATE_FACES(CdnRGBA16)
DN_INSTANTIATE_FACES(CdnRGBA32)
template bool CubeToSphere<CdnColor>(CdnImageT<CdnColor>**, int, CdnImageT<CdnColor>* const[6], int);
template bool CubeToSphere<CdnRGBA>(CdnImageT<CdnRGBA>**, int, CdnImageT<CdnRGBA>* const[6], int);

}  // namespace imaging
}  // namespace zp
