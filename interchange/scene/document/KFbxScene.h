#pragma once
// KFbxScene: the document holding one kit scene: a tree of nodes under the
// root node "RootNode", one global settings object, the scene's time settings
// and every object those nodes use. Membership is the connection of an object
// as a source of the scene's root property; the content lists are that
// connection list filtered by class (adding connects, removing disconnects).

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"
#include "interchange/base/strings/KStringDictionary.h"

class KFbxAnimEvaluator;
class KFbxCharacter;
class KFbxCharacterPose;
class KFbxControlSetPlug;
class KFbxGlobalSettings;
class KFbxNode;
class KFbxSceneCameraSettings;
class KFbxSceneLightSettings;
class KFbxSceneTimeSettings;
class KFbxTimeWarpSet;

class KFbxScene;
// The layer conversions of KFbxScene, installed by a library that knows the
// geometry layers.
struct KFbxSceneLayerConversions {
  void (*connectMaterialsToNodes)(KFbxScene* scene);
  void (*connectTexturesToNodes)(KFbxScene* scene);
};
void KFbxSetSceneLayerConversions(const KFbxSceneLayerConversions& conversions);

class KFbxScene : public KFbxDocument {
public:
  static KFbxClassHandle ClassId();
  // Null when the manager cannot create the scene.
  static KFbxScene* Create(KFbxKitManager* manager, const char* name);
  // Null for a null container; the scene becomes a source of the container.
  static KFbxScene* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // Frees the settings records and releases the time-warp sets; with recursive set, destroys every member
  // (first member first) before the document's destruction.
  void Destroy(bool recursive, bool dependents) override;
  // Destroys the scene and every object that belongs to it alone, without
  // the per-object disconnection work of Delete: the objects reachable from
  // the scene only through its own members are collected (each after all of
  // its destinations), their connections to objects left alive are cut, and
  // they are freed. Objects that something outside the scene still uses stay.
  // The scene is gone afterwards.
  void DestroyWithContents();

  // The light, camera and time settings and the global settings of another
  // scene, and its time-warp sets, shared (this scene's own are released
  // first); nothing for itself or another class. Names, properties and
  // members are not copied.
  void Copy(const KFbxObject& other) override;
  // Destroys every member except the root node, which stays with no
  // children, and resets the settings (the producer cameras stay); a new
  // global settings object joins the scene. Answers whether that object
  // (without one, the root node) was connected.
  bool Clear() override;
  bool Construct(const KFbxObject* from) override { return ConstructContent(from); }
  // The document's construction, the root node, the settings records and
  // the global settings; a source scene's settings are copied.
  virtual bool ConstructContent(const KFbxObject* source);

  // Never null after construction.
  KFbxNode* GetRootNode() const { return mRootNode; }
  // The first member of class KFbxGlobalSettings; one exists after
  // construction and after Clear.
  KFbxGlobalSettings* GetGlobalSettings() const;
  KFbxSceneLightSettings* GetLightSettings() const { return mLightSettings; }
  KFbxSceneCameraSettings* GetCameraSettings() const { return mCameraSettings; }
  KFbxSceneTimeSettings* GetTimeSettings() const { return mTimeSettings; }

  // The evaluator: the one given to SetEvaluator, else the scene's first
  // KFbxAnimEvaluator source, else a new KFbxAnimEvalClassic
  // "VozIdeDefaultEvaluator" made in the scene; cached until Clear.
  // SetEvaluator ignores null and does not connect the evaluator.
  KFbxAnimEvaluator* GetEvaluator();
  void SetEvaluator(KFbxAnimEvaluator* evaluator) {
    if (evaluator) mEvaluator = evaluator;
  }
  // The cached evaluator without making one (null when none yet).
  KFbxAnimEvaluator* GetCachedEvaluator() const { return mEvaluator; }
  // Called by an evaluator that is destroyed.
  void ForgetEvaluator(const KFbxAnimEvaluator* evaluator) {
    if (mEvaluator == evaluator) mEvaluator = nullptr;
  }

