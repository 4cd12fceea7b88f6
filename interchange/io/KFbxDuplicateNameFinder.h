#pragma once
// KFbxNodeCollector walks a node tree depth first (parent before children)
// and keeps the nodes its Accept check takes. KFbxDuplicateNameFinder is the
// collector that takes the nodes whose name, or the name of one of whose
// materials or textures, repeats a name already seen in the walk or present
// in a reference scene. Names compare exactly (case counts).

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"

class KFbxNode;
class KFbxObject;
class KFbxScene;

class KFbxNodeCollector {
public:
  KFbxNodeCollector() = default;
  KFbxNodeCollector(const KFbxNodeCollector&) = delete;
  KFbxNodeCollector& operator=(const KFbxNodeCollector&) = delete;
  virtual ~KFbxNodeCollector();
  virtual void Clear() = 0;
  // Appends the node when Accept takes it, then walks its children in order.
  virtual void Walk(KFbxNode* node);
  virtual bool Accept(KFbxNode* node) = 0;

  // Stores the root and walks from it; the accepted nodes.
  const KPtrArray<KFbxNode*>& Start(KFbxNode* root);
  const KPtrArray<KFbxNode*>& GetAccepted() const { return mAccepted; }
  KFbxNode* GetRoot() const { return mRoot; }

protected:
  KFbxNode* mRoot = nullptr;
  KPtrArray<KFbxNode*> mAccepted;
};

class KFbxDuplicateNameFinder : public KFbxNodeCollector {
public:
  enum ECheck { eNodes, eMaterials, eTextures, eVideos, eGenericNodes, eCheckCount };
  enum EList { eNodeList, eMaterialList, eTextureList, eVideoList, eGenericNodeList, eListCount };

  // Objects of the reference scene (not owned; may be null) count as seen.
  explicit KFbxDuplicateNameFinder(KFbxScene* referenceScene = nullptr);
  ~KFbxDuplicateNameFinder() override;

  // Node and generic-node checks on, the others off.
  bool GetCheck(int check) const;
  void SetCheck(int check, bool on);

  // Node check, and for a node with a geometry the material, texture and
  // video checks; true when the node, material or texture check reports.
  bool Accept(KFbxNode* node) override;
  // Empties the ten lists and the accepted nodes.
  void Clear() override;

  bool CheckNode(KFbxNode* node);
  bool CheckMaterials(KFbxObject* geometry, KFbxNode* node);
  bool CheckTextures(KFbxObject* geometry);
  bool CheckVideos(KFbxObject* geometry);
  // False for a null name or with the check off; no walk calls it.
  bool CheckGenericNode(const char* name);

  const KPtrArray<KFbxObject*>& GetSeen(int list) const { return mSeen[list]; }
  const KPtrArray<KFbxObject*>& GetDuplicates(int list) const { return mDuplicates[list]; }
  const KPtrArray<KFbxObject*>& GetSeenNodes() const { return mSeen[eNodeList]; }
  const KPtrArray<KFbxObject*>& GetDuplicateNodes() const { return mDuplicates[eNodeList]; }
  const KPtrArray<KFbxObject*>& GetSeenMaterials() const { return mSeen[eMaterialList]; }
  const KPtrArray<KFbxObject*>& GetDuplicateMaterials() const { return mDuplicates[eMaterialList]; }
  const KPtrArray<KFbxObject*>& GetSeenTextures() const { return mSeen[eTextureList]; }
  const KPtrArray<KFbxObject*>& GetDuplicateTextures() const { return mDuplicates[eTextureList]; }
  const KPtrArray<KFbxObject*>& GetSeenVideos() const { return mSeen[eVideoList]; }
  const KPtrArray<KFbxObject*>& GetDuplicateVideos() const { return mDuplicates[eVideoList]; }

private:
  // The rule shared by materials, textures and videos: with the check on, a
  // duplicate when the reference scene or the seen list has the name (and
  // appended once to seen); with it off, only appended to seen.
  bool CheckOne(KFbxObject* object, int list, bool inReference);

  bool mChecks[eCheckCount] = {true, false, false, false, true};
  KPtrArray<KFbxObject*> mSeen[eListCount];
  KPtrArray<KFbxObject*> mDuplicates[eListCount];
  KFbxScene* mReference;
};

// The reader base's report: the finder with only its node check on, from
// the scene's root node; "\n    " and the name of every reported node whose
// name no earlier reported node has. True when none was reported.
bool KFbxListDuplicateNodeNames(KFbxObject* document, KString& out);
