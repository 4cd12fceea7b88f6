#include "database/contours/CdnContour.h"

#include "imaging/model/CdnPixel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zp {
inline namespace database {

namespace {

// Truncation toward zero, kept finite and within 2^52 (NaN counts 0), so that
// damaged coordinates cannot overflow the integer conversions.
std::int64_t Trunc(double v) {
  constexpr double kLimit = 4503599627370496.0;
  if (!(v == v)) return 0;
  return static_cast<std::int64_t>(std::clamp(v, -kLimit, kLimit));
}

std::int32_t Trunc32(double v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(Trunc(v), std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

struct Edge {
  std::int64_t ymin, ymax;
  double x, slope;
};

// Rows further than this from anything to draw are crossed in one step
// rather than row by row (nearer ones row by row, for identical results).
constexpr std::int64_t kJumpRows = 4096;

// Scan-line conversion of a closed polygon. For each row y in [rowLo,
// rowHi) it calls span(y, xStart, xEnd) for the pairs of active edges, with
// xStart = trunc(xl) and the columns x = xStart, xStart+1, ... while x < xEnd.
template <class Span>
void ScanPolygon(const std::vector<CdnVect2<double>>& points, std::int64_t rowLo, std::int64_t rowHi, Span span) {
  std::vector<Edge> table;
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const CdnVect2<double>& a = points[i];
    const CdnVect2<double>& b = points[(i + 1) % n];
    const std::int64_t y0 = Trunc(a.y), y1 = Trunc(b.y);
    if (y0 == y1) continue;
    Edge e;
    e.ymin = std::min(y0, y1);
    e.ymax = std::max(y0, y1);
    e.x = y0 < y1 ? a.x : b.x;
    e.slope = (b.x - a.x) / (b.y - a.y);
    auto at = std::find_if(table.begin(), table.end(),
                           [&](const Edge& r) { return r.ymin > e.ymin || (r.ymin == e.ymin && r.x >= e.x); });
    table.insert(at, e);
  }
  if (table.empty()) return;
  std::vector<Edge> active;
  std::size_t next = 0;
  std::int64_t y = table[0].ymin;
  auto admit = [&] {
    while (next < table.size() && table[next].ymin == y)
      active.push_back(table[next++]);
  };
  admit();
  while (!active.empty() && y < rowHi) {
    if (y >= rowLo) {
      for (std::size_t i = 0; i + 1 < active.size(); i += 2)
        span(y, active[i].x, active[i + 1].x);
    } else {
      // Below the window: cross the rows where no edge starts or ends at once.
      std::int64_t event = rowLo;
      if (next < table.size()) event = std::min(event, table[next].ymin);
      for (const Edge& e : active)
        event = std::min(event, e.ymax);
      const std::int64_t k = event - 1 - y;
      if (k > kJumpRows) {
        for (Edge& e : active)
          e.x += e.slope * static_cast<double>(k);
        y += k;
      }
    }
    ++y;
    active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge& e) { return e.ymax <= y; }),
                 active.end());
    for (Edge& e : active)
      e.x += e.slope;
    admit();
    std::stable_sort(active.begin(), active.end(), [](const Edge& a, const Edge& b) { return a.x < b.x; });
  }
}

// Columns of one span on an image of width w: x = trunc(xl), trunc(xl) + 1,
// ... while x < xr, when trunc(xl) < trunc(xr); with wrap a column past either
// border continues once at the other. put(first, end) gets each piece of
// image columns, in [0, w).
template <class Put> void ForSpanColumns(double xl, double xr, std::int64_t w, bool wrap, Put put) {
  const std::int64_t start = Trunc(xl);
  if (!(start < Trunc(xr))) return;
  const std::int64_t end = Trunc(std::ceil(xr));  // first column not below xr
  auto piece = [&](std::int64_t lo, std::int64_t hi, std::int64_t shift) {
    const std::int64_t a = std::max(start, lo), b = std::min(end, hi);
    if (a < b) put(a + shift, b + shift);
  };
  if (wrap) piece(-w, 0, w);
  piece(0, w, 0);
  if (wrap) piece(w, 2 * w, -w);
}

template <class Pixel>
void FillGrey(const std::vector<CdnVect2<double>>& points, CdnImage* image, bool wrap, int value) {
  const std::int64_t w = image->GetWidth(), h = image->GetHeight();
  ScanPolygon(points, 0, h, [&](std::int64_t y, double xl, double xr) {
    auto* row = reinterpret_cast<Pixel*>(image->GetRow(static_cast<int>(y)));
    if (!row) return;
    ForSpanColumns(xl, xr, w, wrap, [&](std::int64_t a, std::int64_t b) {
      for (std::int64_t x = a; x < b; ++x)
        row[x].value = static_cast<decltype(row[x].value)>(value);
    });
  });
}

void FillPoints(const std::vector<CdnVect2<double>>& points, CdnImage* image, bool wrap, int value) {
  if (!image) return;
  if (image->GetPixelKind() == PixelGray8)
    FillGrey<CdnGrayT<std::uint8_t>>(points, image, wrap, value);
  else if (image->GetPixelKind() == PixelGray16)
    FillGrey<CdnGrayT<std::uint16_t>>(points, image, wrap, value);
}

