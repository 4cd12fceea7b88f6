#pragma once
// Bodies of the parametric geometries (NURB, NURBS surface, NURBS curve,
// patch, trimmed surface, boundary, subdivision) shared by the FBX 7 and 6.1
// writers, and the NURB and patch fields the legacy writer shares.
//
// A body is written into the open block of its object (7.x "Geometry"
// objects; 6.1 "Model" records for NURBs and patches, "Geometry" objects for
// the others). 7.x lists are typed arrays and empty lists are left out; 6.1
// lists are plain values and are always written.

#include <functional>

class KFbxAffineMat44;
class KFbxFieldFile;
class KFbxGeometry;
class KFbxGeometryBase;
class KFbxKitManager;
class KFbxNodeAttribute;
class KFbxNurb;
class KFbxPatch;
class KFbxObject;
class KFbxVector4;

// "Points" as plain values: x, y, z of each control point multiplied by the
// geometry's pivot, then (withWeights) the point's own weight.
void KFbxWritePlainPointsField(KFbxFieldFile& out, const KFbxGeometry* geometry, bool withWeights);
// "SurfaceDisplay", "NurbOrder", "Dimensions", "Step" and "Form" of a NURB.
void KFbxWriteNurbHead(KFbxFieldFile& out, const KFbxNurb* nurb);
// "PatchVersion" 100, "SurfaceDisplay", "PatchType", "Dimensions", "Step",
// "Closed", "UCapped" and "VCapped" of a patch.
void KFbxWritePatchHead(KFbxFieldFile& out, const KFbxPatch* patch);

// The NURB as it is written: a copy with U and V exchanged and the links
// remapped when the NURB asks for either, else null. The caller deletes the
// copy with KFbxDeleteWrittenCopy.
KFbxNurb* KFbxMakeWrittenNurbCopy(KFbxKitManager* manager, KFbxNurb* nurb);
// Deletes a copy with its deformers, channels and target shapes.
void KFbxDeleteWrittenCopy(KFbxGeometry* copy);

struct KFbxSurfaceBodyWriter {
  KFbxFieldFile& out;
  // Makes the swapped copies of NURBs and NURBS surfaces.
  KFbxKitManager* manager;
  // The 6.1 form.
  bool plain;
  // The writer's geometry layer section.
  std::function<void(KFbxGeometryBase*)> layers;
  // The writer's property block and object flags of an object.
  std::function<void(KFbxObject*)> properties;
  // 7.x: the writer's typed point array (name, count, points, pivot, weights).
  std::function<void(const char*, int, const KFbxVector4*, const KFbxAffineMat44&, bool)> pointArray;

  // The body of the attribute by its type; false for any other type.
  bool Write(KFbxNodeAttribute* attribute);
  // Each writes nothing for a geometry without control points (curves,
  // boundaries, trimmed surfaces: see each); the result is false only for a
  // trimmed surface or boundary missing its parts.
  bool WriteNurb(KFbxNodeAttribute* nurb);
  bool WriteNurbsSurface(KFbxNodeAttribute* surface);
  bool WriteNurbsCurve(KFbxNodeAttribute* curve);
  bool WritePatch(KFbxNodeAttribute* patch);
  bool WriteTrimNurbsSurface(KFbxNodeAttribute* surface);
  bool WriteBoundary(KFbxNodeAttribute* boundary);
  // 6.1 only.
  bool WriteSubdiv(KFbxNodeAttribute* subdiv);

private:
  void WritePoints(const KFbxGeometry* geometry, bool withWeights);
  template <typename T> void WriteList(const char* name, int count, const T* values, int available);
};
