// Bodies of NURBs, NURBS surfaces and curves, patches, trimmed surfaces,
// boundaries and subdivision surfaces for the FBX 7 and 6.1 writers, and the
// hooks that run them from each writer's node attribute dispatch.

#include "interchange/fbx/common/KFbxWriterSurfaces.h"

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/v6/KFbx6WriterImpl.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/fbx/v7/KFbx7WriterImpl.h"
#include "interchange/fbx/common/KFbxFieldVocabulary.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxNurbsCurve.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxTrimNurbsSurface.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace {

// A swapped copy made for one write: its cloned deformers and shapes go with it.
void SurfWriterDeleteCopy(KFbxGeometry* copy) {
  // Null is accepted because WriteNurb and WriteNurbsSurface call this even when no swap was asked
  // for and no copy exists.
  if (!copy) return;
  // Every pass takes deformer 0 off the copy, so the loop ends once none are left. A null from
  // DetachDeformer leaves the loop, since a count that stays above zero would otherwise keep it
  // running forever.
  while (copy->GetDeformerCount(0) > 0) {
    KFbxObject* deformer = copy->DetachDeformer(0);
    if (!deformer) break;
    // Channels and target shapes are reached through the blend shape, so they have to be deleted
    // before it is. Both loops run from the last index down: if a deletion also takes the entry
    // out of its list, the indices still to be visited do not shift.
    if (auto* blendShape = dynamic_cast<KFbxBlendShape*>(deformer))
      for (int c = blendShape->GetChannelCount() - 1; c >= 0; --c) {
        KFbxBlendShapeChannel* channel = blendShape->GetChannel(c);
        if (!channel) continue;
        for (int t = channel->GetTargetShapeCount() - 1; t >= 0; --t)
          if (KFbxShape* shape = channel->GetTargetShape(t)) shape->Delete();
        channel->Delete();
      }
    deformer->Delete();
  }
  copy->Delete();
}

// One field with two integers in the order given: U then V for orders, dimensions, steps and
// closed flags, first then second for the caps of a patch.
void SurfWriterIntPair(KFbxFieldFile& out, const char* name, int a, int b) {
  out.BeginField(name);
  out.WriteInt(a);
  out.WriteInt(b);
  out.EndField();
}

void SurfWriterDisplay(KFbxFieldFile& out, int mode, int uStep, int vStep) {
  out.BeginField("SurfaceDisplay");
  out.WriteInt(mode);
  out.WriteInt(uStep);
  out.WriteInt(vStep);
  out.EndField();
}

// Surface forms: 0 "Periodic", 1 "Closed", any other "Open"; curve forms:
// 2 "Periodic", 1 "Closed", any other "Open".
const char* SurfWriterSurfaceForm(int type) { return type == 0 ? "Periodic" : type == 1 ? "Closed" : "Open"; }

// The surface and curve codes are not interchangeable: 0 is "Periodic" for a surface but "Open"
// for a curve, and 2 is the reverse. Passing a curve's type to SurfWriterSurfaceForm would
// therefore write a valid but wrong word.
const char* SurfWriterCurveForm(int type) { return type == 2 ? "Periodic" : type == 1 ? "Closed" : "Open"; }
// "SurfaceDisplay", the orders, "Dimensions", "Step" and "Form" of both
// surface classes.
template <typename Surface>
void SurfWriterHead(KFbxFieldFile& out, const Surface* surface, const char* orderField, int uType, int vType) {
  // The step counts are written twice, here as the second and third values of "SurfaceDisplay" and
  // again below in "Step". The form types come in as parameters because the two surface classes
  // name those getters differently.
  SurfWriterDisplay(out, surface->GetSurfaceMode(), surface->GetUStep(), surface->GetVStep());
  SurfWriterIntPair(out, orderField, surface->GetUOrder(), surface->GetVOrder());
  SurfWriterIntPair(out, "Dimensions", surface->GetUCount(), surface->GetVCount());
  SurfWriterIntPair(out, "Step", surface->GetUStep(), surface->GetVStep());
  out.BeginField("Form");
  out.WriteString(SurfWriterSurfaceForm(uType));
  out.WriteString(SurfWriterSurfaceForm(vType));
  out.EndField();
}

}  // namespace

// ---- Plain-value fields ----------------------------------------------------------------------

