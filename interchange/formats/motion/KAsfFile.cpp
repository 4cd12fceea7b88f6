/*
 * Reads an ASF skeleton into a tree of bones, makes or updates scene nodes from it, and builds
 * such a tree from scene nodes to write it out. Reading hangs the bones flat under the root, moves
 * them to their parents in the hierarchy section, and computes the rest transforms once the tree
 * is final. The flags t and r must be the same in all steps for one skeleton: they decide whether
 * rest offset and axes go into the node's pivots or into its translation and rotation. Matrices
 * multiply row vectors from the right, so the left factor acts first.
 */
#include "interchange/formats/motion/KAsfFile.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/filters/KFCurveFilterConstantKeyReducer.h"
#include "interchange/base/animation/KFCurveAnimationDefaults.h"
#include "interchange/formats/motion/KMotionCurves.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const kAsfSeparators = " \t,()\r\n";
// Indexed by dof code. The rotations run rz, ry, rx, so the axis of a rotation code is 2 - (code -
// kAsfRz).
const char* const kAsfDofNames[6] = {"tx", "ty", "tz", "rz", "ry", "rx"};
// Rotation order codes, indexed by the axis of the last rotation dof times 3 plus the axis of the
// one before it. Equal axes have entries too, because a dof list may name one axis twice.
const int kAsfOrderTable[9] = {10, 10, 4, 8, 8, 2, 6, 0, 0};

// Positions in the table of AsfSections; Read switches on them, so both must keep the same order.
enum { kAsfVersion = 0, kAsfName, kAsfUnits, kAsfDocumentation, kAsfRoot, kAsfBoneData, kAsfHierarchy, kAsfSkin };

// Levels of bones below the root, counting it; real skeletons hold a few
// tens. The walks over the skeleton recurse: a file nesting its bones deeper
// is refused.
constexpr int kAsfMaxDepth = 256;

// Levels of the tree under bone, counting it (a walk of its own, not one on
// the stack).
int AsfTreeHeight(const KAsfBone* bone) {
  int height = 0;
  std::vector<std::pair<const KAsfBone*, int>> stack{{bone, 1}};
  while (!stack.empty()) {
    const auto [at, level] = stack.back();
    stack.pop_back();
    height = std::max(height, level);
    for (const auto& child : at->children)
      stack.emplace_back(child.get(), level + 1);
  }
  return height;
}

// One table per thread that outlives a read, which is why Read resets it before its first match.
// The empty word ends it.
KMotionKeyword* AsfSections() {
  static thread_local KMotionKeyword table[] = {{":version", 0},       {":name", 0}, {":units", 0},
                                                {":documentation", 0}, {":root", 0}, {":bonedata", 0},
                                                {":hierarchy", 0},     {":skin", 0}, {"", 0}};
  return table;
}

// out and v may be the same array: the values are copied first and then multiplied in place.
void AsfRowTimes(double out[3], const double v[3], const KFbxDouble44 m) {
  out[0] = v[0];
  out[1] = v[1];
  out[2] = v[2];
  KMotionRowTimes(out, m);
}

void AsfEulerOfProduct(double out[3], const KFbxDouble44 a, const KFbxDouble44 b, int order) {
  KFbxDouble44 m;
  KMotionMultiply3x3(m, a, b);
  KFbxRotationOrder(order).MatrixToEuler(out, m);
}

// to must hold room + 1 characters. A longer name is cut without a message, so two long names can
// become equal.
void AsfCopyName(char* to, int room, const char* from) {
  std::strncpy(to, from, size_t(room));
  to[room] = '\0';
}

}  // namespace

// The product is built in r, so out may be x or y. The upper 3x3 part alone is multiplied; the
// rest of out becomes identity.
void KMotionMultiply3x3(KFbxDouble44 out, const KFbxDouble44 x, const KFbxDouble44 y) {
  KFbxDouble44 r;
  KFbxMatrixSetIdentity(r);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i][j] = x[i][0] * y[0][j] + x[i][1] * y[1][j] + x[i][2] * y[2][j];
  KFbxMatrixCopy(out, r);
}

// A possible translation row of m is not applied: v is treated as a direction or offset.
void KMotionRowTimes(double v[3], const KFbxDouble44 m) {
  const double r[3] = {v[0] * m[0][0] + v[1] * m[1][0] + v[2] * m[2][0],
                       v[0] * m[0][1] + v[1] * m[1][1] + v[2] * m[2][1],
                       v[0] * m[0][2] + v[1] * m[1][2] + v[2] * m[2][2]};
  v[0] = r[0];
  v[1] = r[1];
  v[2] = r[2];
}

// Walks the dofs from the end, as two axes settle the order of three. For rx ry rz it finds z (2),
// then y (1), and takes entry 2 * 3 + 1 = 7, which is 0. Without rotation dofs the starting values
// lead to the same entry.
int KAsfRotationOrderFromDofs(int count, const int* dofs) {
  int found = 0, a0 = 2, a1 = 1;
  for (int i = count - 1; i >= 0 && found < 2; --i) {
    if (dofs[i] < kAsfRz) continue;
    const int axis = 2 - (dofs[i] - kAsfRz);  // rz 2, ry 1, rx 0
    if (found == 0)
      a0 = axis;
    else
      a1 = axis;
    ++found;
  }
  if (found == 1) a1 = 1;
  return kAsfOrderTable[a0 * 3 + a1];
}

// ---- KAsfBone

KAsfBone::KAsfBone() {
  // The root keeps Pm and Pi as identity, so that formulas with the parent's axes hold for it too.
  KFbxMatrixSetIdentity(A);
  KFbxMatrixSetIdentity(Ainv);
  KFbxMatrixSetIdentity(Pm);
  KFbxMatrixSetIdentity(Pi);
}

KAsfBone::~KAsfBone() = default;

bool KAsfBone::HasTranslationDof() const {
  for (int i = 0; i < dofCount; ++i)
    if (dofs[i] <= kAsfTz) return true;
  return false;
}

bool KAsfBone::HasRotationDof() const {
  for (int i = 0; i < dofCount; ++i)
    if (dofs[i] >= kAsfRz) return true;
  return false;
}

// Searches this bone first and then depth first; of several bones with one name the first met is
// returned.
KAsfBone* KAsfBone::FindByName(const char* boneName) {
  if (std::strcmp(name, boneName) == 0) return this;
  for (auto& child : children)
    if (KAsfBone* found = child->FindByName(boneName)) return found;
  return nullptr;
}

// The returned pointer stays good when the list of children grows, since the list holds owning
// pointers and not the bones.
KAsfBone* KAsfBone::AddChild(std::unique_ptr<KAsfBone> child) {
  child->parent = this;
  children.push_back(std::move(child));
  return children.back().get();
}

// Ownership goes to the caller, with the parent link cleared. A bone that is not a direct child
// gives null and changes nothing.
std::unique_ptr<KAsfBone> KAsfBone::RemoveChild(KAsfBone* child) {
  for (auto it = children.begin(); it != children.end(); ++it)
    if (it->get() == child) {
      std::unique_ptr<KAsfBone> owned = std::move(*it);
      children.erase(it);
      owned->parent = nullptr;
      return owned;
    }
  return nullptr;
}

