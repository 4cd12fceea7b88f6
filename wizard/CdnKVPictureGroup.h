// CdnKVPictureGroup: one group of the photo board: a camera device of the
// project and the ids of its shots, with the pick names of its header, edit
// icon and remove icon. Its size and the places of its thumbnails are
// computed apart from the drawing (CdnKVGroupLayout), so that painting and
// picking use one layout.
#pragma once

#include "framework/CdnString.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

class QFontMetrics;

namespace zp {
inline namespace database {
class CdnCameraDevice;
}  // namespace database
inline namespace wizard {

// The size of a group's body and its thumbnail cells, in board units.
struct CdnKVGroupLayout {
  double aspect = 1.0;      // device width / height, 1 when unset
  double cellWidth = 0.0;   // item - 2 x horizontal trim
  double cellHeight = 0.0;  // item - 2 x vertical trim
  int columns = 0;
  int rows = 0;
  double height = 0.0;  // body height
  double width = 0.0;   // body width (0 without shots)

  // n shots of a device of width x height pixels (0 x 0: unset) in the
  // available width. At least one column is laid out, however narrow the
  // board.
  static CdnKVGroupLayout Compute(int n, int deviceWidth, int deviceHeight, double availableWidth, int item = 90,
                                  int gapX = 16, int gapY = 16);
  // Top-left corner of the cell of shot i, relative to the body's top-left
  // corner, y growing downward.
  QPointF CellOrigin(int i, int gapX = 16, int gapY = 16) const;
  // The thumbnail's rectangle inside a cell of width x height for a photo
  // of aspect r (width / height), centred along the short side; relative to
  // the cell's top-left corner.
  static QRectF PhotoRect(double width, double height, double r);
};

// The header of a group as drawn: its width (board units) and the caption
// text, the device name shortened with an ellipsis when it does not fit.
struct CdnKVGroupHeader {
  double width = 0.0;
  QString caption;

  // caption = name + " - " + size part; every pixel distance is divided by
  // the zoom and truncated, so text and icons keep their screen size.
  static CdnKVGroupHeader Compute(const QString& name, const QString& sizePart, double groupWidth, double zoom,
                                  const QFontMetrics& metrics);
};

class CdnKVPictureGroup {
public:
  // Empty shot list, the device (not owned, may be null), three fresh pick
  // names from the process-wide counters.
  explicit CdnKVPictureGroup(CdnCameraDevice* device);

  bool Contains(std::int32_t shotId) const;
  // Appends the shot (once) and makes the group's device its camera device;
  // a device whose image size is unset takes the shot's size and film back.
  void Add(std::int32_t shotId);
  void Remove(std::int32_t shotId);
  const std::vector<std::int32_t>& Shots() const { return m_shots; }

  std::int32_t DeviceId() const;
  CdnCameraDevice* Device() const { return m_device; }
  bool HasNoImageSize() const;
  void ImageSize(int& width, int& height) const;
  QString DeviceName() const;
  // "WxH" of the device's image size, or "undefined size" when unset.
  QString SizeText() const;
  // Deletes the device through the shot kernel's undoable deletion and
  // forgets it.
  void DeleteDevice();
  // Removes every shot of the list from the project (one shot removal
  // each), then the device as DeleteDevice does; the list is emptied.
  void DeleteWithContent();

  CdnKVGroupLayout Layout(double availableWidth, int item = 90, int gapX = 16, int gapY = 16) const;
  double Height(double availableWidth, int item = 90, int gapX = 16, int gapY = 16) const {
    return Layout(availableWidth, item, gapX, gapY).height;
  }

  int HeaderName() const { return m_headerName; }
  int EditName() const { return m_editName; }
  int RemoveName() const { return m_removeName; }

private:
  std::vector<std::int32_t> m_shots;
  CdnCameraDevice* m_device;
  int m_headerName;
  int m_editName;
  int m_removeName;
};

}  // namespace wizard
}  // namespace zp
