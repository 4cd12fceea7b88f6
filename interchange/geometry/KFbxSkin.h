#pragma once
// Skinning: a KFbxSkin deformer attached to a geometry (it is a source of the
// geometry) and one KFbxCluster per influencing node (clusters are sources of
// the skin, the followed node is a source of its cluster). A cluster lists the
// control points it moves with their weights and the matrices taken at
// binding time. Index and weight arrays stay parallel: both grow and shrink
// together. Nothing here evaluates a deformation.

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/geometry/KFbxGeometryArray.h"
#include "interchange/scene/deformers/KFbxDeformer.h"

class KFbxGeometry;
class KFbxNode;
class KFbxCluster;

class KFbxSkin : public KFbxDeformer {
public:
  enum ESkinningType { eRigid = 0, eLinear = 1, eDualQuaternion = 2, eBlend = 3 };

  static KFbxClassHandle ClassId();
  static KFbxSkin* Create(KFbxKitManager* manager, const char* name);
  static KFbxSkin* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KStringList GetTypeFlags() const override;
  int GetDeformerType() const override { return eSkin; }

  KFbxSkin(KFbxKitManager* manager, const char* name) : KFbxDeformer(manager, name) {}

  // Same class only: accuracy, skinning type and a new copy of every cluster
  // (the skin-level index and blend-weight arrays are not copied).
  void Copy(const KFbxObject& other) override;

  void SetDeformAccuracy(double accuracy) { mDeformAccuracy = accuracy; }
  double GetDeformAccuracy() const { return mDeformAccuracy; }
  void SetSkinningType(int type) { mSkinningType = type; }
  int GetSkinningType() const { return mSkinningType; }

  bool AddCluster(KFbxCluster* cluster);
  // The cluster when it was connected, else null.
  KFbxCluster* RemoveCluster(KFbxCluster* cluster);
  int GetClusterCount() const;
  KFbxCluster* GetCluster(int index) const;

  // True when already attached; otherwise leaves the current geometry and
  // joins the new one (null only leaves).
  bool SetGeometry(KFbxGeometry* geometry);
  KFbxGeometry* GetGeometry() const;

  int GetControlPointIndexCount() const { return mIndices.GetCount(); }
  int* GetControlPointIndices() const { return mIndices.GetArray(); }
  double* GetBlendWeights() const { return mWeights.GetArray(); }
  void SetControlPointIndexCount(int count);
  // Negative index ignored; the weight is clamped to [0, 1].
  void AddControlPointIndex(int index, double weight);

private:
  double mDeformAccuracy = 50.0;
  int32_t mSkinningType = eRigid;
  KFbxGeometryArray<int32_t> mIndices;
  KFbxGeometryArray<double> mWeights;
};

class KFbxCluster : public KFbxSubDeformer {
public:
  enum ELinkMode { eNormalize = 0, eAdditive = 1, eTotal1 = 2 };

  static KFbxClassHandle ClassId();
  static KFbxCluster* Create(KFbxKitManager* manager, const char* name);
  static KFbxCluster* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KStringList GetTypeFlags() const override;
  int GetSubDeformerType() const override { return eCluster; }
  bool ConstructProperties(bool firstOfClass) override;
  // The object's construction, then Reset (the class's create function calls it).
  virtual bool ConstructAndReset(const KFbxObject* source);

  KFbxCluster(KFbxKitManager* manager, const char* name) : KFbxSubDeformer(manager, name) {}

  // Same class only: Reset, the object copy, link, associate model, user
  // data, link mode, matrices and the index/weight arrays.
  void Copy(const KFbxObject& other) override;
  void Reset();

  void SetLinkMode(int mode) { mLinkMode = mode; }
  int GetLinkMode() const { return mLinkMode; }
  // Ignored for null; an earlier link stays connected (GetLink keeps the first).
  void SetLink(KFbxNode* node);
  KFbxNode* GetLink() const;
  void SetAssociateModel(KFbxNode* node);
  KFbxNode* GetAssociateModel() const;

  void SetUserData(const char* id, const char* data);
  KString GetUserDataID() const { return mUserDataId; }
  KString GetUserData() const { return mUserData; }
  KString GetUserDataFor(const char* id) const;
  const char* GetLinkName() const { return mLinkName.Text(); }
  const char* GetAssociateModelName() const { return mAssociateModelName.Text(); }
  // Names read from a file, for a link made once the named node exists.
  void SetLinkName(const char* name) { mLinkName = name ? name : ""; }
  void SetAssociateModelName(const char* name) { mAssociateModelName = name ? name : ""; }

  int GetControlPointIndexCount() const { return mIndices.GetCount(); }
  int* GetControlPointIndices() const { return mIndices.GetArray(); }
  double* GetControlPointWeights() const { return mWeights.GetArray(); }
  void SetControlPointIndexCount(int count);
  // Negative index ignored; the weight is kept as given.
  void AddControlPointIndex(int index, double weight);

  void SetTransformMatrix(const KFbxAffineMat44& m) { mTransform = m; }
  void SetTransformLinkMatrix(const KFbxAffineMat44& m) { mTransformLink = m; }
  void SetAssociateModelTransform(const KFbxAffineMat44& m) { mAssociateModel = m; }
  void SetTransformParentMatrix(const KFbxAffineMat44& m) {
    mTransformParent = m;
    mHasTransformParent = true;
  }
  // Rebuilt from translation, Euler rotation and scaling: shear is dropped.
  KFbxAffineMat44 GetTransformMatrix() const;
  KFbxAffineMat44 GetTransformLinkMatrix() const;
  KFbxAffineMat44 GetAssociateModelTransform() const;
  KFbxAffineMat44 GetTransformParentMatrix() const;
  bool IsTransformParentSet() const { return mHasTransformParent; }

  KFbxProperty SrcModel, SrcModelReference;

private:
  int32_t mLinkMode = eAdditive;
  KString mUserDataId, mUserData;
  KFbxGeometryArray<int32_t> mIndices;
  KFbxGeometryArray<double> mWeights;
  KFbxAffineMat44 mTransform, mTransformLink, mAssociateModel, mTransformParent;
  bool mHasTransformParent = false;
  KString mLinkName, mAssociateModelName;
};

// Create function of the cluster class: construction through ConstructAndReset.
KFbxObject* KFbxCreateCluster(KFbxKitManager* manager, const char* name, const KFbxObject* source, const char*,
                              const char*);