// Must run after axis and axisOrder have their last values. The inverse is a plain transpose,
// which holds because A is a pure rotation.
void KAsfBone::ComputeAxis() {
  KFbxMatrixSetIdentity(A);
  KFbxRotationOrder(axisOrder).EulerToMatrix(A, axis);
  KFbxMatrixTranspose(Ainv, A);
}

// Works from the root down, because the start offset O of a bone is its parent's V, the vector
// from the parent's start to its end. With t or r off, the rest offset or the bone's axes go into
// T0 or R0; with the flag on, AsfCreateBoneNode puts them into the node's pivots.
void KAsfBone::ComputeBaseTransforms(bool t, bool r) {
  // The root keeps the position read from the file in V unless both flags are set.
  if (parent || (t && r))
    for (int c = 0; c < 3; ++c)
      V[c] = length * direction[c];
  if (t && r) {
    for (int c = 0; c < 3; ++c) {
      T0[c] = R0[c] = 0.0;
      O[c] = parent ? parent->V[c] : 0.0;
    }
  } else if (parent) {
    for (int c = 0; c < 3; ++c)
      O[c] = parent->V[c];
    KFbxMatrixCopy(Pm, parent->A);
    KFbxMatrixTranspose(Pi, parent->A);
    // O is in global axes; Pi turns it into the axes of the parent, in which a node's translation
    // is given.
    if (!t) AsfRowTimes(T0, O, Pi);
    if (!r) AsfEulerOfProduct(R0, A, Pi, GetRotationOrder());
  } else {
    if (!t)
      for (int c = 0; c < 3; ++c)
        T0[c] = V[c];
    if (!r) KFbxRotationOrder(0).MatrixToEuler(R0, A);
  }
  for (auto& child : children)
    child->ComputeBaseTransforms(t, r);
}

// A bone without dofs disappears and its children move up to this bone. Children are collapsed
// before their parent, so a chain of fixed bones folds up in one pass. An AMC line that names a
// removed bone then counts as an unknown bone.
void KAsfBone::CollapseFixedBones(bool t, bool r) {
  for (size_t i = 0; i < children.size();) {
    KAsfBone* child = children[i].get();
    child->CollapseFixedBones(t, r);
    if (child->dofCount != 0) {
      ++i;
      continue;
    }
    // Removal shifts the next child to index i, so i moves on just for the grandchildren put in at
    // this place; they are finished already.
    std::unique_ptr<KAsfBone> removed = RemoveChild(child);
    for (auto& grand : removed->children) {
      // A grandchild now hangs on what the removed bone hung on, so it takes over that bone's
      // parent axes and adds its offset: O of (0,10,0) and (0,5,0) become (0,15,0). T0 and R0
      // depend on both and are computed again.
      KFbxMatrixCopy(grand->Pm, removed->Pm);
      KFbxMatrixCopy(grand->Pi, removed->Pi);
      for (int c = 0; c < 3; ++c)
        grand->O[c] += removed->O[c];
      if (!t) AsfRowTimes(grand->T0, grand->O, grand->Pi);
      if (!r) AsfEulerOfProduct(grand->R0, grand->A, grand->Pi, grand->GetRotationOrder());
      grand->parent = this;
      children.insert(children.begin() + long(i), std::move(grand));
      ++i;
    }
  }
}

// One dof of a kind creates all three curves of that kind, so later code can test the first of
// three for the whole group. The slots run x, y, z, unlike the dof codes.
void KAsfBone::CreateCurves(KFbxScene* scene) {
  static const char* const kSuffixes[6] = {"_tx", "_ty", "_tz", "_rx", "_ry", "_rz"};
  const bool has[2] = {HasTranslationDof(), HasRotationDof()};
  for (int c = 0; c < 6; ++c) {
    curves[c] = nullptr;
    if (has[c / 3]) curves[c] = KFbxAnimCurve::Create(scene, (std::string(name) + kSuffixes[c]).c_str());
  }
  for (auto& child : children)
    child->CreateCurves(scene);
}

void KAsfBone::ApplyFrame(const double* values, KTime time, double s, double k, bool t, bool r) {
  double T[3] = {0, 0, 0}, raw[3] = {0, 0, 0};
  KFbxDouble44 Rd;
  KFbxMatrixSetIdentity(Rd);
  // values holds six numbers, hence the second bound.
  for (int i = 0; i < dofCount && i < 6; ++i) {
    const double v = values[i];
    if (dofs[i] <= kAsfTz) {
      // A dof named twice adds up instead of replacing the first value.
      T[dofs[i]] += s * v;
      continue;
    }
    const int axisIndex = 2 - (dofs[i] - kAsfRz);
    // raw keeps the plain angles per axis for the case with r; Rd collects the same turns as a
    // matrix in dof order for the case without.
    raw[axisIndex] += k * v;
    double angles[3] = {0, 0, 0};
    angles[axisIndex] = k * v;
    KFbxDouble44 step;
    KFbxMakeRotationMatrix(step, angles);
    KMotionMultiply3x3(Rd, Rd, step);
  }
  double tv[3];
  if (t) {
    // The values are along the bone's own axes: A turns them to global axes and the parent's
    // inverse into the parent's. O is left out because the node's rotation offset holds it.
    AsfRowTimes(tv, T, A);
    if (parent) AsfRowTimes(tv, tv, parent->Ainv);
  } else {
    AsfRowTimes(tv, T, A);
    // Without t the keys carry the rest offset as well, so it is added while the vector is in
    // global axes.
    for (int c = 0; c < 3; ++c)
      tv[c] += O[c];
    AsfRowTimes(tv, tv, Pi);
  }
  double rv[3];
  if (r) {
    std::memcpy(rv, raw, sizeof rv);
  } else {
    KFbxDouble44 m;
    // The file's rotation, then the bone's axes, then the parent's inverse axes. Zero values give
    // A times Pi, the R0 of the rest pose.
    KMotionMultiply3x3(m, Rd, A);
    AsfEulerOfProduct(rv, m, Pi, GetRotationOrder());
  }
  static const KFCurveKey record = KMotionKeyRecord(KFCURVE_INTERPOLATION_CUBIC, KFCURVE_DEFAULT_WEIGHT);
  for (int c = 0; c < 6; ++c) {
    KFbxAnimCurve* curve = curves[c];
    if (!curve) continue;
    // Values beyond the float range are kept at its ends.
    const double value = std::clamp(c < 3 ? tv[c] : rv[c - 3], -double(FLT_MAX), double(FLT_MAX));
    KMotionAddKey(curve, record, time, float(value));
  }
}