  // Time-warp sets by take name. Create enters a new set (null when memory
  // runs out); Get answers null for an unknown take.
  KFbxTimeWarpSet* CreateTimeWarpSet(const char* takeName);
  KFbxTimeWarpSet* GetTimeWarpSet(const char* takeName);

  // Nodes (members of class KFbxNode), root node included.
  int GetNodeCount() const;
  KFbxNode* GetNode(int index) const;
  // First node whose name equals the text; null when none.
  KFbxNode* FindNode(const KString& name) const;
  bool AddNode(KFbxNode* node);
  bool RemoveNode(KFbxNode* node);
  // Empties the array, then the nodes in list order.
  void FillNodeArray(KPtrArray<KFbxNode*>& nodes) const;

  // The other content lists, by the class of their members.
  int GetMaterialCount() const { return CountOf(MaterialClass()); }
  KFbxObject* GetMaterial(int index) const { return MemberOf(MaterialClass(), index); }
  KFbxObject* FindMaterial(const char* name) const { return FindOf(MaterialClass(), name); }
  bool AddMaterial(KFbxObject* material) { return AddMemberOf(material); }
  bool RemoveMaterial(KFbxObject* material) { return RemoveMemberOf(material); }
  void FillMaterialArray(KPtrArray<KFbxObject*>& materials) const { FillOf(MaterialClass(), materials); }
  int GetTextureCount() const { return CountOf(TextureClass()); }
  KFbxObject* GetTexture(int index) const { return MemberOf(TextureClass(), index); }
  KFbxObject* FindTexture(const char* name) const { return FindOf(TextureClass(), name); }
  bool AddTexture(KFbxObject* texture) { return AddMemberOf(texture); }
  bool RemoveTexture(KFbxObject* texture) { return RemoveMemberOf(texture); }
  void FillTextureArray(KPtrArray<KFbxObject*>& textures) const { FillOf(TextureClass(), textures); }
  int GetGeometryCount() const { return CountOf(GeometryClass()); }
  KFbxObject* GetGeometry(int index) const { return MemberOf(GeometryClass(), index); }
  bool AddGeometry(KFbxObject* geometry) { return AddMemberOf(geometry); }
  bool RemoveGeometry(KFbxObject* geometry) { return RemoveMemberOf(geometry); }
  int GetVideoCount() const { return CountOf(VideoClass()); }
  KFbxObject* GetVideo(int index) const { return MemberOf(VideoClass(), index); }
  bool AddVideo(KFbxObject* video) { return AddMemberOf(video); }
  bool RemoveVideo(KFbxObject* video) { return RemoveMemberOf(video); }
  int GetGenericNodeCount() const { return CountOf(GenericNodeClass()); }
  KFbxObject* GetGenericNode(int index) const { return MemberOf(GenericNodeClass(), index); }
  KFbxObject* FindGenericNode(const char* name) const { return FindOf(GenericNodeClass(), name); }
  bool AddGenericNode(KFbxObject* node) { return AddMemberOf(node); }
  bool RemoveGenericNode(KFbxObject* node) { return RemoveMemberOf(node); }
  int GetPoseCount() const { return CountOf(PoseClass()); }
  KFbxObject* GetPose(int index) const { return MemberOf(PoseClass(), index); }
  bool AddPose(KFbxObject* pose) { return AddMemberOf(pose); }
  bool RemovePose(KFbxObject* pose) { return RemoveMemberOf(pose); }
  // False when there is no pose at the index.
  bool RemovePoseAt(int index) { return RemoveMemberOf(GetPose(index)); }
  void FillPoseArray(KPtrArray<KFbxObject*>& poses) const { FillOf(PoseClass(), poses); }
  // Poses whose kind is bind pose.
  int GetBindPoseCount() const;

  // Characters, control set plugs and character poses (KFbxSceneCharacters.cpp).
  // Create* answer the new member's index (-1 when it could not be made);
  // Destroy* destroy the member at that index, when there is one.
  int CreateCharacter(const char* name);
  void DestroyCharacter(int index);
  int GetCharacterCount() const;
  KFbxCharacter* GetCharacter(int index) const;
  int CreateControlSetPlug(const char* name);
  void DestroyControlSetPlug(int index);
  int GetControlSetPlugCount() const;
  KFbxControlSetPlug* GetControlSetPlug(int index) const;
  int CreateCharacterPose(const char* name);
  void DestroyCharacterPose(int index);
  int GetCharacterPoseCount() const;
  KFbxCharacterPose* GetCharacterPose(int index) const;

