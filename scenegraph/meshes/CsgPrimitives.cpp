/*
 * Builds box and grid meshes from property values and rebuilds them when one of those values
 * changes. The constructors fill the half-edge mesh through CdnTopoMeshCreator and register the
 * three counts first, then the size. A rebuild runs through Invalidate in a fixed order: read the
 * facing from the old faces, let the base class empty the mesh, generate again and flip the result
 * if needed.
 */
#include "scenegraph/meshes/CsgPrimitives.h"

#include "catalog/generated/CatalogIds.h"
#include "framework/CdnMessageServer.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"

namespace zp {
inline namespace scenegraph {

namespace {
constexpr double kCubeSharpAngle = 30.0;

CdnString PrimitiveNameOf(std::int32_t message, const char* fallback) {
  CdnString name;
  if (!CdnMessageServer::Instance().Lookup(message, name)) name = CdnString(fallback);
  return name;
}

CsgTransformed::Vec FirstFaceNormal(const CsgMesh& mesh) {
  const CdnFace* face = mesh.GetFace(0);
  return face ? face->GetNormal() : CsgTransformed::Vec{0, 0, 0};
}
}  // namespace

// ---- Csg3DPrimitive

Csg3DPrimitive::Csg3DPrimitive(std::int32_t x, std::int32_t y, std::int32_t z) {
  xSubdivisions.SetValue(x);
  ySubdivisions.SetValue(y);
  zSubdivisions.SetValue(z);
  AddProperty(&xSubdivisions);
  AddProperty(&ySubdivisions);
  AddProperty(&zSubdivisions);
}

Csg3DPrimitive::~Csg3DPrimitive() = default;

void Csg3DPrimitive::Invalidate(std::int32_t propertyId) {
  CsgMesh::Invalidate(propertyId);
  if (propertyId == kFirstPropertyCommand) return;
  GetTopoMesh().DeleteAll();
  GetTopoMesh().ClearLists();
}

// ---- CsgCube

CsgCube::CsgCube(float edgeLength, std::int32_t x, std::int32_t y, std::int32_t z) : Csg3DPrimitive(x, y, z) {
  Build(edgeLength);
}

void CsgCube::Build(double edgeLength) {
  size.SetValue(edgeLength);
  Generate(false);
  SetName(PrimitiveNameOf(kMsgCubeName, "Cube"));
  AddProperty(&size);
}

void CsgCube::Generate(bool inverted) {
  CdnTopoMeshCreator(&GetTopoMesh())
      .CreateBox(float(size.GetValue()), GetXSubdivisions(), GetYSubdivisions(), GetZSubdivisions());
  if (inverted) InvertNormals(false);
  // Needed on each build, since the edges marked earlier were deleted with the old mesh.
  SetSharpEdgesByAngle(kCubeSharpAngle);
}

void CsgCube::Invalidate(std::int32_t propertyId) {
  if (propertyId < kXSubdivisionsItem || propertyId > kSizeItem) return;
  bool inverted = false;
  // Has to run before the base call empties the mesh. For a box centred on the origin with a face
  // centre at (1, 0, 0), normal (1, 0, 0) gives 1 and normal (-1, 0, 0) gives -1, so a negative
  // value means inward faces.
  if (const CdnFace* face = GetFace(0)) inverted = (face->GetCenter() - GetLocalCenter()).Dot(face->GetNormal()) < 0;
  Csg3DPrimitive::Invalidate(propertyId);
  Generate(inverted);
}

// ---- CsgPlane

CsgPlane::CsgPlane(float side, std::int32_t x, std::int32_t y, std::int32_t z) : Csg3DPrimitive(x, y, z) {
  size.SetValue(side);
  CdnTopoMeshCreator(&GetTopoMesh()).CreateGrid(side, x, y);
  SetName(PrimitiveNameOf(kMsgPlaneName, "Plane"));
  AddProperty(&size);
}

void CsgPlane::Invalidate(std::int32_t propertyId) {
  if (propertyId != kXSubdivisionsItem && propertyId != kYSubdivisionsItem && propertyId != kSizeItem) return;
  // Read while the old grid still exists. If either grid has no first face, its normal is the zero
  // vector, the dot product is 0 and nothing is flipped.
  const Vec before = FirstFaceNormal(*this);
  Csg3DPrimitive::Invalidate(propertyId);
  CdnTopoMeshCreator(&GetTopoMesh()).CreateGrid(float(size.GetValue()), GetXSubdivisions(), GetYSubdivisions());
  if (before.Dot(FirstFaceNormal(*this)) < 0) InvertNormals(false);
}

}  // namespace scenegraph
}  // namespace zp