void KAsfBone::FinishCurves() {
  for (int group = 0; group < 2; ++group) {
    KFbxAnimCurve** three = curves + 3 * group;
    if (!three[0]) continue;
    // A single key is no motion: the group is deleted and its slots nulled, and the node keeps the
    // rest values. Counting the first curve is enough, as ApplyFrame adds a key to all three at
    // once.
    if (three[0]->GetKeyCount() < 2) {
      for (int c = 0; c < 3; ++c)
        if (three[c]) {
          three[c]->Delete();
          three[c] = nullptr;
        }
      continue;
    }
    KFCurve* raw[3] = {};
    for (int c = 0; c < 3; ++c)
      raw[c] = three[c] ? three[c]->GetKFCurve() : nullptr;
    if (!raw[0] || !raw[1] || !raw[2]) continue;
    // The rotation filter sees the full set of keys, before the reducer can take out constant
    // ones.
    if (group == 1) KMotionFilterRotationCurves(raw, GetRotationOrder(), rotationUnkeyed);
    if (KFCurveGetReduceConstantKeys()) {
      KFCurveFilterConstantKeyReducer reducer;
      reducer.Apply(raw, 3);
    }
  }
}

// Binds the bone to a node for writing. Curve nodes may be null, and WriteBoneLine then uses zero
// translation, zero rotation or a scale of 1.
void KAsfBone::TakeCurveNodes(KFbxNode* fromNode, KFbxAnimLayer* layer) {
  node = fromNode;
  curveNodes[0] = layer ? fromNode->LclTranslation.GetCurveNode(layer, false) : nullptr;
  curveNodes[1] = layer ? fromNode->LclRotation.GetCurveNode(layer, false) : nullptr;
  curveNodes[2] = layer ? fromNode->LclScaling.GetCurveNode(layer, false) : nullptr;
  const KFbxVector4& offset = fromNode->GetPivotVector(0, KFbxPivotSet::eRotationOffset);
  const KFbxVector4& pre = fromNode->GetPivotVector(0, KFbxPivotSet::ePreRotation);
  const KFbxVector4& post = fromNode->GetPivotVector(0, KFbxPivotSet::ePostRotation);
  for (int c = 0; c < 3; ++c) {
    rotationOffset[c] = offset[c];
    preRotationAngles[c] = pre[c];
    postRotationAngles[c] = post[c];
  }
}

// ---- KAsfSkeleton

void KAsfSkeleton::SetName(const char* name) { AsfCopyName(mName, kNameRoom, name ? name : ""); }

namespace {

int AsfCountBones(const KAsfBone* bone) {
  int n = 1;
  for (auto& child : bone->children)
    n += AsfCountBones(child.get());
  return n;
}

void AsfConnect(KFbxProperty& property, KFbxAnimLayer* layer, KFbxAnimCurve** three) {
  // Without a first curve the group was not animated, and curves already on the property stay
  // connected.
  if (!layer || !three[0]) return;
  KFbxAnimCurveNode* curveNode = property.GetCurveNode(layer, true);
  if (!curveNode) return;
  for (int c = 0; c < 3; ++c) {
    if (!three[c]) continue;
    // Takes off the old curves one by one so that the new one replaces them. The break keeps a
    // refused disconnect from looping forever.
    while (KFbxAnimCurve* old = curveNode->GetCurve(c))
      if (!curveNode->DisconnectFromChannel(old, c)) break;
    curveNode->ConnectToChannel(three[c], c);
  }
}

// Sets what new and matched nodes have in common: rest values and curves. Pivots, rotation order
// and limits are given to new nodes alone.
void AsfSetNodeValues(KAsfBone* bone, KFbxNode* node, KFbxAnimLayer* layer) {
  bone->node = node;
  node->LclTranslation.SetValue(bone->T0, eKFbxVector);
  node->LclRotation.SetValue(bone->R0, eKFbxVector);
  AsfConnect(node->LclTranslation, layer, bone->curves);
  AsfConnect(node->LclRotation, layer, bone->curves + 3);
}

KFbxNode* AsfCreateBoneNode(KAsfBone* bone, KFbxScene* scene, KFbxAnimLayer* layer, bool limits, bool t, bool r) {
  KFbxNode* node = KFbxNode::Create(scene, bone->name);
  KFbxSkeleton* attribute = KFbxSkeleton::Create(scene, "");
  if (!node || !attribute) return nullptr;
  attribute->SetSkeletonType(2);
  node->SetNodeAttribute(attribute);
  AsfSetNodeValues(bone, node, layer);
  node->SetRotationActive(true);
  // The order codes of the bones are even numbers from 0 to 10, the node's run from 0 to 5: code 8
  // becomes order 4.
  node->SetRotationOrder(0, bone->GetRotationOrder() / 2);
  KFbxDouble44 X;
  if (bone->parent)
    KFbxMatrixTranspose(X, bone->parent->A);
  else
    KFbxMatrixSetIdentity(X);
  // The root has no parent whose V could give its start, so with t its own V serves as the offset.
  if (!bone->parent && t) std::memcpy(bone->O, bone->V, sizeof bone->O);
  double W[3];
  AsfRowTimes(W, bone->O, X);
  KFbxDouble44 Q;
  // The bone's axes relative to the parent's. With r they become the pre-rotation, and the keys
  // hold the file's angles alone.
  KMotionMultiply3x3(Q, bone->A, X);
  if (t) node->SetRotationOffset(0, KFbxVector4(W[0], W[1], W[2], 1.0));
  if (r) {
    double pre[3];
    KFbxRotationOrder(0).MatrixToEuler(pre, Q);
    node->SetPreRotation(0, KFbxVector4(pre[0], pre[1], pre[2], 0.0));
  }
  // Limits belong to the dofs of the file. Without r the node's rotation also contains the bone's
  // axes, so the angle limits would not fit it.
  if (limits) {
    KFbxNodeLimits& nodeLimits = node->GetLimits();
    const auto apply = [&](KFbxLimits& target, const int dofX, const int dofY, const int dofZ) {
      const int ids[3] = {dofX, dofY, dofZ};
      bool any = false;
      for (int c = 0; c < 3; ++c)
        any = any || bone->minActive[ids[c]] || bone->maxActive[ids[c]];
      // A group without an active bound leaves the node's limits untouched.
      if (!any) return;
      target.SetActive(true);
      target.SetMinActive(bone->minActive[ids[0]], bone->minActive[ids[1]], bone->minActive[ids[2]]);
      target.SetMaxActive(bone->maxActive[ids[0]], bone->maxActive[ids[1]], bone->maxActive[ids[2]]);
      target.SetMin(KFbxVector4(bone->limitMin[ids[0]], bone->limitMin[ids[1]], bone->limitMin[ids[2]], 0.0));
      target.SetMax(KFbxVector4(bone->limitMax[ids[0]], bone->limitMax[ids[1]], bone->limitMax[ids[2]], 0.0));
    };
    if (t) apply(nodeLimits.GetTranslationLimits(), kAsfTx, kAsfTy, kAsfTz);
    if (r) apply(nodeLimits.GetRotationLimits(), kAsfRx, kAsfRy, kAsfRz);
  }
  for (auto& child : bone->children)
    if (KFbxNode* childNode = AsfCreateBoneNode(child.get(), scene, layer, limits, t, r)) node->AddChild(childNode);
  // The last bone of a chain has no child node to show where it ends, so an extra node is put at
  // its end: length 5 along x with unturned axes gives (5, 0, 0).
  if (bone->children.empty() && bone->length > 0.0) {
    KFbxNode* end = KFbxNode::Create(scene, (std::string(bone->name) + "_End").c_str());
    KFbxSkeleton* endAttribute = KFbxSkeleton::Create(scene, "");
    if (end && endAttribute) {
      endAttribute->SetSkeletonType(2);
      end->SetNodeAttribute(endAttribute);
      double e[3];
      AsfRowTimes(e, bone->V, bone->Ainv);
      if (t)
        end->SetRotationOffset(0, KFbxVector4(e[0], e[1], e[2], 1.0));
      else
        end->LclTranslation.SetValue(e, eKFbxVector);
      node->AddChild(end);
    }
  }
  return node;
}

// Looks among the direct children of under for a skeleton node with the bone's name. A miss builds
// the whole branch below the bone as new nodes; a hit goes on one level down.
void AsfMatchChildren(KAsfBone* bone, KFbxNode* under, KFbxScene* scene, KFbxAnimLayer* layer, bool limits, bool t,
                      bool r) {
  KFbxNode* found = nullptr;
  for (int i = 0; i < under->GetChildCount() && !found; ++i) {
    KFbxNode* child = under->GetChild(i);
    if (std::strcmp(child->GetName(), bone->name) == 0 && child->GetNodeAttribute() &&
        child->GetNodeAttribute()->Is(KFbxSkeleton::ClassId()))
      found = child;
  }
  if (!found) {
    if (KFbxNode* created = AsfCreateBoneNode(bone, scene, layer, limits, t, r)) under->AddChild(created);
    return;
  }
  AsfSetNodeValues(bone, found, layer);
  for (auto& child : bone->children)
    AsfMatchChildren(child.get(), found, scene, layer, limits, t, r);
}

}  // namespace

