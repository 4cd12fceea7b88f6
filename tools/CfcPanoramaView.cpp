/*
 * Resamples an equirectangular photo into a square pinhole picture. RenderPanoramaView builds an
 * orthonormal frame from the two axes, sends one ray per output pixel through the camera's
 * rotation and the spherical lens record, and reads the colour there through PanoramaSample.
 * Degenerate sizes or axes and other image classes give null before any pixel is computed.
 */
#include "tools/CfcPanoramaView.h"

#include <cmath>

namespace zp {
inline namespace tools {

namespace {

using PanoramaVec = CdnVect3<double>;

template <class P> bool PanoramaSample(const CdnImage& image, double x, double y, CdnColor& out) {
  const auto* typed = dynamic_cast<const CdnImageT<P>*>(&image);
  if (!typed) return false;
  P p;
  typed->SampleBilinear(&p, x, y);
  out = CdnColor{p.blue, p.green, p.red};
  return true;
}

}  // namespace

std::unique_ptr<CdnImageT<CdnColor>> RenderPanoramaView(const CdnImage& panorama, const CdnCamParam& camera,
                                                        const CdnVect3<double>& forward, const CdnVect3<double>& right,
                                                        double pixelAngle, int side) {
  const int width = panorama.GetWidth(), height = panorama.GetHeight();
  if (side <= 0 || width <= 0 || height <= 0) return nullptr;
  const double fl = forward.Length();
  if (!(fl > 0)) return nullptr;
  const PanoramaVec f = forward * (1.0 / fl);
  PanoramaVec r = right - f * f.Dot(right);
  const double rl = r.Length();
  // A right axis parallel to forward leaves almost nothing after the projection, and dividing by
  // its length would blow up.
  if (!(rl > 1e-12)) return nullptr;
  r = r * (1.0 / rl);
  // Image rows go down: x right, y down, z forward.
  const PanoramaVec d = f.Cross(r);
  CdnCamParam lens;
  InitLensRecord(lens, kCameraTypeSpherical, width);
  lens.height = height;
  lens.principalY = height * 0.5;
  const CdnMatrix33 toCamera = camera.rotation.Transposed();
  const double t = std::tan(pixelAngle), half = side * 0.5;
  auto out = std::make_unique<CdnImageT<CdnColor>>(side, side, 0);
  CdnColor probe;
  // One trial sample settles the pixel class, so the loop can ignore the sampler's result.
  if (!PanoramaSample<CdnColor>(panorama, 0, 0, probe) && !PanoramaSample<CdnRGBA>(panorama, 0, 0, probe))
    return nullptr;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      // The half pixel centres the grid: with side 4, columns 0 and 3 lie at -1.5 and +1.5 steps.
      const PanoramaVec world = f + r * ((i + 0.5 - half) * t) + d * ((j + 0.5 - half) * t);
      const PanoramaVec local = toCamera * world;
      double pixel[2];
      if (!ProjectDirectionToPixel(lens, pixel, &local.x)) continue;
      // Across the seam the longitude wraps.
      double u = std::fmod(pixel[0], double(width));
      // fmod keeps the sign, so at width 1000 a column of -10 becomes 990.
      if (u < 0) u += width;
      CdnColor& c = out->At(i, j);
      PanoramaSample<CdnColor>(panorama, u, pixel[1], c) || PanoramaSample<CdnRGBA>(panorama, u, pixel[1], c);
    }
  return out;
}

}  // namespace tools
}  // namespace zp