void KFbxWritePlainPointsField(KFbxFieldFile& out, const KFbxGeometry* geometry, bool withWeights) {
  const KFbxAffineMat44 pivot = geometry->GetPivotMatrix();
  const KFbxVector4* points = geometry->GetControlPoints();
  out.BeginField("Points");
  // A null point array still gives the field, just without values. Otherwise 4 control points give
  // 16 numbers with weights and 12 without.
  for (int i = 0; points && i < geometry->GetControlPointsCount(); ++i) {
    const KFbxVector4 p = pivot.MultiplyVector(points[i]);
    out.WriteDouble(p[0]);
    out.WriteDouble(p[1]);
    out.WriteDouble(p[2]);
    // The weight is read from the source point, not from p, so the pivot never alters it.
    if (withWeights) out.WriteDouble(points[i][3]);
  }
  out.EndField();
}

void KFbxWriteNurbHead(KFbxFieldFile& out, const KFbxNurb* nurb) {
  SurfWriterHead(out, nurb, "NurbOrder", nurb->GetNurbUType(), nurb->GetNurbVType());
}

void KFbxWritePatchHead(KFbxFieldFile& out, const KFbxPatch* patch) {
  out.WriteIntField("PatchVersion", 100);
  SurfWriterDisplay(out, patch->GetSurfaceMode(), patch->GetUStep(), patch->GetVStep());
  out.BeginField("PatchType");
  // A null type name adds no string, so the field can hold fewer than two values.
  if (const char* u = KFbxCurveTypeName(patch->GetPatchUType())) out.WriteString(u);
  if (const char* v = KFbxCurveTypeName(patch->GetPatchVType())) out.WriteString(v);
  out.EndField();
  SurfWriterIntPair(out, "Dimensions", patch->GetUCount(), patch->GetVCount());
  SurfWriterIntPair(out, "Step", patch->GetUStep(), patch->GetVStep());
  SurfWriterIntPair(out, "Closed", patch->GetUClosed(), patch->GetVClosed());
  SurfWriterIntPair(out, "UCapped", patch->GetUCappedFirst(), patch->GetUCappedSecond());
  SurfWriterIntPair(out, "VCapped", patch->GetVCappedFirst(), patch->GetVCappedSecond());
}

// ---- Body writer -------------------------------------------------------------------------------

void KFbxSurfaceBodyWriter::WritePoints(const KFbxGeometry* geometry, bool withWeights) {
  // The 6.1 form is tested first because its hook supplies no pointArray. In the 7.x form the
  // callback is tested before use, since calling an empty std::function throws.
  if (plain)
    KFbxWritePlainPointsField(out, geometry, withWeights);
  else if (pointArray)
    pointArray("Points", geometry->GetControlPointsCount(), geometry->GetControlPoints(), geometry->GetPivotMatrix(),
               withWeights);
}

// count values of which the first `available` come from values (a shorter
// array than the geometry's counts gives zeros, never a read past its end).
template <typename T>
void KFbxSurfaceBodyWriter::WriteList(const char* name, int count, const T* values, int available) {
  if (!plain && count <= 0) return;
  // The plain form gets past the return above even with a negative count. Without the clamp to 0,
  // the conversion to size_t would ask for an enormous vector.
  std::vector<T> list(size_t(std::max(count, 0)), T(0));
  // With count 10 and available 8, entries 0 to 7 are copied and the last two stay 0. A null
  // values pointer leaves the whole list at zero.
  for (int i = 0; values && i < std::min(count, available); ++i)
    list[size_t(i)] = values[i];
  out.BeginField(name);
  for (size_t i = 0; plain && i < list.size(); ++i) {
    // The branch is chosen at compile time by the element type: double lists go out as doubles,
    // the int32_t multiplicities as integers.
    if constexpr (std::is_same_v<T, double>)
      out.WriteDouble(list[i]);
    else
      out.WriteInt(list[i]);
  }
  if (!plain) {
    // The early return guarantees count is above 0 here, so it equals the size of the list and the
    // array call reads exactly what was filled.
    if constexpr (std::is_same_v<T, double>)
      out.WriteDoubleArray(count, list.data());
    else
      out.WriteIntArray(count, list.data());
  }
  out.EndField();
}

bool KFbxSurfaceBodyWriter::Write(KFbxNodeAttribute* attribute) {
  if (!attribute) return false;
  // The type picks the method, and each method casts the attribute with an unchecked static_cast,
  // so a case must stay paired with the class its method expects. The methods' own results are
  // dropped: true means the type was recognised, not that fields were written. A trimmed surface
  // without a boundary still gives true, as does a subdivision in the 7.x form, which writes
  // nothing.
  switch (attribute->GetAttributeType()) {
    case eKFbxNurb: WriteNurb(attribute); return true;
    case eKFbxNurbsSurface: WriteNurbsSurface(attribute); return true;
    case eKFbxNurbsCurve: WriteNurbsCurve(attribute); return true;
    case eKFbxPatch: WritePatch(attribute); return true;
    case eKFbxTrimNurbsSurface: WriteTrimNurbsSurface(attribute); return true;
    case eKFbxBoundary: WriteBoundary(attribute); return true;
    case eKFbxSubdiv:
      if (plain) WriteSubdiv(attribute);
      return true;
    default: return false;
  }
}