namespace {

// A bone without a node of its name stays unbound, and its children are searched under the same
// node, so a gap in the scene does not cut off the branch.
void AsfTakeChildren(KAsfBone* bone, KFbxNode* current, KFbxAnimLayer* layer) {
  for (auto& child : bone->children) {
    KFbxNode* found = current->FindChild(child->name, true);
    if (found) {
      KFbxMatrixCopy(child->Pm, bone->A);
      KFbxMatrixCopy(child->Pi, bone->Ainv);
      child->TakeCurveNodes(found, layer);
      AsfTakeChildren(child.get(), found, layer);
    } else {
      AsfTakeChildren(child.get(), current, layer);
    }
  }
}

}  // namespace

// The root is bound to start whatever that node is called. Without a root or a start there is
// nothing to bind, and the result is true as well.
bool KAsfSkeleton::TakeRootCurves(KFbxNode* start, KFbxAnimLayer* layer) {
  if (!mRoot || !start) return true;
  mRoot->TakeCurveNodes(start, layer);
  AsfTakeChildren(mRoot.get(), start, layer);
  return true;
}

int KAsfSkeleton::CountBones() const { return mRoot ? AsfCountBones(mRoot.get()) : 0; }

// Connects the curves the bones hold at this moment, so the motion has to be read before the nodes
// are made.
KFbxNode* KAsfSkeleton::CreateNodes(KFbxScene* scene, KFbxAnimLayer* layer, bool limits, bool t, bool r) {
  if (!scene || !mRoot) return nullptr;
  return AsfCreateBoneNode(mRoot.get(), scene, layer, limits, t, r);
}

// Matching starts at the parent of the node found, so that the root itself is compared too. A node
// with the root's name that is no skeleton node is left alone, and a new root is made beside it.
void KAsfSkeleton::UpdateNodes(KFbxScene* scene, KFbxNode* parent, KFbxAnimLayer* layer, bool limits, bool t, bool r) {
  if (!scene || !parent || !mRoot) return;
  KFbxNode* rootNode = parent->FindChild(mRoot->name, true);
  if (rootNode && rootNode->GetParent())
    AsfMatchChildren(mRoot.get(), rootNode->GetParent(), scene, layer, limits, t, r);
  else if (KFbxNode* created = CreateNodes(scene, layer, limits, t, r))
    parent->AddChild(created);
}

// ---- KAsfFile

KAsfFile::KAsfFile(bool messagesEnabled) : KMotionTextFile("ASF", kAsfSeparators, "#", true, messagesEnabled) {}

bool KAsfFile::AtSection() const {
  const char* at = GetCursor();
  return at && *at == ':';
}

// Drops the rest of the current line and stops on the next line that begins with a colon. The
// result is 0 when the file ends first.
int KAsfFile::SkipToSection() {
  while (NextLine())
    if (AtSection()) return 1;
  return 0;
}

// On failure order keeps its value.
bool KAsfFile::ReadOrderKeyword(int& order) {
  static const char* const kNames[6] = {"zyx", "xzy", "yxz", "yzx", "zxy", "xyz"};
  static const int kCodes[6] = {10, 6, 2, 8, 4, 0};
  char token[8];
  if (!ReadToken(token, 7)) return false;
  for (int i = 0; i < 6; ++i)
    if (strcasecmp(token, kNames[i]) == 0) {
      order = kCodes[i];
      return true;
    }
  return false;
}

bool KAsfFile::ReadDofList(KAsfBone* bone) {
  // A second list replaces the first instead of adding to it.
  bone->dofCount = 0;
  char token[8];
  while (*GetCursor() && ReadToken(token, 7)) {
    int code = -1;
    for (int i = 0; i < 6; ++i)
      if (strcasecmp(token, kAsfDofNames[i]) == 0) code = i;
    // An unknown name is left out, so the names after it move up one place in the bone's dofs.
    if (code < 0) {
      ReportWarning("Unknown degree of freedom (%s)\n", token);
      continue;
    }
    if (bone->dofCount >= KAsfBone::kDofRoom) {
      ReportError("Too many degrees of freedom: a bone has at most %d\n", KAsfBone::kDofRoom);
      return false;
    }
    bone->dofs[bone->dofCount++] = code;
  }
  return true;
}

bool KAsfFile::ReadVersion() {
  double v = 0.0;
  if (!*GetCursor()) {
    // The value may stand on the line after the keyword.
    if (!NextLine() || AtSection()) return Fault(":version has no value");
  }
  if (ReadDouble(v, 1.0)) {
    // Compared as a double: a huge or non-finite version has no int value.
    const double hundredths = v * 100.0;
    // 1.1 gives about 110 and passes; 1.2 gives 120 and warns, but reading goes on either way.
    if (!(hundredths >= 110.0 && hundredths < 111.0)) ReportWarning("Bad File format version (%f), trying 1.10\n", v);
  } else {
    ReportWarning("Can't read file format version (%s), trying version 1.10\n", GetCursor());
  }
  // A file that ends right after its version fails, because a section has to follow.
  return SkipToSection() != 0;
}

