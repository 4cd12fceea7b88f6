#pragma once
// ASF skeletons: KAsfBone and KAsfSkeleton hold the skeleton (units, root,
// bones with direction, length, local axis, dofs and limits, hierarchy);
// KAsfFile parses and writes the text. Rotation-order codes are the kit's
// even Euler codes: 0 XYZ, 2 XZY, 4 YZX, 6 YXZ, 8 ZXY, 10 ZYX. Vectors are row
// vectors; in a product X . Y, X applies first.

#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/time/KTime.h"
#include "interchange/formats/motion/KMotionTextFile.h"

#include <memory>
#include <vector>

class KFbxAnimCurve;
class KFbxAnimCurveNode;
class KFbxAnimLayer;
class KFbxNode;
class KFbxScene;

enum KAsfDof { kAsfTx = 0, kAsfTy, kAsfTz, kAsfRz, kAsfRy, kAsfRx };

// out = x . y over the 3x3 parts (x applies first); out's other entries are
// the identity's. out may alias x or y.
void KMotionMultiply3x3(KFbxDouble44 out, const KFbxDouble44 x, const KFbxDouble44 y);
// v = v . m over the 3x3 part.
void KMotionRowTimes(double v[3], const KFbxDouble44 m);

// Rotation-order code from the last two rotation dofs (order of application).
int KAsfRotationOrderFromDofs(int count, const int* dofs);
// Writes dofs[count - 3 .. count - 1] with the rotation dofs of the kit's
// order index (0 XYZ: rx ry rz ... 5 ZYX: rz ry rx); count >= 3.
void KAsfDofsFromRotationOrder(int count, int* dofs, int order);

struct KAsfBone {
  static constexpr int kNameRoom = 255;
  static constexpr int kDofRoom = 7;

  KAsfBone();
  ~KAsfBone();

  char name[kNameRoom + 1] = {};
  int dofCount = 0;
  int dofs[kDofRoom] = {};
  double limitMin[6] = {};
  double limitMax[6] = {};
  bool minActive[6] = {};
  bool maxActive[6] = {};
  double axis[3] = {};
  int axisOrder = 0;
  double V[3] = {};
  double direction[3] = {};
  double length = 0.0;
  KAsfBone* parent = nullptr;
  std::vector<std::unique_ptr<KAsfBone>> children;
  KFbxDouble44 A, Ainv, Pm, Pi;
  double O[3] = {}, T0[3] = {}, R0[3] = {};
  bool postRotation = false;
  // export side: translation, rotation and scaling curve nodes, and the
  // rotation offset, pre- and post-rotation of pivot set 0
  KFbxAnimCurveNode* curveNodes[3] = {};
  double rotationOffset[3] = {}, preRotationAngles[3] = {}, postRotationAngles[3] = {};
  // tx, ty, tz, rx, ry, rz
  KFbxAnimCurve* curves[6] = {};
  // The rotation curves held no key when a motion's keys began: each frame
  // keys them alike.
  bool rotationUnkeyed = false;
  KFbxNode* node = nullptr;

  int GetRotationOrder() const { return KAsfRotationOrderFromDofs(dofCount, dofs); }
  bool HasTranslationDof() const;
  bool HasRotationDof() const;
  KAsfBone* FindByName(const char* boneName);
  KAsfBone* AddChild(std::unique_ptr<KAsfBone> child);
  std::unique_ptr<KAsfBone> RemoveChild(KAsfBone* child);
  // Sets the axis matrix from the axis angles and order.
  void ComputeAxis();
  void ComputeBaseTransforms(bool t, bool r);
  void CollapseFixedBones(bool t, bool r);

  // Export side: A, its inverse, axis angles, V, direction and length from
  // the scaled offset and orientation angles (XYZ, applied before Pm).
  void SetGeometryFromNode(const double scale[3], const double orientation[3], const double offset[3],
                           double lengthUnit);
  // Bones for the children of fromNode (Dummy bones where children start
  // apart), recursively; scale is the scaling above fromNode.
  void BuildChildren(KFbxNode* fromNode, KFbxAnimLayer* layer, bool translation, const double scale[3],
                     double lengthUnit);
  // Removes leaf children of length 0 without keyed translation or rotation,
  // one pass from this bone down.
  void PruneStatic();

  // AMC side: curves named "<bone>_tx" ... in the scene, a frame's values
  // into keys, then this bone's curves of fewer than two keys destroyed and
  // the others filtered.
  void CreateCurves(KFbxScene* scene);
  void ApplyFrame(const double* values, KTime time, double s, double k, bool t, bool r);
  void FinishCurves();
  // The node's curve nodes in layer (none created) and its pivot values.
  void TakeCurveNodes(KFbxNode* fromNode, KFbxAnimLayer* layer);
};

class KAsfSkeleton {
public:
  static constexpr int kNameRoom = 50;
  KAsfSkeleton() = default;
  virtual ~KAsfSkeleton() = default;
  virtual void Destroy() { delete this; }

  const char* GetName() const { return mName; }
  void SetName(const char* name);
  KAsfBone* GetRoot() const { return mRoot.get(); }
  void SetRoot(std::unique_ptr<KAsfBone> root) { mRoot = std::move(root); }
  KAsfBone* FindByName(const char* name) const { return mRoot ? mRoot->FindByName(name) : nullptr; }
  int CountBones() const;

  double massUnit = 1.0;
  double lengthUnit = 1.0;   // file length units per inch
  double angleFactor = 1.0;  // 57.29577951308232 for radians

  // One limb node per bone (and "<bone>_End" below leaves with a length); the
  // root bone's node is answered, not attached.
  KFbxNode* CreateNodes(KFbxScene* scene, KFbxAnimLayer* layer, bool limits, bool t, bool r);
  // Bones matched to the nodes below the parent of the node named like the
  // root bone (created where missing); the curves connected in layer.
  void UpdateNodes(KFbxScene* scene, KFbxNode* parent, KFbxAnimLayer* layer, bool limits, bool t, bool r);
  // The skeleton of the tree below start (ASF export): name "ASF", length
  // unit 1, the root bone "root" with translation and rotation dofs, one bone
  // per node; curve nodes from layer. False when start is null.
  bool BuildFromScene(KFbxNode* start, KFbxAnimLayer* layer, bool translation, const double scale[3]);
  // Binds the bones to the nodes below start by exact names (AMC export).
  bool TakeRootCurves(KFbxNode* start, KFbxAnimLayer* layer);

private:
  char mName[kNameRoom + 1] = {};
  std::unique_ptr<KAsfBone> mRoot;
};

class KAsfFile : public KMotionTextFile {
public:
  explicit KAsfFile(bool messagesEnabled = false);

  bool Read(KAsfSkeleton* skeleton, bool collapseFixedBones, bool t, bool r);
  void Write(KAsfSkeleton* skeleton);

private:
  int SkipToSection();
  bool ReadVersion();
  bool ReadName();
  bool ReadUnits();
  bool ReadRoot();
  bool ReadBoneData();
  // 0 failed, 1 ended by "end", 2 ended by "begin".
  int ReadBone();
  bool ReadHierarchy();
  bool ReadDofList(KAsfBone* bone);
  bool ReadOrderKeyword(int& order);
  bool AtSection() const;
  void WriteBone(KAsfBone* bone, int& id);
  void WriteHierarchy(KAsfBone* bone);

  KAsfSkeleton* mSkeleton = nullptr;
};
