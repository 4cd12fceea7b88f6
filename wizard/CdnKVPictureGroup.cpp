/*
 * Keeps the shot list of one camera device and computes the geometry and header text to draw it
 * with. Add and the delete methods also change the project, which they reach through the main
 * window's kernel; without a kernel only the group's own state changes. Layout passes the device's
 * image size and the shot count to a computation that depends on its arguments alone. Results are
 * in board units, and zoom is the number of pixels per unit.
 */
#include "wizard/CdnKVPictureGroup.h"

#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetrics>

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace wizard {

namespace {
// Pick-name counters; never reset, so names stay unique for the process.
int g_headerCounter = 1000;
int g_editCounter = 100;
int g_removeCounter = 10;

// Truncates toward zero: 101 pixels at zoom 2 give 50 units. The zoom must not be 0.
int BoardUnits(double pixels, double zoom) { return static_cast<int>(pixels / zoom); }
}  // namespace

CdnKVGroupLayout CdnKVGroupLayout::Compute(int n, int deviceWidth, int deviceHeight, double availableWidth, int item,
                                           int gapX, int gapY) {
  CdnKVGroupLayout l;
  l.aspect = deviceWidth > 0 && deviceHeight > 0 ? static_cast<double>(deviceWidth) / deviceHeight : 1.0;
  // Despite its name, trimX shortens the height of landscape cells, and trimY the width of
  // portrait ones. With item 90, a 3000 x 2000 device gives trimX 15 and a 90 x 60 cell; 2000 x
  // 3000 gives 60 x 90.
  const double trimX = l.aspect >= 1.0 ? (item - item / l.aspect) / 2.0 : 0.0;
  const double trimY = l.aspect < 1.0 ? (item - l.aspect * item) / 2.0 : 0.0;
  l.cellWidth = item - 2.0 * trimY;
  l.cellHeight = item - 2.0 * trimX;
  // Each column takes a gap and a cell, and one more gap closes the row: width 450, gap 16 and
  // cell 90 give 434 / 106, so 4 columns.
  l.columns = std::max(1, static_cast<int>((availableWidth - gapX) / (gapX + l.cellWidth)));
  const double perRow = static_cast<double>(n) / l.columns;
  // Rounds up: 9 shots in 4 columns are 2.25, so 3 rows. An exact 8 / 4 first gives 3 and is
  // reduced to 2; no shots give 0.
  l.rows = static_cast<int>(perRow + 1.0);
  if (perRow == std::floor(perRow)) --l.rows;
  l.height = gapY + l.rows * (l.cellHeight + gapY);
  // The height equals gapY only with no rows. An empty group still gets room for one item, 122
  // units with the default sizes.
  if (l.height == gapY) l.height = item + 2.0 * gapY;
  if (n <= 0)
    l.width = 0.0;
  else
    l.width = std::min(n, l.columns) * (gapX + l.cellWidth) + gapX;
  return l;
}

// Needs a layout filled by Compute, as a default one has 0 columns to divide by, and the same
// gaps. With 4 columns of 90 x 60 cells, shot 5 lies in row 1, column 1, at (122, 92).
QPointF CdnKVGroupLayout::CellOrigin(int i, int gapX, int gapY) const {
  const int row = i / columns;
  const int column = i % columns;
  return {gapX + column * (cellWidth + gapX), gapY + row * (cellHeight + gapY)};
}

// A photo of aspect 1 in a 90 x 60 cell becomes 60 x 60 at x 15. An unknown aspect (0 or less)
// fills the cell.
QRectF CdnKVGroupLayout::PhotoRect(double width, double height, double r) {
  if (r <= 0.0 || width <= 0.0 || height <= 0.0) return {0.0, 0.0, width, height};
  if (width / height > r) {
    const double w = height * r;
    return {(width - w) / 2.0, 0.0, w, height};
  }
  const double h = width / r;
  return {0.0, (height - h) / 2.0, width, h};
}

CdnKVGroupHeader CdnKVGroupHeader::Compute(const QString& name, const QString& sizePart, double groupWidth, double zoom,
                                           const QFontMetrics& metrics) {
  CdnKVGroupHeader header;
  header.caption = name + QStringLiteral(" - ") + sizePart;
  header.width = BoardUnits(metrics.horizontalAdvance(header.caption) + 48 + 10, zoom);
  if (header.width <= groupWidth) {
    header.width = groupWidth;
    return header;
  }
  const int ellipsis = BoardUnits(metrics.horizontalAdvance(QStringLiteral("...")), zoom);
  const int fiveX = BoardUnits(metrics.horizontalAdvance(QStringLiteral("XXXXX")), zoom);
  const int sizeWidth = BoardUnits(metrics.horizontalAdvance(QStringLiteral(" - ") + sizePart) + 58, zoom);
  // The name gets what the size part leaves, but at least the width of five X, so the header can
  // be wider than a narrow group. With size part 120, ellipsis 10 and five X 40, a group of 200
  // leaves 80 units, and one of 150 falls back to 40.
  const double nameUnits = ellipsis + fiveX + sizeWidth < groupWidth ? groupWidth - sizeWidth : fiveX;
  // elidedText measures in pixels, hence the conversion back by the zoom.
  const QString shortName = metrics.elidedText(name, Qt::ElideRight, static_cast<int>(nameUnits * zoom));
  header.caption = shortName + QStringLiteral(" - ") + sizePart;
  header.width = BoardUnits(metrics.horizontalAdvance(header.caption) + 58, zoom);
  return header;
}

CdnKVPictureGroup::CdnKVPictureGroup(CdnCameraDevice* device)
    : m_device(device), m_headerName(g_headerCounter++), m_editName(g_editCounter++), m_removeName(g_removeCounter++) {}

bool CdnKVPictureGroup::Contains(std::int32_t shotId) const {
  return std::find(m_shots.begin(), m_shots.end(), shotId) != m_shots.end();
}

void CdnKVPictureGroup::Add(std::int32_t shotId) {
  if (Contains(shotId)) return;
  // The id stays listed even if the shot cannot be looked up below.
  m_shots.push_back(shotId);
  CfcApp* window = GetMainWindow();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  CdnShot* shot = db ? db->GetShot(shotId) : nullptr;
  if (!shot) return;
  shot->GetCamera().SetCameraDeviceId(DeviceId());
  if (m_device && HasNoImageSize()) {
    const int width = shot->GetWidth();
    const int height = shot->GetHeight();
    // The device stays unset, so a later shot with a valid size can still supply it.
    if (width <= 0 || height <= 0) return;
    m_device->SetImageSize(width, height);
    // The film back takes the photo's aspect: 6000 x 4000 gives 36 x 24, 4000 x 6000 gives 24 x
    // 36, and a square photo 36 x 36.
    const double e = width > height ? 24.0 : 36.0;
    m_device->SetFilmBack(m_device->GetFilmBackStatus(), e * (static_cast<double>(width) / height), e);
  }
}

// Changes the list only; the shot's camera keeps this device's id.
void CdnKVPictureGroup::Remove(std::int32_t shotId) {
  if (auto it = std::find(m_shots.begin(), m_shots.end(), shotId); it != m_shots.end()) m_shots.erase(it);
}

std::int32_t CdnKVPictureGroup::DeviceId() const { return m_device ? m_device->GetId() : -1; }

bool CdnKVPictureGroup::HasNoImageSize() const {
  // Both sides must be 0 to count as unset, so 0 x 100 is a set size, though the layout then uses
  // aspect 1.
  return !m_device || (m_device->GetImageWidth() == 0 && m_device->GetImageHeight() == 0);
}

void CdnKVPictureGroup::ImageSize(int& width, int& height) const {
  width = m_device ? m_device->GetImageWidth() : 0;
  height = m_device ? m_device->GetImageHeight() : 0;
}

QString CdnKVPictureGroup::DeviceName() const { return m_device ? m_device->GetName().ToQString() : QString(); }

QString CdnKVPictureGroup::SizeText() const {
  if (HasNoImageSize()) return QCoreApplication::translate("UI", "undefined size");
  int width = 0, height = 0;
  ImageSize(width, height);
  return QString::number(width) + QLatin1Char('x') + QString::number(height);
}

void CdnKVPictureGroup::DeleteWithContent() {
  CfcApp* window = GetMainWindow();
  if (window && window->GetKernel())
    for (std::int32_t shotId : m_shots)
      window->GetKernel()->App().RemoveShot(shotId);
  DeleteDevice();
  m_shots.clear();
}

void CdnKVPictureGroup::DeleteDevice() {
  CfcApp* window = GetMainWindow();
  if (m_device && window && window->GetKernel()) window->GetKernel()->Shots().DeleteCameraDevice(m_device->GetId());
  // From here on DeviceId gives -1, the name is empty and the size undefined; the shots stay
  // listed.
  m_device = nullptr;
}

CdnKVGroupLayout CdnKVPictureGroup::Layout(double availableWidth, int item, int gapX, int gapY) const {
  int width = 0, height = 0;
  ImageSize(width, height);
  return CdnKVGroupLayout::Compute(static_cast<int>(m_shots.size()), width, height, availableWidth, item, gapX, gapY);
}

}  // namespace wizard
}  // namespace zp