bool KAsfFile::ReadName() {
  char token[KAsfSkeleton::kNameRoom + 1];
  if (!*GetCursor() || !ReadToken(token, KAsfSkeleton::kNameRoom)) {
    mSkeleton->SetName("Untitled");
    ReportWarning("Can't read skeleton name, using \"%s\"\n", "Untitled");
    return Fault(":name has no value");
  }
  mSkeleton->SetName(token);
  return true;
}

// A unit that cannot be read brings a warning and does not stop the read. The end of the file
// does, as a further section must follow.
bool KAsfFile::ReadUnits() {
  KMotionKeyword units[] = {{"mass", 0}, {"length", 0}, {"angle", 0}, {"", 0}};
  while (NextLine() && !AtSection()) {
    switch (MatchKeyword(units)) {
      case 0:
        if (!ReadDouble(mSkeleton->massUnit, 1.0))
          ReportWarning("Can't read mass unit, using %f\n", mSkeleton->massUnit);
        break;
      case 1:
        if (!ReadDouble(mSkeleton->lengthUnit, 1.0))
          ReportWarning("Can't read length unit, using %f\n", mSkeleton->lengthUnit);
        break;
      case 2: {
        char token[8] = {};
        ReadToken(token, 7);
        if (strcasecmp(token, "deg") == 0)
          mSkeleton->angleFactor = 1.0;
        else if (strcasecmp(token, "rad") == 0)
          mSkeleton->angleFactor = 57.29577951308232;
        else
          ReportWarning("Unknown angle unit, using default (deg)\n");
        break;
      }
      default: ReportWarning("Unknown unit token\n");
    }
  }
  return !AtEnd();
}

// The root is built apart and handed over when its section is complete, so a failure halfway
// leaves the skeleton without it. Unlike a bone's "axis", the root's gives the order alone; its
// angles come from "orientation" and its dofs from "order".
bool KAsfFile::ReadRoot() {
  auto root = std::make_unique<KAsfBone>();
  AsfCopyName(root->name, KAsfBone::kNameRoom, "root");
  KMotionKeyword words[] = {{"axis", 0}, {"order", 0}, {"position", 0}, {"orientation", 0}, {"", 0}};
  while (NextLine() && !AtSection()) {
    switch (MatchKeyword(words)) {
      case 0:
        if (!ReadOrderKeyword(root->axisOrder)) {
          ReportError("Unknown rotation order\n");
          return false;
        }
        break;
      case 1:
        if (!ReadDofList(root.get())) return false;
        break;
      case 2:
        if (!ReadVector(root->V, 1.0)) {
          ReportWarning("Can't read position, using 0.0 0.0 0.0\n");
          // A failed read may have stored some of the numbers, so all three are set back.
          root->V[0] = root->V[1] = root->V[2] = 0.0;
        }
        break;
      case 3:
        if (!ReadVector(root->axis, 1.0)) {
          ReportWarning("Can't read orientation, using 0.0 0.0 0.0\n");
          root->axis[0] = root->axis[1] = root->axis[2] = 0.0;
        }
        break;
      default: ReportWarning("Unknown %s token (%s)\n", ":root", GetCursor());
    }
  }
  if (AtEnd()) return false;
  root->ComputeAxis();
  mSkeleton->SetRoot(std::move(root));
  return true;
}

bool KAsfFile::ReadBoneData() {
  KMotionKeyword words[] = {{"begin", 0}, {"end", 0}, {"", 0}};
  // An empty section at the end of the file is accepted.
  if (!NextLine()) return true;
  while (!AtEnd() && !AtSection()) {
    const int word = MatchKeyword(words);
    if (word == 0) {
      // A bone block ends on the next "begin" (another bone) or "end".
      int end = 0;
      do {
        end = ReadBone();
      } while (end == 2);
      // ReadBone has already reported the error.
      if (end == 0) return false;
    } else if (word != 1) {
      ReportWarning("Begin/End keyword expected\n");
    }
    // Leaves the "end" line of the bone, or a line that was not understood. A stray "end" is
    // passed over silently.
    NextLine();
  }
  return true;
}

// Returns 0 on an error, 1 when the block closed with "end", and 2 when it ran into the next
// "begin". The bone joins the tree after its name, direction and length have been seen; the other
// entries may be missing.
int KAsfFile::ReadBone() {
  if (!mSkeleton->GetRoot()) {
    ReportError("Bone data before the root\n");
    return 0;
  }
  // The case numbers below are positions in this table, with 9 for "begin" and 10 for "end", so a
  // new word must not shift them.
  KMotionKeyword words[] = {{"id", 0},     {"name", 0},     {"direction", 0}, {"length", 0}, {"axis", 0}, {"dof", 0},
                            {"limits", 0}, {"bodymass", 0}, {"cofmass", 0},   {"begin", 0},  {"end", 0},  {"", 0}};
  auto bone = std::make_unique<KAsfBone>();
  bool hasName = false, hasDirection = false, hasLength = false;
  int ending = 1;
  while (true) {
    if (!NextLine()) {
      ReportError("Unexpected end of file\n");
      return 0;
    }
    if (AtSection()) {
      ReportError("Unexpected end of bone data\n");
      return 0;
    }
    const int word = MatchKeyword(words);
    if (word == 9 || word == 10) {
      ending = word == 9 ? 2 : 1;
      break;
    }
    switch (word) {
      // The id is read and dropped: bones are found by name.
      case 0: {
        int id = 0;
        if (!ReadInt(id)) ReportWarning("Can't read bone id value\n");
        break;
      }
      case 1: {
        char token[KAsfSkeleton::kNameRoom + 1];
        if (!*GetCursor() || !ReadToken(token, KAsfSkeleton::kNameRoom)) {
          ReportError("Can't read bone name\n");
          return 0;
        }
        // ReadHierarchy and the AMC reader take "root" for the root bone itself, so no other bone
        // may have that name.
        if (std::strcmp(token, "root") == 0) {
          ReportError("Forbidden bone name\n");
          return 0;
        }
        AsfCopyName(bone->name, KAsfBone::kNameRoom, token);
        hasName = true;
        break;
      }
      case 2: {
        if (!ReadVector(bone->direction, 1.0)) {
          ReportError("Can't read bone direction\n");
          return 0;
        }
        const double n = std::sqrt(bone->direction[0] * bone->direction[0] + bone->direction[1] * bone->direction[1] +
                                   bone->direction[2] * bone->direction[2]);
        // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A zero direction stays zero instead of
        // being divided by 0.
        if (n > 0.0)
          for (double& d : bone->direction)
            d /= n;
        hasDirection = true;
        break;
      }
      case 3:
        if (!ReadDouble(bone->length, 1.0)) {
          ReportError("Can't read bone length\n");
          return 0;
        }
        // Uses the unit read so far, so :units has to come before :bonedata. With a unit of 0.5 a
        // length of 10 becomes 10 * 2.54 / 0.5 = 50.8. A unit of zero or less leaves the length as
        // written.
        if (mSkeleton->lengthUnit > 0.0) bone->length *= 2.54 / mSkeleton->lengthUnit;
        hasLength = true;
        break;
      case 4:
        if (!ReadVector(bone->axis, 1.0)) {
          ReportError("Can't read bone local coordinate system\n");
          return 0;
        }
        if (!ReadOrderKeyword(bone->axisOrder)) {
          ReportError("Unknown rotation order\n");
          return 0;
        }
        break;
      case 5:
        if (!ReadDofList(bone.get())) return 0;
        break;
      case 6:
        // One pair per dof in the order of the dof list, on one line or spread over several. The
        // dof line must therefore come first; with no dofs yet no pair is read.
        for (int i = 0; i < bone->dofCount; ++i) {
          double pair[2];
          if (!*GetCursor() && (!NextLine() || AtSection())) {
            ReportError("Can't read dof limits\n");
            return 0;
          }
          if (!ReadDoublePair(pair, 1.0)) {
            ReportError("Can't read dof limits\n");
            return 0;
          }
          const int code = bone->dofs[i];
          // An infinite bound means no limit: it is stored as inactive with the value 0. A pair of
          // -inf and 45 leaves the lower side open and limits the upper to 45.
          bone->minActive[code] = pair[0] > -HUGE_VAL;
          bone->limitMin[code] = bone->minActive[code] ? pair[0] : 0.0;
          bone->maxActive[code] = pair[1] < HUGE_VAL;
          bone->limitMax[code] = bone->maxActive[code] ? pair[1] : 0.0;
        }
        break;
      case 7: {
        double mass = 0.0;
        if (!ReadDouble(mass, mSkeleton->massUnit)) ReportWarning("Can't read bodymass value\n");
        break;
      }
      case 8: {
        double mass = 0.0;
        if (!ReadDouble(mass, 1.0)) ReportWarning("Can't read cofmass value\n");
        break;
      }
      default: ReportWarning("Unknown bonedata token\n");
    }
  }
  if (!hasName) return ReportError("Bone has no name\n"), 0;
  if (!hasDirection) return ReportError("Bone has no direction\n"), 0;
  if (!hasLength) return ReportError("Bone has no length\n"), 0;
  bone->ComputeAxis();
  // At first the bones hang directly under the root; ReadHierarchy moves them later, and bones it
  // does not mention stay there.
  mSkeleton->GetRoot()->AddChild(std::move(bone));
  return ending;
}

