#pragma once
// KFbxPose: a set of nodes with one matrix each, either a bind pose (the
// node matrices when a skin was bound to its skeleton) or a rest pose (the
// default). The scene keeps poses as sources. A bind pose can be checked for
// completeness and against the skin clusters of the geometries it covers;
// the clusters are reached through KFbxSetPoseClusterHook, which the
// geometry library installs (without it the cluster steps report the missing
// hook and find nothing).

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/objects/KFbxObject.h"

#include <vector>

class KFbxNode;
class KFbxScene;

// One skin cluster of a node's geometry, as the bind-pose check reads it.
struct KFbxPoseCluster {
  KFbxNode* link = nullptr;
  KFbxMat44 transform;      // the geometry's matrix when bound
  KFbxMat44 transformLink;  // the link's matrix when bound
};
// Appends the clusters of every skin of the node's geometry (none without one).
using KFbxPoseClusterHook = void (*)(KFbxNode* node, std::vector<KFbxPoseCluster>& clusters);
void KFbxSetPoseClusterHook(KFbxPoseClusterHook hook);

struct KFbxPoseEntry {
  KFbxMat44 matrix;
  bool local = false;  // relative to the parent
  KFbxNode* node = nullptr;
};

// A node's names as a pose compares them.
struct KFbxPoseNodeName {
  KString initialName;
  KString currentName;
};

// A caller's node list for the verbose check (each node at most once).
using KFbxPoseNodeList = std::vector<KFbxNode*>;

class KFbxPose : public KFbxObject {
public:
  enum EError {
    eError = 0,
    eNotABindPose = 1,
    eNullRoot = 2,
    eMissingAncestors = 3,
    eMissingDeformers = 4,
    eMissingDeformerAncestors = 5,
    eRelativeMatrices = 6
  };
  enum EFindFlag { eFindInitialName = 1, eFindCurrentName = 2 };

  static KFbxClassHandle ClassId();
  static KFbxPose* Create(KFbxKitManager* manager, const char* name);
  static KFbxPose* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  // Frees every entry, then the object's content.
  void Destroy(bool recursive, bool dependents) override;
  // A pose source gives the object's copy and its kind; entries are not copied.
  void Copy(const KFbxObject& other) override;
  // "BindPose" or "RestPose".
  const char* GetTypeName() const override;

  void SetIsBindPose(bool bind) { mKind = bind ? 'b' : 'r'; }
  bool IsBindPose() const { return mKind == 'b'; }
  bool IsRestPose() const { return mKind == 'r'; }

  int GetCount() const { return mEntries.GetCount(); }
  // -1 for a null node or a matrix that disagrees (beyond 1e-6) with this
  // pose, or for a bind pose with any other bind pose of the manager's
  // scenes (unless multipleBindPose); a node already here keeps its entry.
  int Add(KFbxNode* node, const KFbxMat44& matrix, bool local = false, bool multipleBindPose = true);
  void Remove(int index);
  KFbxNode* GetNode(int index) const;
  // The identity for an index outside the list.
  const KFbxMat44& GetMatrix(int index) const;
  bool IsLocalMatrix(int index) const;
  KFbxPoseEntry* GetEntry(int index) const;
  KFbxPoseNodeName GetNodeName(int index) const;
  // First entry of the node; -1 when none.
  int Find(const KFbxNode* node) const;
  // First entry whose node's initial (flag 1) or current (flag 2) name,
  // without its "class::" prefix, equals the record's.
  int Find(const KFbxPoseNodeName& name, int flags) const;

  KFbxError& GetError() { return mError; }
  int GetLastErrorID() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorString() const { return mError.GetLastErrorText(); }

  bool IsValidBindPose(KFbxNode* root, double tolerance = 0.0001);
  bool IsValidBindPoseVerbose(KFbxNode* root, KFbxPoseNodeList& missingAncestors, KFbxPoseNodeList& missingDeformers,
                              KFbxPoseNodeList& missingDeformerAncestors, KFbxPoseNodeList& wrongMatrices,
                              double tolerance = 0.0001);
  // With a notification, the detail texts of the check: entry 0 the pose's
  // name (not a bind pose), 1 empty (no root), then every missing ancestor
  // (2), deformer (3) and deformer ancestor (4) as "node (pose)".
  using Details = std::vector<std::pair<int, KString>>;
  bool IsValidBindPose(KFbxNode* root, Details* details, double tolerance = 0.0001);

  // Poses holding the node: appended with the index of its first entry.
  static bool FindPosesWithNode(const KFbxScene* scene, const KFbxNode* node, std::vector<KFbxPose*>& poses,
                                std::vector<int>& indices);
  static bool FindBindPosesWithNode(const KFbxScene* scene, const KFbxNode* node, std::vector<KFbxPose*>& poses,
                                    std::vector<int>& indices);
  static bool FindRestPosesWithNode(const KFbxScene* scene, const KFbxNode* node, std::vector<KFbxPose*>& poses,
                                    std::vector<int>& indices);
  // The same over every scene of the manager's documents.
  static bool FindPosesWithNode(const KFbxKitManager* manager, const KFbxNode* node, std::vector<KFbxPose*>& poses,
                                std::vector<int>& indices);
  static bool FindBindPosesWithNode(const KFbxKitManager* manager, const KFbxNode* node, std::vector<KFbxPose*>& poses,
                                    std::vector<int>& indices);
  static bool FindRestPosesWithNode(const KFbxKitManager* manager, const KFbxNode* node, std::vector<KFbxPose*>& poses,
                                    std::vector<int>& indices);
  // Removes the node from every pose of every document of its manager
  // (installed as the node's pose removal hook).
  static void RemoveNodeEverywhere(KFbxNode* node);

  KFbxPose(KFbxKitManager* manager, const char* name);
  ~KFbxPose() override;

private:
  // The index (or -1) of the node's first entry; true when absent or equal.
  bool CheckNodeMatrix(const KFbxNode* node, const KFbxMat44& matrix, int& index) const;
  bool Check(KFbxNode* root, KFbxPoseNodeList* lists[4], double tolerance);
  void FreeEntries();

  KFbxError mError;
  char mKind = 'r';
  KPtrArray<KFbxPoseEntry*> mEntries;
};
