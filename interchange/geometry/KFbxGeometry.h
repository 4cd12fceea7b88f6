#pragma once
// KFbxGeometryBase: a layer container with control points (four-double
// vectors), the "BBoxMin" / "BBoxMax" properties and the set-up of normal,
// tangent and binormal elements. KFbxGeometry adds what deformable geometries
// share: deformers (sources of class KFbxDeformer), a pivot matrix,
// weighted-map links and an error object.
//
// Content stream (WriteContent / ReadContent): control point count (int32),
// the points (x, y, z, w doubles, little-endian), layer count (int32), then
// each layer's content (KFbxLayer).

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/strings/KStringList.h"
#include "interchange/geometry/KFbxLayerContainer.h"
#include "interchange/scene/KFbxVector4Array.h"

#include <cstddef>

class KFbxStream;

class KFbxGeometryBase : public KFbxLayerContainer {
public:
  static KFbxClassHandle ClassId();
  static KFbxGeometryBase* Create(KFbxKitManager* manager, const char* name);
  static KFbxGeometryBase* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  KFbxGeometryBase(KFbxKitManager* manager, const char* name) : KFbxLayerContainer(manager, name) {}

  bool ConstructProperties(bool firstOfClass) override;
  // Same class only: the container's copy, then the control points.
  void Copy(const KFbxObject& other) override;
  // Frees the control points and removes all layers.
  void ContentClear() override;
  virtual bool WriteContent(KFbxStream& stream) const;
  virtual bool ReadContent(KFbxStream& stream);

  // Discards all control points, then count zero vectors.
  virtual void AllocateControlPoints(int count);
  // Grows to index + 1 for an index at or past the count; a negative index stores nothing.
  virtual void PutControlPoint(const KFbxVector4& position, int index);
  // Only when layer 0 has a normal element: the point, then its normal.
  virtual void PutControlPointWithNormal(const KFbxVector4& position, const KFbxVector4& normal, int index,
                                         bool reuse = false);
  // (0, 0, 0, 0) outside the points.
  virtual KFbxVector4 ReadControlPoint(int index) const;
  virtual void PutControlPointNormal(const KFbxVector4& normal, int index, bool reuse = false);
  virtual int ControlPointCount() const { return mControlPoints.GetCount(); }
  // Null without control points.
  virtual KFbxVector4* ControlPointData() const;
  // Grows with zero vectors or lowers the count keeping storage.
  virtual void ResizeControlPoints(int count);
  virtual size_t MemoryFootprint();

  // The names the scene classes use for the same operations.
  void InitControlPoints(int count) { AllocateControlPoints(count); }
  void SetControlPointAt(const KFbxVector4& position, int index) { PutControlPoint(position, index); }
  int GetControlPointsCount() const { return ControlPointCount(); }
  KFbxVector4* GetControlPoints() const { return ControlPointData(); }

  void InitNormals(int count = 0);
  void InitTangents(int count = 0, int layer = 0, const char* name = "");
  void InitBinormals(int count = 0, int layer = 0, const char* name = "");
  bool GetNormalValues(KFbxLayerElementArray** out) const;
  bool GetNormalIndices(KFbxLayerElementArray** out) const;
  bool GetTangentValues(KFbxLayerElementArray** out, int layer = 0) const;
  bool GetTangentIndices(KFbxLayerElementArray** out, int layer = 0) const;
  bool GetBinormalValues(KFbxLayerElementArray** out, int layer = 0) const;
  bool GetBinormalIndices(KFbxLayerElementArray** out, int layer = 0) const;
  void CopyNormals(const KFbxGeometryBase& source);
  void CopyTangents(const KFbxGeometryBase& source, int layer = 0);
  void CopyBinormals(const KFbxGeometryBase& source, int layer = 0);
  // The names of every UV element; answers the layer count.
  int GetUVElementNames(KStringList& names) const;
  void UpdateBoundingBox();

  KFbxProperty BBoxMin, BBoxMax;

protected:
  KFbxVector4Array& ControlPointArray() { return mControlPoints; }

private:
  void InitVectorElement(int kind, int count, int layer, const char* name);
  bool GetVectorArray(int kind, int layer, bool indices, KFbxLayerElementArray** out) const;
  void CopyVectorElement(int kind, const KFbxGeometryBase& source, int layer);

  KFbxVector4Array mControlPoints;
};

class KFbxGeometry : public KFbxGeometryBase {
public:
  enum EError {
    eParameterOutOfRange = 0,
    eNullParameter = 1,
    eShapeAlreadyAdded = 2,
    eShapeInvalidName = 3,
    eShapeNameClash = 4,
    eShapeNoCurveFound = 5,
    eUnknownError = 6,
    eErrorCount = 7
  };

  static KFbxClassHandle ClassId();
  static KFbxGeometry* Create(KFbxKitManager* manager, const char* name);
  static KFbxGeometry* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  int GetAttributeType() const override { return eKFbxUnidentified; }

  KFbxGeometry(KFbxKitManager* manager, const char* name);
  ~KFbxGeometry() override;

  void Destroy(bool recursive, bool dependents) override;
  // Same class only: the base copy, the deformers and the pivot.
  void Copy(const KFbxObject& other) override;

  // Deformers of one type (0: all; 1 skin, 2 blend shape, 3 vertex cache).
  int GetDeformerCount(int type = 0) const;
  KFbxObject* GetDeformer(int index, int type = 0);
  int AttachDeformer(KFbxObject* deformer);
  KFbxObject* DetachDeformer(int index);
  void CopyDeformers(const KFbxGeometry& source);

  void SetPivotMatrix(const KFbxAffineMat44& matrix);
  KFbxAffineMat44 GetPivotMatrix() const;
  bool HasPivot() const { return mPivot != nullptr; }
  void CopyPivot(const KFbxGeometry& source);
  // Moves the control points (and layer 0's normals) by the pivot.
  void BakePivot();

  KFbxObject* GetSourceWeightedMap() const;
  int CountDestinationWeightedMaps() const;
  KFbxObject* GetDestinationWeightedMap(int index) const;

  KFbxError& GetError() { return mError; }
  int GetLastErrorID() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorText() const { return mError.GetLastErrorText(); }

private:
  void FreeShapeNames();

  // Per shape index: the shapes' names, exchange names and exchange property names.
  KPtrArray<KString*> mShapeNames, mShapeExchangeNames, mShapeExchangePropertyNames;
  KFbxAffineMat44* mPivot = nullptr;
  KFbxError mError;
};