// Each line between begin and end names a parent and then its children. An unknown bone stops the
// read, while a line without a block brings a warning.
bool KAsfFile::ReadHierarchy() {
  KMotionKeyword words[] = {{"begin", 0}, {"end", 0}, {"", 0}};
  bool inside = false;
  KAsfBone* root = mSkeleton->GetRoot();
  while (NextLine() && !AtSection()) {
    const int word = MatchKeyword(words);
    if (word == 0) {
      inside = true;
      continue;
    }
    if (word == 1) {
      inside = false;
      continue;
    }
    if (!inside) {
      ReportWarning("Begin/End keyword expected\n");
      continue;
    }
    char parentName[KAsfBone::kNameRoom + 1];
    if (!*GetCursor() || !ReadToken(parentName, KAsfBone::kNameRoom)) {
      ReportWarning("Can't read parent bone name\n");
      continue;
    }
    // The bones already hang under the root, so its own line has nothing to move.
    if (std::strcmp(parentName, "root") == 0) continue;
    KAsfBone* parent = root ? root->FindByName(parentName) : nullptr;
    if (!parent) {
      ReportError("Unknown parent bone name (%s)\n", parentName);
      return false;
    }
    char childName[KAsfBone::kNameRoom + 1];
    while (*GetCursor() && ReadToken(childName, KAsfBone::kNameRoom)) {
      KAsfBone* child = root->FindByName(childName);
      if (!child || child == root) {
        ReportError("Unknown child bone name (%s)\n", childName);
        return false;
      }
      // A bone that was moved before keeps its first parent, and a bone named as its own child is
      // passed over.
      if (child->parent != root || child == parent) continue;
      // A bone is never moved below its own descendant.
      bool cycle = false;
      int depth = 0;
      // One walk up to the root finds out whether child lies above parent and counts the level of
      // parent, with the root as 1.
      for (KAsfBone* up = parent; up; up = up->parent) {
        cycle = cycle || up == child;
        ++depth;
      }
      if (cycle) continue;
      // A parent on level 255 can take a bone without children, as 255 + 1 = 256; a bone with one
      // level of children would make 257 and is refused.
      if (depth + AsfTreeHeight(child) > kAsfMaxDepth) {
        ReportError("The bone hierarchy nests deeper than %d levels (%s under %s)\n", kAsfMaxDepth, childName,
                    parentName);
        return false;
      }
      // RemoveChild passes ownership straight to AddChild, so the bone and its branch have an
      // owner throughout.
      parent->AddChild(root->RemoveChild(child));
    }
  }
  return true;
}

bool KAsfFile::Read(KAsfSkeleton* skeleton, bool collapseFixedBones, bool t, bool r) {
  if (!skeleton || !IsOpen() || !Rewind()) return false;
  mSkeleton = skeleton;
  // The old tree is dropped first; a failed read does not bring it back.
  skeleton->SetRoot(nullptr);
  KMotionKeyword* sections = AsfSections();
  ResetKeywords(sections);
  bool ok = true;
  // The section readers have to stop on the next section line or at the end of the file, as the
  // loop matches the next keyword right at the cursor.
  while (ok && !AtEnd()) {
    const int word = MatchKeyword(sections);
    switch (word) {
      case kAsfVersion: ok = ReadVersion(); break;
      case kAsfName:
        ok = ReadName();
        // ReadUnits also leads on from the name line, and it picks up unit lines that follow the
        // name without a :units line.
        if (ok && !AtSection()) ok = ReadUnits();
        break;
      case kAsfUnits: ok = ReadUnits(); break;
      case kAsfDocumentation: ok = SkipToSection() != 0; break;
      case kAsfRoot: ok = ReadRoot(); break;
      case kAsfBoneData: ok = ReadBoneData(); break;
      case kAsfHierarchy: ok = ReadHierarchy(); break;
      case kAsfSkin: {
        char token[64];
        for (int i = 0; i < 3 && *GetCursor(); ++i)
          ReadToken(token, 63);
        SkipToSection();
        break;
      }
      default: {
        const char* rest = GetCursor();
        ReportWarning("Ignoring unknown keyword (:%s)\n", rest && *rest == ':' ? rest + 1 : rest);
        SkipToSection();
      }
    }
  }
  if (ok && skeleton->GetRoot()) {
    // Waits for the whole file because ReadHierarchy changes the parents the transforms are built
    // on. Collapsing in turn needs the offsets computed here.
    skeleton->GetRoot()->ComputeBaseTransforms(t, r);
    if (collapseFixedBones) skeleton->GetRoot()->CollapseFixedBones(t, r);
    return true;
  }
  if (ok) Fault("the file holds no :root section");
  // The caller gets a complete tree or none.
  skeleton->SetRoot(nullptr);
  return false;
}

