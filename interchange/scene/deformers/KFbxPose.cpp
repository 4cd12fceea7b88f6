/*
 * Keeps a pose's list of node and matrix entries, searches poses by node or name, and checks a
 * bind pose for completeness. The pose owns its entries but not the nodes they point to, so
 * RemoveNodeEverywhere has to drop a node's entries across the manager's scenes. Searches and
 * conflict tests reach other poses by walking the manager's documents and each scene's pose list.
 * The check first walks the ancestors of the stored nodes, then the skin clusters supplied by the
 * installed hook, and leaves its last failure in the error holder.
 */
#include "interchange/scene/deformers/KFbxPose.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace {

// The position of each text is its EError code, so SetLastError(eNullRoot), code 2, selects the
// third text. Keep the order in step with the enum.
const char* const kPoseErrors[] = {"Error",
                                   "This object is not a BindPose.",
                                   "The pRoot pointer is NULL.",
                                   "Not all the parents are stored in this BindPose.",
                                   "Not all the deformers are stored in this BindPose.",
                                   "Not all the deformers parents are stored in this BindPose.",
                                   "The relative matrices do not match."};

// Process-wide by design: the libraries above this one install their
// implementations here once, when they are linked (before main), and every
// scene of the process reaches them through this seam.
KFbxPoseClusterHook gPoseClusterHook = nullptr;

// The name after its first "::" (the whole name without one).
const char* PoseNameWithoutPrefix(const char* name) {
  // Only the first separator counts: "a::b::c" gives "b::c". The result points into the caller's
  // string and lives no longer than it.
  if (!name) return "";
  const char* separator = std::strstr(name, "::");
  return separator ? separator + 2 : name;
}

// A null list means the caller is not collecting. The search before the append keeps a node from
// being listed twice.
void PoseListAdd(KFbxPoseNodeList* list, KFbxNode* node) {
  if (list && std::find(list->begin(), list->end(), node) == list->end()) list->push_back(node);
}

KFbxAffineMat44 PoseAffine(const KFbxMat44& m) { return KFbxAffineMat44(m); }

// a first, then the inverse of b (rows of b orthogonal).
KFbxAffineMat44 PoseRelative(const KFbxMat44& a, const KFbxMat44& b) {
  // With pure translations, a at x = 5 and b at x = 2 give a product at x = 3, which is a seen
  // from b.
  KFbxAffineMat44 inverse, product;
  KFbxAffineMat44::InverseOrthogonal(inverse, PoseAffine(b));
  KFbxAffineMat44::Multiply(product, inverse, PoseAffine(a));
  return product;
}

// Compares the first three columns of all four rows and ignores the last column. The tolerance is
// absolute per element, and a difference exactly equal to it still passes.
bool PoseMatricesAgree(const KFbxAffineMat44& p, const KFbxAffineMat44& r, double tolerance) {
  for (int row = 0; row < 4; ++row)
    for (int c = 0; c < 3; ++c)
      if (std::fabs(p.Get(row, c) - r.Get(row, c)) > tolerance) return false;
  return true;
}

// Every scene of the manager's documents, in registration order.
template <typename Visit> void PoseForEachScene(const KFbxKitManager* manager, Visit visit) {
  if (!manager) return;
  for (int d = 0; d < KFbxKitManager::GetDocumentCount(manager); ++d) {
    KFbxDocument* document = KFbxKitManager::GetDocument(manager, d);
    if (document && document->Is(KFbxScene::ClassId())) visit(static_cast<KFbxScene*>(document));
  }
}

// Appends to poses and indices in step, so the same position in both describes one hit. Neither
// vector is cleared, which lets the manager search gather several scenes into one result. A pose
// contributes at most one hit, the node's first entry.
template <typename Accept> bool PoseSearchScene(const KFbxScene* scene, const KFbxNode* node,
                                                std::vector<KFbxPose*>& poses, std::vector<int>& indices,
                                                Accept accept) {
  if (!scene || !node) return false;
  bool found = false;
  for (int i = 0; i < scene->GetPoseCount(); ++i) {
    KFbxObject* object = scene->GetPose(i);
    if (!object || !object->Is(KFbxPose::ClassId())) continue;
    auto* pose = static_cast<KFbxPose*>(object);
    if (!accept(pose)) continue;
    const int index = pose->Find(node);
    if (index < 0) continue;
    poses.push_back(pose);
    indices.push_back(index);
    found = true;
  }
  return found;
}