KFbxNurb* KFbxMakeWrittenNurbCopy(KFbxKitManager* manager, KFbxNurb* nurb) {
  // Null means there is nothing to exchange and the caller writes the NURB itself. Either flag
  // alone is enough for a copy, and both are passed on so that the conversion applies just what
  // was asked for.
  if (!nurb || (!nurb->GetTransposeUV() && !nurb->GetTransposeLinks())) return nullptr;
  KFbxGeometryConversion conversion(manager);
  return conversion.CopyNurbSwapped(nurb, nurb->GetTransposeUV(), nurb->GetTransposeLinks());
}

void KFbxDeleteWrittenCopy(KFbxGeometry* copy) { SurfWriterDeleteCopy(copy); }

bool KFbxSurfaceBodyWriter::WriteNurb(KFbxNodeAttribute* attribute) {
  auto* nurb = static_cast<KFbxNurb*>(attribute);
  KFbxNurb* copy = KFbxMakeWrittenNurbCopy(manager, nurb);
  // From here on, counts, points, knots and layers all come from the same object, so exchanged U
  // and V stay consistent across the fields. The copy keeps its own pointer because nurb may
  // equally be the scene's object, which must not be deleted.
  if (copy) nurb = copy;
  if (nurb->GetControlPointsCount() > 0) {
    out.WriteIntField("NurbVersion", 200);
    KFbxWriteNurbHead(out, nurb);
    WritePoints(nurb, true);
    WriteList<int32_t>("MultiplicityU", nurb->GetUCount(), nurb->GetUMultiplicity(), nurb->GetUCount());
    WriteList<int32_t>("MultiplicityV", nurb->GetVCount(), nurb->GetVMultiplicity(), nurb->GetVCount());
    // The knot count and the length of the stored vector are passed separately, so WriteList can
    // pad a vector that is shorter than the count. The multiplicities above pass the same number
    // twice and are never padded.
    WriteList<double>("KnotVectorU", nurb->GetUKnotCount(), nurb->GetUKnotVector(), nurb->GetUKnotVectorLength());
    WriteList<double>("KnotVectorV", nurb->GetVKnotCount(), nurb->GetVKnotVector(), nurb->GetVKnotVectorLength());
    if (layers) layers(nurb);
  }
  // This stands outside the control point test so that a copy without points is released too, and
  // after the layers callback, which still uses the copy.
  SurfWriterDeleteCopy(copy);
  return true;
}

bool KFbxSurfaceBodyWriter::WriteNurbsSurface(KFbxNodeAttribute* attribute) {
  auto* surface = static_cast<KFbxNurbsSurface*>(attribute);
  KFbxNurbsSurface* copy = nullptr;
  // Same scheme as in WriteNurb, driven by this class's own two flags. If no copy comes back, the
  // surface is written as it stands.
  if (surface->GetFlipUVOnWrite() || surface->GetFlipClusterIndicesOnWrite()) {
    KFbxGeometryConversion conversion(manager);
    copy = conversion.CopyNurbsSurfaceSwapped(surface, surface->GetFlipUVOnWrite(),
                                              surface->GetFlipClusterIndicesOnWrite());
    if (copy) surface = copy;
  }
  if (surface->GetControlPointsCount() > 0) {
    out.WriteStringField("Type", "NurbsSurface");
    out.WriteIntField("NurbsSurfaceVersion", 100);
    SurfWriterHead(out, surface, "NurbsSurfaceOrder", surface->GetUType(), surface->GetVType());
    WritePoints(surface, true);
    WriteList<double>("KnotVectorU", surface->GetUKnotCount(), surface->GetUKnotVector(),
                      surface->GetUKnotVectorLength());
    WriteList<double>("KnotVectorV", surface->GetVKnotCount(), surface->GetVKnotVector(),
                      surface->GetVKnotVectorLength());
    if (layers) layers(surface);
    out.WriteIntField("FlipNormals", surface->GetFlipNormals() ? 1 : 0);
  }
  SurfWriterDeleteCopy(copy);
  return true;
}