// The root writes no block of its own and takes no id, so ids count the other bones in depth-first
// order.
void KAsfFile::WriteBone(KAsfBone* bone, int& id) {
  if (bone->parent) {
    Print(1, "begin\n");
    Print(2, "%s %d\n", "id", id++);
    Print(2, "%s %s\n", "name", bone->name);
    Print(2, "%s %g %g %g\n", "direction", bone->direction[0], bone->direction[1], bone->direction[2]);
    Print(2, "%s %g\n", "length", bone->length);
    // The order is fixed to xyz, which fits trees from BuildFromScene: SetGeometryFromNode stores
    // the angles in order 0.
    Print(2, "%s %g %g %g %s\n", "axis", bone->axis[0], bone->axis[1], bone->axis[2], "xyz");
    if (bone->dofCount > 0) {
      Print(2, "dof");
      for (int i = 0; i < bone->dofCount; ++i)
        Print(0, " %s", kAsfDofNames[bone->dofs[i]]);
      Print(0, "\n");
      Print(2, "limits");
      for (int i = 0; i < bone->dofCount; ++i) {
        const int code = bone->dofs[i];
        // A side without a limit is written as infinite, which ReadBone turns back into inactive.
        // With postRotation set both sides are written open.
        char low[64] = "-inf", high[64] = "inf";
        if (bone->minActive[code] && !bone->postRotation) std::snprintf(low, sizeof low, "%f", bone->limitMin[code]);
        if (bone->maxActive[code] && !bone->postRotation) std::snprintf(high, sizeof high, "%f", bone->limitMax[code]);
        Print(0, "( %s , %s )\n", low, high);
      }
      Print(0, "\n");
    }
    Print(1, "end\n");
  }
  for (auto& child : bone->children)
    WriteBone(child.get(), id);
}

// One line per bone that has children, the parent first, then the same below each child. Bones
// without children appear just behind their parent.
void KAsfFile::WriteHierarchy(KAsfBone* bone) {
  if (!bone->children.empty()) {
    Print(2, "%s", bone->name);
    for (auto& child : bone->children)
      Print(0, " %s", child->name);
    Print(0, "\n");
  }
  for (auto& child : bone->children)
    WriteHierarchy(child.get());
}

void KAsfFile::Write(KAsfSkeleton* skeleton) {
  if (!skeleton || !skeleton->GetRoot()) return;
  Print(0, "%s 1.10\n", ":version");
  Print(0, "%s %s\n", ":name", skeleton->GetName());
  Print(0, ":units\n");
  Print(1, "%s %g\n", "mass", 1.0);
  // The unit stands ahead of the bone data, since a reader scales the lengths by it.
  Print(1, "%s %g\n", "length", skeleton->lengthUnit);
  Print(1, "%s %s\n", "angle", "deg");
  Print(0, ":documentation\n");
  Print(1, "ASF file generated by Morvent\n");
  Print(0, ":root\n");
  KAsfBone* root = skeleton->GetRoot();
  Print(1, "%s %s\n", "axis", "xyz");
  Print(1, "%s ", "order");
  for (int i = 0; i < root->dofCount; ++i)
    Print(0, " %s", kAsfDofNames[root->dofs[i]]);
  Print(0, "\n");
  // Position and orientation stay zero because WriteBoneLine puts the root's offset and axes into
  // the root's values in the frames.
  Print(1, "%s %g %g %g\n", "position", 0.0, 0.0, 0.0);
  Print(1, "%s %g %g %g\n", "orientation", 0.0, 0.0, 0.0);
  Print(0, ":bonedata\n");
  int id = 1;
  WriteBone(root, id);
  Print(0, ":hierarchy\n");
  Print(1, "begin\n");
  WriteHierarchy(root);
  Print(1, "end\n");
}

// ---- Building from a scene (export)

void KAsfDofsFromRotationOrder(int count, int* dofs, int order) {
  static const int kRotationDofs[6][3] = {{kAsfRx, kAsfRy, kAsfRz}, {kAsfRx, kAsfRz, kAsfRy}, {kAsfRy, kAsfRz, kAsfRx},
                                          {kAsfRy, kAsfRx, kAsfRz}, {kAsfRz, kAsfRx, kAsfRy}, {kAsfRz, kAsfRy, kAsfRx}};
  // Fills the last three slots, behind any translation dofs: with a count of 6 these are slots 3
  // to 5. Order 4 gives rz rx ry, which KAsfRotationOrderFromDofs turns into 8, twice the order.
  // Arguments out of range leave the dofs as they are.
  if (count < 3 || order < 0 || order > 5) return;
  for (int i = 0; i < 3; ++i)
    dofs[count - 3 + i] = kRotationDofs[order][i];
}

namespace {

int AsfNodeRotationOrder(const KFbxNode* node) {
  int order = 0;
  node->GetRotationOrder(0, order);
  // An order outside 0 to 5 counts as 0, so the dof slots are filled in any case.
  return order >= 0 && order <= 5 ? order : 0;
}

// The start of a joint is its rotation offset; the node's translation is not part of it, as
// WriteBoneLine writes that with the frames.
void AsfStartPoint(double out[3], KFbxNode* node) {
  const KFbxVector4& offset = node->GetPivotVector(0, KFbxPivotSet::eRotationOffset);
  for (int c = 0; c < 3; ++c)
    out[c] = offset[c];
}

bool AsfCurveNodeKeyed(const KFbxAnimCurveNode* curveNode) {
  if (!curveNode) return false;
  for (unsigned c = 0; c < curveNode->GetChannelsCount(); ++c)
    for (int i = 0; i < curveNode->GetCurveCount(int(c)); ++i)
      if (KFbxAnimCurve* curve = curveNode->GetCurve(int(c), i); curve && curve->GetKeyCount() > 0) return true;
  return false;
}

// Copies the parent's end and axes but does not link the two bones; AddChild does that. The
// parent's V and A must be set before.
void AsfAttachUnder(KAsfBone* parent, KAsfBone* child) {
  for (int c = 0; c < 3; ++c)
    child->O[c] = parent->V[c];
  KFbxMatrixCopy(child->Pm, parent->A);
  KFbxMatrixCopy(child->Pi, parent->Ainv);
}

void AsfTakeLimits(KAsfBone* bone, const KFbxLimits& limits, int dofX, int dofY, int dofZ) {
  const int ids[3] = {dofX, dofY, dofZ};
  bool minActive[3], maxActive[3];
  limits.GetMinActive(minActive[0], minActive[1], minActive[2]);
  limits.GetMaxActive(maxActive[0], maxActive[1], maxActive[2]);
  const KFbxVector4 low = limits.GetMin(), high = limits.GetMax();
  for (int c = 0; c < 3; ++c) {
    bone->minActive[ids[c]] = minActive[c];
    bone->maxActive[ids[c]] = maxActive[c];
    bone->limitMin[ids[c]] = low[c];
    bone->limitMax[ids[c]] = high[c];
  }
}

}  // namespace

