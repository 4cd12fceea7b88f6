// Placed primitives: meshes generated from a few typed properties that the
// property panel edits. Csg3DPrimitive holds the subdivision counts
// ("X-Subdivisions", "Y-Subdivisions", "Z-Subdivisions": items 15000001 to
// 15000003, right after "Transform"); CsgCube adds "CubeSize" and builds a
// subdivided box, CsgPlane adds "PlaneSize" and builds a grid in z = 0
// (both item 15000004). A property change regenerates the mesh and keeps the
// face orientation the user gave it.
#pragma once

#include "scenegraph/meshes/CsgMesh.h"

namespace zp {
inline namespace scenegraph {

class Csg3DPrimitive : public CsgMesh {
public:
  // Properties 1 to 4 of the entity.
  static constexpr std::int32_t kXSubdivisionsItem = kFirstPropertyCommand + 1;
  static constexpr std::int32_t kYSubdivisionsItem = kFirstPropertyCommand + 2;
  static constexpr std::int32_t kZSubdivisionsItem = kFirstPropertyCommand + 3;
  static constexpr std::int32_t kSizeItem = kFirstPropertyCommand + 4;

  Csg3DPrimitive(std::int32_t xSubdivisions, std::int32_t ySubdivisions, std::int32_t zSubdivisions);
  ~Csg3DPrimitive() override;

  // The mesh's invalidation; for any property but the transform the
  // half-edge mesh is emptied, ready for the subclass to regenerate it.
  void Invalidate(std::int32_t propertyId) override;

  std::int32_t GetXSubdivisions() const { return xSubdivisions.GetValue(); }
  std::int32_t GetYSubdivisions() const { return ySubdivisions.GetValue(); }
  std::int32_t GetZSubdivisions() const { return zSubdivisions.GetValue(); }
  // Stores without regenerating.
  void SetXSubdivisions(std::int32_t value) { xSubdivisions.SetValue(value); }

protected:
  CdnIntProperty xSubdivisions{"X-Subdivisions"};
  CdnIntProperty ySubdivisions{"Y-Subdivisions"};
  CdnIntProperty zSubdivisions{"Z-Subdivisions"};
};

class CsgCube : public Csg3DPrimitive {
public:
  CsgCube(float size, std::int32_t xSubdivisions, std::int32_t ySubdivisions, std::int32_t zSubdivisions);

  // Subdivisions and size: the box is rebuilt with the same orientation
  // (inward faces stay inward) and its sharp edges; other ids: nothing.
  void Invalidate(std::int32_t propertyId) override;

  double GetSize() const { return size.GetValue(); }

private:
  void Build(double edgeLength);
  void Generate(bool inverted);

  CdnDoubleProperty size{"CubeSize"};
};

class CsgPlane : public Csg3DPrimitive {
public:
  CsgPlane(float size, std::int32_t xSubdivisions, std::int32_t ySubdivisions, std::int32_t zSubdivisions);

  // X, Y and size: the grid is rebuilt and flipped back when its first
  // face's normal turned over; Z and other ids: nothing.
  void Invalidate(std::int32_t propertyId) override;

  double GetSize() const { return size.GetValue(); }

private:
  CdnDoubleProperty size{"PlaneSize"};
};

}  // namespace scenegraph
}  // namespace zp