template <typename Accept> bool PoseSearchManager(const KFbxKitManager* manager, const KFbxNode* node,
                                                  std::vector<KFbxPose*>& poses, std::vector<int>& indices,
                                                  Accept accept) {
  if (!manager || !node) return false;
  bool found = false;
  // A hit does not end the walk, because later scenes may hold further poses with the node.
  PoseForEachScene(manager, [&](KFbxScene* scene) {
    if (PoseSearchScene(scene, node, poses, indices, accept)) found = true;
  });
  return found;
}

bool AnyPose(const KFbxPose*) { return true; }
bool BindPoseOnly(const KFbxPose* pose) { return pose->IsBindPose(); }
bool RestPoseOnly(const KFbxPose* pose) { return pose->IsRestPose(); }

}  // namespace

void KFbxSetPoseClusterHook(KFbxPoseClusterHook hook) { gPoseClusterHook = hook; }

KFbxClassHandle KFbxPose::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxPose); }

KFbxPose* KFbxPose::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxPose>(ClassId(), manager, name);
}

KFbxPose* KFbxPose::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxPose>(ClassId(), container, name);
}

KFbxPose::KFbxPose(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {
  mError.Reset(kPoseErrors, int(std::size(kPoseErrors)));
}

KFbxPose::~KFbxPose() { FreeEntries(); }

// Leaves the list empty after deleting, so the destructor can run after Destroy without deleting
// an entry twice.
void KFbxPose::FreeEntries() {
  for (int i = 0; i < mEntries.GetCount(); ++i)
    KFbxDelete(mEntries.GetAt(i));
  mEntries.Clear();
}

void KFbxPose::Destroy(bool recursive, bool dependents) {
  FreeEntries();
  KFbxObject::Destroy(recursive, dependents);
}

void KFbxPose::Copy(const KFbxObject& other) {
  if (&other == this || !other.Is(ClassId())) return;
  KFbxObject::Copy(other);
  // Any kind other than 'b' is stored as 'r', so the copy holds one of the two known values.
  mKind = static_cast<const KFbxPose&>(other).mKind == 'b' ? 'b' : 'r';
}

const char* KFbxPose::GetTypeName() const { return mKind != 'r' ? "BindPose" : "RestPose"; }

// Only the node's first entry decides. True covers both an absent node and an equal matrix, and
// callers tell them apart by index, which is -1 when the node is absent.
bool KFbxPose::CheckNodeMatrix(const KFbxNode* node, const KFbxMat44& matrix, int& index) const {
  index = -1;
  for (int i = 0; i < mEntries.GetCount(); ++i) {
    const KFbxPoseEntry* entry = mEntries.GetAt(i);
    if (entry && entry->node == node) {
      index = i;
      return entry->matrix == matrix;
    }
  }
  return true;
}

int KFbxPose::Add(KFbxNode* node, const KFbxMat44& matrix, bool local, bool multipleBindPose) {
  if (!node) return -1;
  int index = -1;
  if (multipleBindPose) {
    // Only the index matters on this path: a node already stored keeps its matrix and its index is
    // returned, whatever matrix was passed.
    CheckNodeMatrix(node, matrix, index);
  } else {
    // Only a bind pose is compared with other poses; a rest pose goes straight to the check of its
    // own entries.
    if (IsBindPose()) {
      bool conflict = false;
      PoseForEachScene(GetManager(), [&](KFbxScene* scene) {
        // The conflict flag ends this loop and also keeps the loops of later scenes from starting,
        // since the scene walk itself cannot be stopped. This pose is skipped here because its own
        // entries are checked afterwards.
        for (int i = 0; !conflict && i < scene->GetPoseCount(); ++i) {
          KFbxObject* object = scene->GetPose(i);
          if (object == this || !object || !object->Is(ClassId())) continue;
          const auto* other = static_cast<const KFbxPose*>(object);
          int ignored = -1;
          if (other->IsBindPose() && !other->CheckNodeMatrix(node, matrix, ignored)) conflict = true;
        }
      });
      if (conflict) return -1;
    }
    if (!CheckNodeMatrix(node, matrix, index)) return -1;
  }
  // Returning the existing index keeps Add from creating a second entry for the same node.
  if (index >= 0) return index;
  KFbxPoseEntry* entry = KFbxNew<KFbxPoseEntry>();
  if (!entry) return -1;
  entry->matrix = matrix;
  entry->local = local;
  entry->node = node;
  const int added = mEntries.Add(entry);
  // A negative index means the list did not take the entry, so it is still ours to delete.
  if (added < 0) KFbxDelete(entry);
  return added;
}

void KFbxPose::Remove(int index) {
  if (index < 0 || index >= mEntries.GetCount()) return;
  // The pointer is fetched before RemoveAt, after which the index no longer leads to this entry.
  KFbxPoseEntry* entry = mEntries.GetAt(index);
  mEntries.RemoveAt(index);
  KFbxDelete(entry);
}

KFbxPoseEntry* KFbxPose::GetEntry(int index) const {
  return index >= 0 && index < mEntries.GetCount() ? mEntries.GetAt(index) : nullptr;
}

KFbxNode* KFbxPose::GetNode(int index) const {
  const KFbxPoseEntry* entry = GetEntry(index);
  return entry ? entry->node : nullptr;
}

const KFbxMat44& KFbxPose::GetMatrix(int index) const {
  // Static, so the reference returned for a bad index stays valid. A reference to a real entry's
  // matrix lasts only until that entry is removed.
  static const KFbxMat44 kIdentity;
  const KFbxPoseEntry* entry = GetEntry(index);
  return entry ? entry->matrix : kIdentity;
}

bool KFbxPose::IsLocalMatrix(int index) const {
  const KFbxPoseEntry* entry = GetEntry(index);
  return entry && entry->local;
}

KFbxPoseNodeName KFbxPose::GetNodeName(int index) const {
  KFbxPoseNodeName name;
  if (const KFbxNode* node = GetNode(index)) {
    name.initialName = node->GetInitialName();
    name.currentName = node->GetName();
  }
  return name;
}

int KFbxPose::Find(const KFbxNode* node) const {
  // The null test sits in the loop condition, so a null node gives -1 even if an entry holds a
  // null node.
  for (int i = 0; node && i < mEntries.GetCount(); ++i)
    if (mEntries.GetAt(i) && mEntries.GetAt(i)->node == node) return i;
  return -1;
}

int KFbxPose::Find(const KFbxPoseNodeName& name, int flags) const {
  const char* initial = PoseNameWithoutPrefix(name.initialName.Text());
  const char* current = PoseNameWithoutPrefix(name.currentName.Text());
  // Entry order outranks the kind of name: with both flags set, entry 0 matching by current name
  // wins over entry 1 matching by initial name. With neither flag set nothing matches.
  for (int i = 0; i < mEntries.GetCount(); ++i) {
    const KFbxNode* node = GetNode(i);
    if (!node) continue;
    if ((flags & eFindInitialName) && std::strcmp(PoseNameWithoutPrefix(node->GetInitialName()), initial) == 0)
      return i;
    if ((flags & eFindCurrentName) && std::strcmp(PoseNameWithoutPrefix(node->GetName()), current) == 0) return i;
  }
  return -1;
}

// Works in two modes. Without lists it returns at the first failure. With lists it carries on and
// fills them: 0 missing ancestors, 1 missing links, 2 missing link ancestors, 3 nodes whose
// matrices disagree. The error holder then keeps only the last failure.
bool KFbxPose::Check(KFbxNode* root, KFbxPoseNodeList* lists[4], double tolerance) {
  if (!IsBindPose()) {
    mError.SetLastError(eNotABindPose);
    return false;
  }
  if (!root) {
    mError.SetLastError(eNullRoot);
    return false;
  }
  const bool collecting = lists != nullptr;
  // Ancestor walks end at the root node of the scene that lists this pose, or at the root's parent
  // when there is no manager. If no scene lists the pose, stop stays null and a walk ends at the
  // given root or at the top of the hierarchy.
  KFbxNode* stop = nullptr;
  if (KFbxKitManager* manager = GetManager()) {
    PoseForEachScene(manager, [&](KFbxScene* scene) {
      if (stop) return;
      for (int i = 0; i < scene->GetPoseCount(); ++i)
        if (scene->GetPose(i) == this) stop = scene->GetRootNode();
    });
  } else {
    stop = root->GetParent();
  }
  // Shared by both passes, so an ancestor already reported in the first is not reported again as a
  // link's ancestor.
  std::unordered_set<const KFbxNode*> visited;
  bool failed = false;
  // Ancestors below the root and the stop node that are not visited yet:
  // those in the pose are only marked, the others fail with the code.
  auto walkAncestors = [&](KFbxNode* node, int code, KFbxPoseNodeList* list, bool exemptRootChildren) {
    // A visited node is passed over but the climb continues above it. For root > A > B > C with A
    // and C in the pose, the walk from C reports B, passes A and ends at the root.
    for (KFbxNode* at = node->GetParent(); at && at != root && at != stop; at = at->GetParent()) {
      if (!visited.insert(at).second) continue;
      if (Find(at) >= 0) continue;
      // An ancestor just under a root without geometry or skeleton is exempt.
      if (exemptRootChildren && at->GetParent() == root && !root->GetGeometry() && !root->GetSkeleton()) continue;
      mError.SetLastError(code);
      failed = true;
      if (!collecting) return false;
      PoseListAdd(list, at);
    }
    // While collecting, true is returned even after missing ancestors were found; the outcome is
    // carried by failed.
    return true;
  };
  // All pose nodes are marked before the first walk, so none of them can be taken for a missing
  // ancestor.
  for (int i = 0; i < mEntries.GetCount(); ++i)
    if (KFbxNode* node = GetNode(i)) visited.insert(node);
  for (int i = 0; i < mEntries.GetCount(); ++i)
    if (KFbxNode* node = GetNode(i))
      if (!walkAncestors(node, eMissingAncestors, collecting ? lists[0] : nullptr, true)) return false;

  std::vector<KFbxPoseCluster> clusters;
  for (int i = 0; i < mEntries.GetCount(); ++i) {
    KFbxNode* node = GetNode(i);
    if (!node) continue;
    // Without the hook the cluster pass ends after one report, and the result rests on the
    // ancestor pass alone.
    if (!gPoseClusterHook) {
      KFbxReportMissingHook("the bind pose's skin clusters (KFbxSetPoseClusterHook)", "the geometry library");
      break;
    }
    // The hook appends, so clusters of the previous node must be cleared first.
    clusters.clear();
    gPoseClusterHook(node, clusters);
    for (const KFbxPoseCluster& cluster : clusters) {
      KFbxNode* link = cluster.link;
      if (!link) continue;
      const int linkIndex = Find(link);
      // When collecting, a missing link still has its ancestors walked, but the matrix comparison
      // is skipped because the pose has no matrix for it.
      if (linkIndex < 0) {
        mError.SetLastError(eMissingDeformers);
        failed = true;
        if (!collecting) return false;
        PoseListAdd(lists[1], link);
      }
      // Marked so that a later walk from a link below this one does not list it as a missing
      // ancestor too.
      visited.insert(link);
      if (!walkAncestors(link, eMissingDeformerAncestors, collecting ? lists[2] : nullptr, false)) return false;
      if (linkIndex >= 0) {
        // Compares the geometry relative to its link, not absolute positions. A pose with x = 5
        // and x = 2 agrees with a cluster bound at x = 15 and x = 12, as both differ by 3.
        const KFbxAffineMat44 p = PoseRelative(GetMatrix(i), GetMatrix(linkIndex));
        const KFbxAffineMat44 r = PoseRelative(cluster.transform, cluster.transformLink);
        if (!PoseMatricesAgree(p, r, tolerance)) {
          mError.SetLastError(eRelativeMatrices);
          failed = true;
          if (!collecting) return false;
          PoseListAdd(lists[3], node);
        }
      }
    }
  }
  return !failed;
}

bool KFbxPose::IsValidBindPose(KFbxNode* root, double tolerance) { return Check(root, nullptr, tolerance); }

bool KFbxPose::IsValidBindPoseVerbose(KFbxNode* root, KFbxPoseNodeList& missingAncestors,
                                      KFbxPoseNodeList& missingDeformers, KFbxPoseNodeList& missingDeformerAncestors,
                                      KFbxPoseNodeList& wrongMatrices, double tolerance) {
  // The order must match the list positions that Check writes to.
  KFbxPoseNodeList* lists[4] = {&missingAncestors, &missingDeformers, &missingDeformerAncestors, &wrongMatrices};
  return Check(root, lists, tolerance);
}

bool KFbxPose::IsValidBindPose(KFbxNode* root, Details* details, double tolerance) {
  if (!details) return Check(root, nullptr, tolerance);
  KFbxPoseNodeList ancestors, deformers, deformerAncestors, wrong;
  const bool valid = IsValidBindPoseVerbose(root, ancestors, deformers, deformerAncestors, wrong, tolerance);
  if (!valid) {
    // Read only after a failed check, since the holder may otherwise show an older error. Both
    // cases return before any list is filled.
    if (GetLastErrorID() == eNotABindPose)
      details->emplace_back(0, KString(GetName()));
    else if (GetLastErrorID() == eNullRoot)
      details->emplace_back(1, KString(""));
  }
  const KFbxPoseNodeList* lists[3] = {&ancestors, &deformers, &deformerAncestors};
  // List position plus 2 gives the detail number: a missing ancestor "Arm" of pose "Bind" becomes
  // 2 with "Arm (Bind)". Nodes with wrong matrices add no text and show only in the result.
  for (int l = 0; l < 3; ++l)
    for (KFbxNode* node : *lists[l]) {
      KString text(node->GetName());
      text += " (";
      text += GetName();
      text += ")";
      details->emplace_back(2 + l, text);
    }
  return valid;
}

bool KFbxPose::FindPosesWithNode(const KFbxScene* scene, const KFbxNode* node, std::vector<KFbxPose*>& poses,
                                 std::vector<int>& indices) {
  return PoseSearchScene(scene, node, poses, indices, &AnyPose);
}

bool KFbxPose::FindBindPosesWithNode(const KFbxScene* scene, const KFbxNode* node, std::vector<KFbxPose*>& poses,
                                     std::vector<int>& indices) {
  return PoseSearchScene(scene, node, poses, indices, &BindPoseOnly);
}

bool KFbxPose::FindRestPosesWithNode(const KFbxScene* scene, const KFbxNode* node, std::vector<KFbxPose*>& poses,
                                     std::vector<int>& indices) {
  return PoseSearchScene(scene, node, poses, indices, &RestPoseOnly);
}

bool KFbxPose::FindPosesWithNode(const KFbxKitManager* manager, const KFbxNode* node, std::vector<KFbxPose*>& poses,
                                 std::vector<int>& indices) {
  return PoseSearchManager(manager, node, poses, indices, &AnyPose);
}

bool KFbxPose::FindBindPosesWithNode(const KFbxKitManager* manager, const KFbxNode* node, std::vector<KFbxPose*>& poses,
                                     std::vector<int>& indices) {
  return PoseSearchManager(manager, node, poses, indices, &BindPoseOnly);
}

bool KFbxPose::FindRestPosesWithNode(const KFbxKitManager* manager, const KFbxNode* node, std::vector<KFbxPose*>& poses,
                                     std::vector<int>& indices) {
  return PoseSearchManager(manager, node, poses, indices, &RestPoseOnly);
}

// Entries hold plain node pointers, so a node that goes away must leave every pose first. The
// index is looked up again after each removal, because removing changes the list, and the loop
// ends once Find gives -1. The entries are deleted, the node is not.
void KFbxPose::RemoveNodeEverywhere(KFbxNode* node) {
  if (!node) return;
  PoseForEachScene(node->GetManager(), [&](KFbxScene* scene) {
    for (int i = 0; i < scene->GetPoseCount(); ++i) {
      KFbxObject* object = scene->GetPose(i);
      if (!object || !object->Is(ClassId())) continue;
      auto* pose = static_cast<KFbxPose*>(object);
      for (int index = pose->Find(node); index >= 0; index = pose->Find(node))
        pose->Remove(index);
    }
  });
}