// Needs Pm from AsfAttachUnder, since orientation is relative to the parent. V is the scaled
// offset turned to global axes. Scale 2 and offset (3, 0, 4) with unturned axes give V (6, 0, 8),
// direction (0.6, 0, 0.8) and, with a unit of 1, length 10 / 2.54 = 3.94. A zero offset gives
// length 0, which PruneStatic tests for.
void KAsfBone::SetGeometryFromNode(const double scale[3], const double orientation[3], const double offset[3],
                                   double lengthUnit) {
  KFbxDouble44 Rm;
  KFbxMatrixSetIdentity(Rm);
  KFbxRotationOrder(0).EulerToMatrix(Rm, orientation);
  KMotionMultiply3x3(A, Rm, Pm);
  KFbxMatrixTranspose(Ainv, A);
  KFbxRotationOrder(0).MatrixToEuler(axis, A);
  axisOrder = 0;
  for (int c = 0; c < 3; ++c)
    V[c] = scale[c] * offset[c];
  KMotionRowTimes(V, A);
  const double norm = std::sqrt(V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
  for (int c = 0; c < 3; ++c)
    direction[c] = norm > 0.0 ? V[c] / norm : 0.0;
  length = norm * lengthUnit / 2.54;
}

// A bone has one end, where all its children start, while child nodes may start at different
// points. If they do, this bone gets length zero and one extra bone without dofs leads to each
// child.
void KAsfBone::BuildChildren(KFbxNode* fromNode, KFbxAnimLayer* layer, bool translation, const double scale[3],
                             double lengthUnit) {
  double s[3];
  fromNode->LclScaling.GetValue(s, eKFbxVector);
  for (int c = 0; c < 3; ++c)
    s[c] *= scale[c];
  const int count = fromNode->GetChildCount();
  bool dummy = false;
  double first[3] = {0, 0, 0};
  if (count > 0) AsfStartPoint(first, fromNode->GetChild(0));
  for (int i = 1; i < count && !dummy; ++i) {
    double point[3];
    AsfStartPoint(point, fromNode->GetChild(i));
    for (int c = 0; c < 3; ++c)
      dummy = dummy || std::fabs(point[c] - first[c]) > 1e-6;
  }
  // An only child that starts away from the root needs an extra bone too, because the file gives
  // the root no direction or length.
  if (!parent && count == 1) dummy = std::sqrt(first[0] * first[0] + first[1] * first[1] + first[2] * first[2]) > 0.0;
  if (count > 0) {
    const double zero[3] = {0, 0, 0};
    double pre[3] = {0, 0, 0};
    if (parent) {
      const KFbxVector4& angles = fromNode->GetPivotVector(0, KFbxPivotSet::ePreRotation);
      for (int c = 0; c < 3; ++c)
        pre[c] = angles[c];
    }
    SetGeometryFromNode(s, pre, dummy ? zero : first, lengthUnit);
    // For the root V and axis are overwritten with the node's own offset and pre-rotation.
    // WriteBoneLine puts them into the root's values, while A stays as computed above.
    if (!parent) {
      const KFbxVector4& offset = fromNode->GetPivotVector(0, KFbxPivotSet::eRotationOffset);
      const KFbxVector4& angles = fromNode->GetPivotVector(0, KFbxPivotSet::ePreRotation);
      for (int c = 0; c < 3; ++c) {
        V[c] = offset[c];
        axis[c] = angles[c];
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    KFbxNode* childNode = fromNode->GetChild(i);
    KAsfBone* holder = this;
    if (dummy) {
      auto layerBone = std::make_unique<KAsfBone>();
      // Room for the name and "Dummy".
      AsfCopyName(layerBone->name, kNameRoom - 5, childNode->GetName());
      std::strcat(layerBone->name, "Dummy");
      AsfAttachUnder(this, layerBone.get());
      const double zero[3] = {0, 0, 0};
      double point[3];
      AsfStartPoint(point, childNode);
      // The zero orientation gives the extra bone the axes of this bone; all it adds is the way to
      // the child's start.
      layerBone->SetGeometryFromNode(s, zero, point, lengthUnit);
      holder = AddChild(std::move(layerBone));
    }
    auto bone = std::make_unique<KAsfBone>();
    AsfCopyName(bone->name, kNameRoom, childNode->GetName());
    AsfAttachUnder(holder, bone.get());
    bone->TakeCurveNodes(childNode, layer);
    if (translation) {
      bone->dofs[0] = kAsfTx;
      bone->dofs[1] = kAsfTy;
      bone->dofs[2] = kAsfTz;
      bone->dofCount = 3;
    }
    // Three or six dofs, with the translations in front, as the rotations fill the last three
    // slots.
    bone->dofCount += 3;
    KAsfDofsFromRotationOrder(bone->dofCount, bone->dofs, AsfNodeRotationOrder(childNode));
    const KFbxNodeLimits& limits = childNode->GetLimits();
    if (translation) AsfTakeLimits(bone.get(), limits.GetTranslationLimits(), kAsfTx, kAsfTy, kAsfTz);
    AsfTakeLimits(bone.get(), limits.GetRotationLimits(), kAsfRx, kAsfRy, kAsfRz);
    // The bone is linked before its own children are built, because BuildChildren takes a bone
    // without a parent for the root.
    KAsfBone* added = holder->AddChild(std::move(bone));
    added->BuildChildren(childNode, layer, translation, s, lengthUnit);
  }
}

// Drops end bones of length zero whose translation and rotation have no keys. A level is checked
// before the ones below it, so a bone that loses its last child here stays.
void KAsfBone::PruneStatic() {
  // Runs backwards so that erasing a child does not move those still to be checked.
  for (size_t i = children.size(); i-- > 0;) {
    KAsfBone* child = children[i].get();
    if (child->children.empty() && child->length == 0.0 && !AsfCurveNodeKeyed(child->curveNodes[0]) &&
        !AsfCurveNodeKeyed(child->curveNodes[1]))
      children.erase(children.begin() + long(i));
  }
  for (auto& child : children)
    child->PruneStatic();
}

// Builds the tree that KAsfFile::Write and KAmcFile::WriteFrame work on. The old tree is replaced
// at the very end, but the name and the length unit are set at once.
bool KAsfSkeleton::BuildFromScene(KFbxNode* start, KFbxAnimLayer* layer, bool translation, const double scale[3]) {
  if (!start) return false;
  lengthUnit = 1.0;
  SetName("ASF");
  auto root = std::make_unique<KAsfBone>();
  AsfCopyName(root->name, KAsfBone::kNameRoom, "root");
  root->dofs[0] = kAsfTx;
  root->dofs[1] = kAsfTy;
  root->dofs[2] = kAsfTz;
  // The root has all six dofs whether or not translation is asked for; that flag concerns the
  // bones below it.
  root->dofCount = 6;
  KAsfDofsFromRotationOrder(root->dofCount, root->dofs, AsfNodeRotationOrder(start));
  root->TakeCurveNodes(start, layer);
  root->BuildChildren(start, layer, translation, scale, lengthUnit);
  // Pruning needs the finished tree, since a bone's length is known after its children have been
  // looked at.
  root->PruneStatic();
  mRoot = std::move(root);
  return true;
}
