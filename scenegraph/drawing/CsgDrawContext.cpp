/*
 * Holds the default draw settings and the parts of the drawing context that need no GL call of
 * their own: rebuild marking, the vendor-dependent polygon offset and the decoding of selection
 * records. The hit readers walk the buffer that GetSelectBuffer allocates, so GL must have been
 * given that same buffer before the pick.
 */
#include "scenegraph/drawing/CsgDrawContext.h"

#include <cfloat>

namespace zp {
inline namespace scenegraph {

int CsgDrawContext::s_ImagePlaneSize = 1024;
int CsgDrawContext::s_DistanceUnits = 2;
double CsgDrawContext::s_TextureScale = 1.0;
int CsgDrawContext::s_AngleUnits = 7;
int CsgDrawContext::s_MeasurementDecimals = 2;
bool CsgDrawContext::s_ApplyToAllViews = true;
bool CsgDrawContext::s_PickNearest = true;
// CdnColor is stored blue, green, red.
CdnColor CsgDrawContext::s_WireframeColor = {200, 200, 200};
// In that byte order this is red 255, green 128, blue 64, an orange.
CdnColor CsgDrawContext::s_SelectedColor = {64, 128, 255};
CdnColor CsgDrawContext::s_ActiveCameraColor = {150, 255, 150};
CdnColor CsgDrawContext::s_DefaultColor = {200, 200, 200};
CdnColor CsgDrawContext::s_RulerColor = {250, 250, 250};
CdnColor CsgDrawContext::s_ToolColor = {250, 0, 0};

void CdnColorScale(CdnColor& color, double factor) { color.Scale(factor); }

CdnColor CdnColorScaled(const CdnColor& color, double factor) { return color.Scaled(factor); }

// Both cameras start out the same and can be set apart later.
CsgDrawContext::CsgDrawContext(CsgCamera* camera) : m_Camera(camera), m_SceneCamera(camera) {}

CsgDrawContext::~CsgDrawContext() = default;

void CsgDrawContext::SetDrawingMode(int mode, bool markRebuild) {
  m_DrawingMode = mode;
  if (markRebuild && m_RebuildOnModeChange) m_NeedsRebuild = true;
}

void CsgDrawContext::SetRenderTarget(int target) {
  m_RenderTarget = target;
  if (target % 2 != 0) m_RebuildOnModeChange = false;
}

void CsgDrawContext::SetVendor(const std::string& vendor) {
  m_VendorIsNvidia = vendor.find("NVIDIA") != std::string::npos;
  // The search is case-sensitive, so the "ati" in a word like "Corporation" does not match.
  m_VendorIsAti = !m_VendorIsNvidia && vendor.find("ATI") != std::string::npos;
  // Keeps GetPolygonOffsetFactor from probing and replacing these flags.
  m_VendorChecked = true;
}

float CsgDrawContext::GetPolygonOffsetFactor(double distance) {
  if (!m_VendorChecked) ProbeVendor();
  // The two branches meet at 2000, where 4000 / 2000 is 2; at 8000 the factor has fallen to 0.5.
  if (m_VendorIsNvidia) return distance > 2000 ? static_cast<float>(4000 / distance) : 2.0f;
  if (m_VendorIsAti) return static_cast<float>(1 / distance);
  return 1.0f;
}

std::uint32_t* CsgDrawContext::GetSelectBuffer() {
  if (!m_SelectBuffer) m_SelectBuffer = std::make_unique<std::uint32_t[]>(kSelectBufferSize);
  return m_SelectBuffer.get();
}

bool CsgDrawContext::FindHit(int hitCount, std::uint32_t names[2], bool nearest) {
  const std::uint32_t* buffer = GetSelectBuffer();
  float best = nearest ? FLT_MAX : -FLT_MAX;
  std::size_t at = 0;
  for (int i = 0; i < hitCount; ++i) {
    // A record is 3 + name count entries; stop rather than read past the buffer.
    if (at + 3 > static_cast<std::size_t>(kSelectBufferSize)) break;
    const std::uint32_t count = buffer[at];
    if (at + 3 + count > static_cast<std::size_t>(kSelectBufferSize)) break;
    const float depth = static_cast<float>(buffer[at + 1] * 4.656612873077393e-10);
    // Strict comparison, so the first of several equal depths wins. For a record 2, min, max, 7, 9
    // the names become 7 and 9, and the next record starts 5 entries on.
    if (nearest ? depth < best : depth > best) {
      best = depth;
      names[0] = count ? buffer[at + 3] : 0;
      names[1] = count ? buffer[at + 3 + count - 1] : 0;
    }
    at += 3 + count;
  }
  return true;
}

bool CsgDrawContext::GetNearestHit(int hitCount, std::uint32_t names[2]) { return FindHit(hitCount, names, true); }
bool CsgDrawContext::GetFarthestHit(int hitCount, std::uint32_t names[2]) { return FindHit(hitCount, names, false); }

bool CsgDrawContext::GetHits(int hitCount, std::uint32_t (*pairs)[2]) {
  if (hitCount < 0) return false;
  const std::uint32_t* buffer = GetSelectBuffer();
  std::size_t at = 0;
  for (int i = 0; i < hitCount; ++i) {
    // A header that would cross the end reads as count 0, and the next test then stops the loop.
    // Pairs from there on stay unwritten, though the result is still true.
    const std::uint32_t count = at + 3 <= static_cast<std::size_t>(kSelectBufferSize) ? buffer[at] : 0;
    if (at + 4 + (count ? count - 1 : 0) > static_cast<std::size_t>(kSelectBufferSize)) break;
    pairs[i][0] = buffer[at + 3];
    pairs[i][1] = buffer[at + 3 + (count ? count - 1 : 0)];
    at += 3 + count;
  }
  return true;
}

void CsgDrawContext::SetTextureScale(double v) {
  // Out-of-range values are clamped, not refused: 3 is stored as 1 and 0 as 0.01.
  if (v > 1)
    v = 1;
  else if (v < 0.01)
    v = 0.01;
  s_TextureScale = v;
}

}  // namespace scenegraph
}  // namespace zp
