// Contours (element kind 7): closed polygons on a shot's image (2D, in
// pixels) or relative to a camera centre (3D, projected when filled), that
// rasterise themselves into grey masks; 2D polygons also answer whether a
// point lies inside. CdnMaskContour groups a shot's contour ids by frame.
//
// Coordinates are used as given; rows and columns far outside the target
// image cost no work, so a damaged polygon cannot make a fill or a test run
// away.
#pragma once

#include "database/elements/CdnElement.h"
#include "database/elements/CdnMask.h"
#include "geometry/camera/CdnCamParam.h"
#include "geometry/CdnRect.h"
#include "geometry/CdnVect.h"
#include "imaging/model/CdnImageT.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace zp {
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace database {

template <class V> struct CdnContourNode {
  V position;
  std::uint8_t mark = 0;
};

// Walks the nodes of a contour: Rewind, then while !IsDone(): GetPosition(), Next().
template <class V> class CdnContourNodesIterator {
public:
  explicit CdnContourNodesIterator(std::vector<CdnContourNode<V>>* nodes) : nodes(nodes) {}
  virtual ~CdnContourNodesIterator() = default;

  bool IsDone() const { return index >= nodes->size(); }
  void Next() { ++index; }
  void Rewind() { index = 0; }
  V& GetPosition() const { return (*nodes)[index].position; }
  std::uint8_t& GetMark() const { return (*nodes)[index].mark; }
  std::size_t GetIndex() const { return index; }
  bool operator==(const CdnContourNodesIterator& o) const { return nodes == o.nodes && index == o.index; }

private:
  std::vector<CdnContourNode<V>>* nodes;
  std::size_t index = 0;
};

class CdnContour : public CdnElementNamed {
public:
  enum Type { Polygon2D = 0, Polygon3D = 1 };

  CdnContour() = default;
  // Type and mask mode; the copy has an empty name and an unset id.
  CdnContour(const CdnContour& other) : CdnElementNamed(), type(other.type), maskMode(other.maskMode) {}
  CdnContour& operator=(const CdnContour&) = delete;
  ~CdnContour() override;

  // Fills the contour into an 8- or 16-bit grey image; other kinds are left
  // alone. wrap: columns past either border continue at the other one (a
  // full-turn panorama). The camera projects 3D nodes; 2D contours ignore it.
  virtual void Fill(CdnImage* image, int wrap, const CdnCamParam* camera) = 0;
  virtual bool Query(const void*) const { return false; }
  virtual bool Contains(double x, double y) const = 0;
  virtual int GetType() const { return type; }

  int GetMaskMode() const { return maskMode; }
  void SetMaskMode(int mode) { maskMode = mode; }

protected:
  explicit CdnContour(int type) : type(type) {}

private:
  int type = Polygon2D;
  int maskMode = 0;
};

template <class V> class CdnContourT : public CdnContour {
public:
  using Node = CdnContourNode<V>;
  using Iterator = CdnContourNodesIterator<V>;

  void AddNode(const V& position) { nodes.push_back({position, 0}); }
  // Before the iterator's node (at the end when the iterator is done).
  void InsertNode(const Iterator& at, const V& position) {
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(std::min(at.GetIndex(), nodes.size())), {position, 0});
  }
  void ClearNodes() { nodes.clear(); }
  int GetNodeCount() const { return static_cast<int>(nodes.size()); }
  // Null for an index outside the nodes.
  const Node* GetNode(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < nodes.size() ? &nodes[index] : nullptr;
  }
  Node* GetNode(int index) {
    return index >= 0 && static_cast<std::size_t>(index) < nodes.size() ? &nodes[index] : nullptr;
  }
  const Node* GetLastNode() const { return nodes.empty() ? nullptr : &nodes.back(); }
  Iterator GetNodesIterator() { return Iterator(&nodes); }
  const std::vector<Node>& GetNodes() const { return nodes; }

protected:
  explicit CdnContourT(int type) : CdnContour(type) {}
  CdnContourT(const CdnContourT& other) = default;

private:
  std::vector<Node> nodes;
};

class CdnPolygon2D : public CdnContourT<CdnVect2<double>> {
public:
  CdnPolygon2D() : CdnContourT(Polygon2D) {}
  // Nodes, type, mask mode and fill value; the caches start empty.
  CdnPolygon2D(const CdnPolygon2D& other);
  ~CdnPolygon2D() override;

  void Fill(CdnImage* image, int wrap, const CdnCamParam* camera = nullptr) override;
  bool Contains(double x, double y) const override;
  // As Contains, with the bounding rectangle and mask made at the first call
  // and kept: for many tests against a polygon that does not change.
  bool ContainsCached(double x, double y);
  // A new rectangle (owned by the caller) of the truncated node coordinates;
  // null without nodes.
  CdnRect* GetBoundingRect() const;

  int GetFillValue() const { return fillValue; }
  void SetFillValue(int value) { fillValue = value; }

private:
  int fillValue = 1;
  std::unique_ptr<CdnRect> rectCache;
  std::unique_ptr<CdnImageGray8> maskCache;
  bool cacheMade = false;
};

class CdnPolygon3D : public CdnContourT<CdnVect3<double>> {
public:
  CdnPolygon3D() : CdnContourT(Polygon3D) {}
  CdnPolygon3D(const CdnPolygon3D&) = default;
  ~CdnPolygon3D() override;

  // Projects the nodes through the camera (nodes it cannot image are left
  // out) and fills the result with 1; nothing without a camera.
  void Fill(CdnImage* image, int wrap, const CdnCamParam* camera) override;
  bool Contains(double, double) const override { return false; }

  int GetFillValue() const { return fillValue; }
  void SetFillValue(int value) { fillValue = value; }

private:
  int fillValue = 1;
};

// A 3D polygon on a panorama with a link; its id starts at -1.
class CdnHotSpot : public CdnPolygon3D {
public:
  CdnHotSpot();
  ~CdnHotSpot() override;

  CdnString text1;
  std::int32_t code1 = 1, code2 = 1;
  CdnString text2, text3;
  std::uint8_t flag1 = 0, flag2 = 0;  // flag2: the three values below are set
  std::int32_t values[3] = {0, 0, 0};
  std::array<CdnPolygon2D, 6> facePolygons;
  std::uint8_t data[96] = {};
  std::int32_t last = -99999;
};

// A shot's contours by frame: frame -> (contour id -> contour). The contours
// belong to the database.
class CdnMaskContour : public CdnMask {
public:
  using ContourMap = std::map<std::int32_t, CdnContour*>;

  ~CdnMaskContour() override;
  bool IsEmpty() const override;

  // Created empty when absent.
  ContourMap& FrameMap(std::int32_t frame) { return table[frame]; }
  // Null when the frame has no entry.
  ContourMap* ExistingFrameMap(std::int32_t frame);
  bool IsFrameEmpty(std::int32_t frame) const { return table.find(frame) == table.end(); }
  void SetContour(std::int32_t frame, std::int32_t id, CdnContour* contour) { table[frame][id] = contour; }
  void RemoveContour(std::int32_t frame, std::int32_t id);

private:
  std::map<std::int32_t, ContourMap> table;
};

}  // namespace database
}  // namespace zp
