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
#include "interchange/scene/geometry/KFbxVector4Array.h"

#include <cstddef>

class KFbxStream;
class KFbxShape;
class KFbxBlendShape;
class KFbxBlendShapeChannel;
class KFbxAnimLayer;
class KFbxAnimCurve;
class KFCurve;

// The function curve behind a property's animation curve in one animation
// layer (the layer object of a scene's stack), created when asked. The
// animation library lies above this one: the program installs the hook; a
// geometry asked for a function curve without it reports the missing hook
// and answers null.
using KFbxLayerKFCurveHook = KFCurve* (*)(KFbxObject* layer, KFbxProperty& property, bool create);
void KFbxSetLayerKFCurveHook(KFbxLayerKFCurveHook hook);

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
  // The object's content stream slots: the two above.
  bool ContentWriteTo(KFbxStream& stream) const override { return WriteContent(stream); }
  bool ContentReadFrom(KFbxStream& stream) override { return ReadContent(stream); }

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
  // Same class only: the base copy, the deformers, the shapes and the pivot.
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

  // Shapes, numbered over the blend shapes (deformers of type 2) in order,
  // their channels in order and each channel's targets in order. Numbers
  // out of range set error 0 and answer null, -1 or 0.
  int CountShapes() const;
  const KFbxShape* ShapeAt(int index) const;
  KFbxShape* ShapeAt(int index);
  const char* ShapeNameAt(int index);
  // Adds the shape in a new channel of the first blend shape (created when
  // missing) with full weight 100 and creates the geometry property of the
  // trimmed name; the shape's number, or -1 with error 1 (null shape), 3
  // (blank name), 4 (name used by a channel's first target) or 2 (shape
  // already the first target of a channel).
  int AttachShape(KFbxShape* shape, const char* name);
  bool AttachShapeToChannel(int blendShape, int channel, KFbxShape* shape, double fullWeight);
  int CountTargetShapes(int blendShape, int channel) const;
  const KFbxShape* TargetShapeAt(int blendShape, int channel, int index) const;
  KFbxShape* TargetShapeAt(int blendShape, int channel, int index);
  // The "DeformPercent" curve of the channel holding the shape (error 5 for
  // a null layer or a missing name).
  KFbxAnimCurve* ShapeCurveAt(int index, KFbxAnimLayer* layer, bool create = false);
  KFbxAnimCurve* ShapeCurveByName(const char* name, KFbxAnimLayer* layer, bool create = false);
  KFbxAnimCurve* ChannelCurve(int blendShape, int channel, KFbxAnimLayer* layer, bool create = false);
  // The function curve of that curve in the first layer of the scene's stack
  // named take (the first stack when none has the name).
  KFCurve* ShapeKFCurve(int index, bool create, const char* take);
  void SetShapeDeformPercent(int index, double value);
  double GetShapeDeformPercent(int index);
  void SetShapeDeformPercentByName(const char* name, double value);
  double GetShapeDeformPercentByName(const char* name);
  static void SetChannelDeformPercent(KFbxBlendShapeChannel* channel, double value);
  static double GetChannelDeformPercent(const KFbxBlendShapeChannel* channel);
  void SetDeformPercent(int blendShape, int channel, double value);
  double GetDeformPercent(int blendShape, int channel);
  void DetachBlendShapes();
  void CreateShapeProperty(const char* name);
  // Destroys the own targets, detaches the blend shapes, then rebuilds the
  // source's blend shapes, channels and targets.
  void CopyShapes(const KFbxGeometry& source);

  // Exchange names of the shapes around the older file versions.
  // "Shape %02d (Shape)" with index + 1; empty for a negative index.
  static KString ShapeLabel(int index);
  // The name without trailing blanks, with " (Shape)" unless already there.
  static KString ShapePropertyName(const char* name);
  void PrepareShapeNames(const char* take);
  void RestoreShapeNames(const char* take);
  void ClearShapeNames() { FreeShapeNames(); }
  int CountShapeNameEntries() const { return mShapeNames.GetCount(); }
  // After reading an older file: moves the animation of the exchange
  // properties onto the shapes' own properties (layer: the animation layer
  // object; nothing for another object or a mesh).
  void MergeShapeAnimation(KFbxObject* layer);

  KFbxObject* GetSourceWeightedMap() const;
  int CountDestinationWeightedMaps() const;
  KFbxObject* GetDestinationWeightedMap(int index) const;

  KFbxError& GetError() { return mError; }
  int GetLastErrorID() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorText() const { return mError.GetLastErrorText(); }

private:
  void FreeShapeNames();
  // The channel holding shape index (error 0 and null out of range).
  KFbxBlendShapeChannel* ChannelOfShape(int index);
  KFbxBlendShapeChannel* ChannelAt(int blendShape, int channel);
  KFbxBlendShape* BlendShapeAt(int index) const;
  // The property named after the shape, else its channel's "DeformPercent".
  KFbxProperty ShapeProperty(int index);
  void StoreShapeNames(int index, const char* own, const char* exchange, const char* exchangeProperty);

  // Per shape index: the shapes' names, exchange names and exchange property names.
  KPtrArray<KString*> mShapeNames, mShapeExchangeNames, mShapeExchangePropertyNames;
  KFbxAffineMat44* mPivot = nullptr;
  KFbxError mError;
};