  // The sum over the scene's NURBS surfaces of the nodes each is a source of.
  int CountNurbsSurfaceNodeSources() const;

  // Below node, depth first: a skeleton node read from an old file (model
  // version below 232) inheriting "Rrs" under a parent that is no skeleton
  // gets "RSrs".
  void FixOldSkeletonInheritance(KFbxNode* node);

  // Node operations of the kit that no reader or writer runs by itself
  // (KFbxSceneNodeConversions.cpp):
  // every attribute used by more than one node: the "Show" of all those
  // nodes becomes the AND of their values;
  void SyncSharedAttributeShow();
  // every node whose attribute is a NURBS curve loses its attribute;
  void RemoveNurbsCurves();
  // appends node when it has a source of the class, then its children's,
  // depth first.
  void CollectNodesWithSources(KFbxNode* node, const KFbxClassHandle& classId, KPtrArray<KFbxNode*>& nodes) const;

  // Material and texture references of geometry layers onto the nodes that
  // use the geometries (the FBX writers run both, in this order, before a
  // write). A geometry used by no node loses its material (texture)
  // elements; a direct element becomes index-to-direct with identity
  // indices; every material (texture) of an element is connected to each
  // node. The layer work is installed by the FBX library
  // (KFbxSetSceneLayerConversions); false, reported once, without it.
  bool ConnectMaterialsToNodes();
  bool ConnectTexturesToNodes();
  // The scene's preparation before a write, run by the FBX writers in this
  // order: material asset references (ConnectMaterialsToNodes), then the
  // layer texture connections of every node's geometry
  // (ConnectTexturesToNodes).
  void PrepareMaterialsForSave();
  void PrepareLayerTexturesForSave();

  KFbxScene(KFbxKitManager* manager, const char* name) : KFbxDocument(manager, name) {}

private:
  static KFbxClassHandle MaterialClass();
  static KFbxClassHandle TextureClass();
  static KFbxClassHandle GeometryClass();
  static KFbxClassHandle VideoClass();
  static KFbxClassHandle GenericNodeClass();
  static KFbxClassHandle PoseClass();
  int CountOf(const KFbxClassHandle& classId) const;
  KFbxObject* MemberOf(const KFbxClassHandle& classId, int index) const;
  KFbxObject* FindOf(const KFbxClassHandle& classId, const char* name) const;
  void FillOf(const KFbxClassHandle& classId, KPtrArray<KFbxObject*>& objects) const;
  bool AddMemberOf(KFbxObject* object) { return object && ConnectSrcObject(object); }
  bool RemoveMemberOf(KFbxObject* object) { return object && DisconnectSrcObject(object); }
  // Creates "GlobalSettings" in this scene; null while its class is not plugged in.
  KFbxObject* CreateGlobalSettings();
  void ReleaseSettings();
  // Every set loses this table's count; a set no table counts is freed.
  void ReleaseTimeWarpSets();
  // The objects DestroyWithContents frees, the scene first (KFbxSceneDestroy.cpp).
  void CollectContents(KPtrArray<KFbxObject*>& collected);

  KFbxNode* mRootNode = nullptr;
  KFbxSceneLightSettings* mLightSettings = nullptr;    // owned
  KFbxSceneCameraSettings* mCameraSettings = nullptr;  // owned
  KFbxSceneTimeSettings* mTimeSettings = nullptr;      // owned
  KFbxAnimEvaluator* mEvaluator = nullptr;             // not owned
  KStringDictionary mTimeWarpSets{20};                 // take name -> KFbxTimeWarpSet*
};

// The object's texture source at that index; null for a null object or none.
KFbxObject* KFbxGetTextureAt(const KFbxObject* object, int index);

// The class of the attributes reporting a type code (code 12 maps to the
// marker, codes outside 0-21 to KFbxNodeAttribute).
KFbxClassHandle KFbxGetAttributeClassId(int attributeType);