bool KFbxSurfaceBodyWriter::WriteNurbsCurve(KFbxNodeAttribute* attribute) {
  auto* curve = static_cast<KFbxNurbsCurve*>(attribute);
  if (curve->GetControlPointsCount() <= 0) return true;
  // For a curve the layer section comes before "Type" and the other fields, whereas the surfaces
  // and patches write it after their points.
  if (layers) layers(curve);
  out.WriteStringField("Type", "NurbsCurve");
  out.WriteIntField("NurbsCurveVersion", 100);
  out.WriteIntField("Order", curve->GetOrder());
  out.WriteIntField("Dimension", curve->GetDimension());
  out.WriteStringField("Form", SurfWriterCurveForm(curve->GetType()));
  out.WriteBoolField("Rational", curve->IsRational());
  WritePoints(curve, true);
  WriteList<double>("KnotVector", curve->GetKnotCount(), curve->GetKnotVector(), curve->GetKnotVectorLength());
  return true;
}

bool KFbxSurfaceBodyWriter::WritePatch(KFbxNodeAttribute* attribute) {
  auto* patch = static_cast<KFbxPatch*>(attribute);
  if (patch->GetControlPointsCount() <= 0) return true;
  KFbxWritePatchHead(out, patch);
  // Patch points go out without weights, three numbers each in the plain form.
  WritePoints(patch, false);
  if (layers) layers(patch);
  return true;
}

bool KFbxSurfaceBodyWriter::WriteTrimNurbsSurface(KFbxNodeAttribute* attribute) {
  auto* trim = static_cast<KFbxTrimNurbsSurface*>(attribute);
  // The first boundary is asked for only when region 0 has one. The checks on the next line all
  // run before any field is written, so a false result leaves the open block untouched.
  KFbxBoundary* first = trim->GetBoundaryCount(0) > 0 ? trim->GetBoundary(0, 0) : nullptr;
  if (!trim->GetNurbsSurface() || !first || first->GetCurveCount() < 1) return false;
  out.WriteIntField("TrimmedNurbVersion", 100);
  out.WriteStringField("Type", "TrimNurbsSurface");
  out.WriteBoolField("FlipNormals", trim->GetFlipNormals());
  if (layers) layers(trim);
  return true;
}

bool KFbxSurfaceBodyWriter::WriteBoundary(KFbxNodeAttribute* attribute) {
  auto* boundary = static_cast<KFbxBoundary*>(attribute);
  // Tested before the layers callback, so a boundary without curves adds nothing to the block.
  if (boundary->GetCurveCount() < 1) return false;
  if (layers) layers(boundary);
  out.WriteStringField("Type", "Boundary");
  out.WriteIntField("BoundaryVersion", 100);
  // The object record already holds the block: files carry it twice.
  if (properties) properties(boundary);
  return true;
}

bool KFbxSurfaceBodyWriter::WriteSubdiv(KFbxNodeAttribute* attribute) {
  auto* subdiv = static_cast<KFbxSubdiv*>(attribute);
  out.WriteIntField("GeometryVersion", 100);
  out.WriteIntField("LevelCount", subdiv->GetLevelCount());
  out.WriteIntField("CurrentLevel", subdiv->GetCurrentLevel());
  out.WriteIntField("Smoothness", subdiv->GetSmoothness());
  return true;
}

// ---- The writers' hooks --------------------------------------------------------------------------

bool KFbx7WriterImpl::WriteSurfaceBody(KFbxNodeAttribute* attribute) {
  // The initialisers follow the member order of KFbxSurfaceBodyWriter: file, manager, plain,
  // layers, properties, pointArray. Reordering the struct means reordering both hooks. The lambdas
  // capture this and live only as long as the local object, which ends with the call.
  KFbxSurfaceBodyWriter bodies{
      *file,
      manager,
      false,
      [this](KFbxGeometryBase* geometry) { WriteGeometryLayers(geometry); },
      [this](KFbxObject* object) {
        if (writer) writer->WriteObjectProperties(object);
      },
      [this](const char* name, int count, const KFbxVector4* points, const KFbxAffineMat44& pivot, bool weights) {
        WritePointArray(name, count, points, pivot, weights);
      }};
  return bodies.Write(attribute);
}

bool KFbx6WriterImpl::WriteSurfaceBody6(KFbxNodeAttribute* attribute) {
  // The plain flag is true and the last callback stays empty, as WritePoints takes the plain path
  // before it looks at pointArray.
  KFbxSurfaceBodyWriter bodies{*file,
                               manager,
                               true,
                               [this](KFbxGeometryBase* geometry) { WriteGeometryLayers(geometry); },
                               [this](KFbxObject* object) { writer->WriteObjectProperties(object); },
                               {}};
  return bodies.Write(attribute);
}