std::vector<CdnVect2<double>> Positions(const std::vector<CdnContourNode<CdnVect2<double>>>& nodes, double dx,
                                        double dy) {
  std::vector<CdnVect2<double>> points;
  points.reserve(nodes.size());
  for (const auto& node : nodes)
    points.emplace_back(node.position.x + dx, node.position.y + dy);
  return points;
}

// Size of the test mask for a rectangle: its extent, at least 1.
std::int64_t MaskExtent(std::int32_t from, std::int32_t to) {
  return std::max<std::int64_t>(static_cast<std::int64_t>(to) - from, 1);
}

// The mask pixel that answers a point test, limited to the mask.
std::int64_t MaskIndex(double p, std::int32_t origin, std::int64_t extent) {
  return std::clamp<std::int64_t>(Trunc(p - origin) - 1, 0, extent - 1);
}

// Masks larger than this are not made; the test scans the one row it needs.
constexpr std::int64_t kMaxCachedMaskPixels = std::int64_t(1) << 26;

}  // namespace

CdnContour::~CdnContour() = default;

CdnPolygon2D::CdnPolygon2D(const CdnPolygon2D& other) : CdnContourT(other), fillValue(other.fillValue) {}

CdnPolygon2D::~CdnPolygon2D() = default;

void CdnPolygon2D::Fill(CdnImage* image, int wrap, const CdnCamParam*) {
  FillPoints(Positions(GetNodes(), 0, 0), image, wrap != 0, fillValue);
}

CdnRect* CdnPolygon2D::GetBoundingRect() const {
  const auto& nodes = GetNodes();
  if (nodes.empty()) return nullptr;
  std::int32_t l = Trunc32(nodes[0].position.x), r = l, t = Trunc32(nodes[0].position.y), b = t;
  for (const auto& node : nodes) {
    const std::int32_t x = Trunc32(node.position.x), y = Trunc32(node.position.y);
    l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
  }
  auto* rect = new CdnRect;
  rect->Set(l, t, r, b);
  return rect;
}

// The mask of the rectangle is never made: scanning the one mask row that
// the answer reads gives the same pixel.
bool CdnPolygon2D::Contains(double x, double y) const {
  std::unique_ptr<CdnRect> rect(GetBoundingRect());
  if (!rect || !rect->Contains(Trunc32(x), Trunc32(y))) return false;
  const std::int64_t w = MaskExtent(rect->left, rect->right), h = MaskExtent(rect->top, rect->bottom);
  const std::int64_t col = MaskIndex(x, rect->left, w), row = MaskIndex(y, rect->top, h);
  bool inside = false;
  ScanPolygon(Positions(GetNodes(), -static_cast<double>(rect->left), -static_cast<double>(rect->top)), row, row + 1,
              [&](std::int64_t, double xl, double xr) {
                ForSpanColumns(xl, xr, w, false,
                               [&](std::int64_t a, std::int64_t b) { inside = inside || (a <= col && col < b); });
              });
  return inside;
}

bool CdnPolygon2D::ContainsCached(double x, double y) {
  if (!cacheMade) {
    cacheMade = true;
    rectCache.reset(GetBoundingRect());
    if (rectCache) {
      const std::int64_t w = MaskExtent(rectCache->left, rectCache->right);
      const std::int64_t h = MaskExtent(rectCache->top, rectCache->bottom);
      if (w <= kMaxCachedMaskPixels / h) {
        try {
          maskCache = std::make_unique<CdnImageGray8>(static_cast<int>(w), static_cast<int>(h), 1);
          FillPoints(Positions(GetNodes(), -static_cast<double>(rectCache->left), -static_cast<double>(rectCache->top)),
                     maskCache.get(), false, 1);
        } catch (...) {
          maskCache.reset();  // no room for the mask: answer without it
        }
      }
    }
  }
  if (!rectCache || !rectCache->Contains(Trunc32(x), Trunc32(y))) return false;
  if (!maskCache) return Contains(x, y);
  const std::int64_t col = MaskIndex(x, rectCache->left, maskCache->GetWidth());
  const std::int64_t row = MaskIndex(y, rectCache->top, maskCache->GetHeight());
  return maskCache->At(static_cast<int>(col), static_cast<int>(row)).value != 0;
}

CdnPolygon3D::~CdnPolygon3D() = default;

void CdnPolygon3D::Fill(CdnImage* image, int wrap, const CdnCamParam* camera) {
  if (!camera) return;
  std::vector<CdnVect2<double>> points;
  for (const auto& node : GetNodes()) {
    const double p[3] = {node.position.x, node.position.y, node.position.z};
    double pixel[2] = {0, 0};
    if (camera->ProjectRelativePoint(p, pixel)) points.emplace_back(pixel[0], pixel[1]);
  }
  FillPoints(points, image, wrap != 0, 1);
}

CdnHotSpot::CdnHotSpot() { SetId(-1); }

CdnHotSpot::~CdnHotSpot() = default;

CdnMaskContour::~CdnMaskContour() = default;

bool CdnMaskContour::IsEmpty() const {
  for (const auto& [frame, contours] : table)
    if (!contours.empty()) return false;
  return true;
}

CdnMaskContour::ContourMap* CdnMaskContour::ExistingFrameMap(std::int32_t frame) {
  auto it = table.find(frame);
  return it == table.end() ? nullptr : &it->second;
}

void CdnMaskContour::RemoveContour(std::int32_t frame, std::int32_t id) {
  auto it = table.find(frame);
  if (it != table.end()) it->second.erase(id);
}

}  // namespace database
}  // namespace zp
