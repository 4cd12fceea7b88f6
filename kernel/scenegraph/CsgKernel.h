// CsgKernel: the scene-graph part of the application kernel, the one place
// through which the rest of the client changes the 3D scene. Each edit builds
// one undoable action (CsgKernelActions.h, CsgSelectionActions.h,
// CsgMappingActions.h, CsgPropertyActions.h) and submits it with DoAction, so
// every change lands on the main kernel's undo stack; the composite edits
// open one named undo group around several actions. The actions reach the
// scene back through this kernel (InsertObject, RemoveObject, the stores).
//
// It is also a data-server part owning the items 15000000 to 15000644 and
// keeps the settings those items edit (texture extraction, texture size and
// projection, snapshot size, the current world space). The entity property
// items are answered in CsgKernelProperties.cpp, the command and widget
// items 15000500 to 15000644 in CsgKernelItems.cpp.
//
// The scene (SetScene) must be set before any operation that selects or
// touches meshes. Lives as long as the application kernel. GUI thread only.
#pragma once

#include "framework/CdnString.h"
#include "geometry/CdnVect.h"
#include "geometry/camera/CdnCamParam.h"
#include "kernel/base/CdnSubKernel.h"
#include "scenegraph/drawing/CdnBitVector.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/halfedge/CdnTopoRecords.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace zp {
inline namespace database {
class CdnEntity;
class CdnMaterial;
}  // namespace database
inline namespace scenegraph {
class CdnFace;
class CdnTopoMesh;
class CdnUV;
class CsgMappingGroup;
class CsgMaterial;
class CsgMaterialMgr;
class CsgTransformParams;
}  // namespace scenegraph
inline namespace scenegraph_kernel {

class CsgKernelScene_Itf;
class CsgMappingProjection_Itf;

// Old (u, v, w) of the texture-coordinate records a projection changed.
using CsgUVOldValues = std::map<CdnUV*, CdnTopoVect>;

class CsgKernel : public CdnSubKernel {
public:
  static constexpr std::int32_t kFirstItem = 15000000;
  static constexpr std::int32_t kLastItem = 15000644;
  static constexpr std::int32_t kCommitSetItem = 15000001;
  static constexpr std::int32_t kRevertSetItem = 15000002;
  static constexpr std::int32_t kNamedPropertyItem = 15000499;
  // Entity property items: kFirstItem to kLastPropertyItem, the subdivision
  // counts and the like among them.
  static constexpr std::int32_t kLastPropertyItem = 15000499;
  static constexpr std::int32_t kFirstSubdivisionItem = 15000001, kLastSubdivisionItem = 15000006;
  static constexpr std::int32_t kSelectionInfoItem = 15000635;
  // Materials (of the first selected textured-colour material).
  static constexpr std::int32_t kMaterialNameItem = 15000504;
  static constexpr std::int32_t kMaterialColourItem = 15000505;
  static constexpr std::int32_t kMaterialTransparencyItem = 15000506;
  static constexpr std::int32_t kMaterialExposureItem = 15000507;
  static constexpr std::int32_t kMaterialTextureActionItem = 15000508;
  static constexpr std::int32_t kReloadTextureItem = 15000509;
  static constexpr std::int32_t kTextureWidthItem = 15000510;
  static constexpr std::int32_t kTextureHeightItem = 15000511;
  static constexpr std::int32_t kMaterialIdItem = 15000512;
  static constexpr std::int32_t kFaceGroupChoiceItem = 15000513;
  static constexpr std::int32_t kMaterialMeshListItem = 15000514;
  static constexpr std::int32_t kMaterialMeshChoiceItem = 15000515;
  static constexpr std::int32_t kMaterialFaceGroupListItem = 15000516;
  static constexpr std::int32_t kMaterialChoiceItem = 15000517;
  static constexpr std::int32_t kMaterialListItem = 15000518;
  static constexpr std::int32_t kMaterialOptionAItem = 15000519;
  static constexpr std::int32_t kMaterialOptionBItem = 15000520;
  static constexpr std::int32_t kTexturePixelFormatItem = 15000521;
  // Texture extraction.
  static constexpr std::int32_t kTextureQualityItem = 15000523;
  static constexpr std::int32_t kTextureQualitySliderItem = 15000524;
  static constexpr std::int32_t kTextureWeightingItem = 15000525;
  static constexpr std::int32_t kTextureLastFlagItem = 15000526;
  static constexpr std::int32_t kTextureFourthFlagItem = 15000527;
  static constexpr std::int32_t kTextureFifthFlagItem = 15000528;
  static constexpr std::int32_t kTextureFirstChoiceItem = 15000529;
  static constexpr std::int32_t kTextureSquareSizeItem = 15000530;
  static constexpr std::int32_t kTextureSizeLabelItem = 15000531;
  static constexpr std::int32_t kTextureSizeModeItem = 15000532;
  static constexpr std::int32_t kTextureSizeModeListItem = 15000533;
  static constexpr std::int32_t kTextureViewModeListItem = 15000534;
  static constexpr std::int32_t kTextureWeightingListItem = 15000535;
  static constexpr std::int32_t kTextureBlendingListItem = 15000536;
  static constexpr std::int32_t kTextureBlendingItem = 15000537;
  static constexpr std::int32_t kTextureSizeEstimateItem = 15000538;
  static constexpr std::int32_t kTextureSecondFlagItem = 15000543;
  static constexpr std::int32_t kTextureThirdFlagItem = 15000544;
  static constexpr std::int32_t kTexturePercentageItem = 15000636;
  static constexpr std::int32_t kTextureDensityItem = 15000637;
  // Texture size and projection.
  static constexpr std::int32_t kTextureSizeListItem = 15000539;
  static constexpr std::int32_t kTextureSizeItem = 15000540;
  static constexpr std::int32_t kTextureCustomWidthItem = 15000541;
  static constexpr std::int32_t kTextureCustomHeightItem = 15000542;
  static constexpr std::int32_t kTextureNameItem = 15000545;
  static constexpr std::int32_t kProjectionTypeListItem = 15000546;
  static constexpr std::int32_t kProjectionTypeItem = 15000547;
  static constexpr std::int32_t kProjectionAxisListItem = 15000548;
  static constexpr std::int32_t kProjectionAxisItem = 15000549;
  // Cameras (positions x, y, z then rotations x, y, z in degrees).
  static constexpr std::int32_t kCameraFocalLengthItem = 15000501;
  static constexpr std::int32_t kCameraImagePlaneDistanceItem = 15000502;
  static constexpr std::int32_t kCameraPositionXItem = 15000550;
  static constexpr std::int32_t kCameraPositionYItem = 15000551;
  static constexpr std::int32_t kCameraPositionZItem = 15000552;
  static constexpr std::int32_t kCameraRotationXItem = 15000553;
  static constexpr std::int32_t kCameraRotationYItem = 15000554;
  static constexpr std::int32_t kCameraRotationZItem = 15000555;
  static constexpr std::int32_t kCameraNameItem = 15000556;
  // Rulers (the first and second points x, y, z follow the first).
  static constexpr std::int32_t kRulerNameItem = 15000557;
  static constexpr std::int32_t kRulerFirstPointXItem = 15000558;
  static constexpr std::int32_t kRulerFirstPointZItem = 15000560;
  static constexpr std::int32_t kRulerSecondPointZItem = 15000563;
  static constexpr std::int32_t kAngleUnitItem = 15000564;
  static constexpr std::int32_t kAngleValueItem = 15000565;
  static constexpr std::int32_t kRulerDistanceItem = 15000566;
  static constexpr std::int32_t kRulerUnitItem = 15000567;
  static constexpr std::int32_t kRulerExtentXItem = 15000568;
  static constexpr std::int32_t kRulerExtentYItem = 15000569;
  static constexpr std::int32_t kRulerExtentZItem = 15000570;
  // Entities, world space, show and hide, snapshot.
  static constexpr std::int32_t kEntityNameItem = 15000571;
  static constexpr std::int32_t kEntityCountItem = 15000572;
  static constexpr std::int32_t kReferenceDistanceItem = 15000573;
  static constexpr std::int32_t kReferenceDistanceLabelItem = 15000574;
  static constexpr std::int32_t kWorldSpaceValidItem = 15000575;
  static constexpr std::int32_t kWorldSpaceTransformedItem = 15000576;
  static constexpr std::int32_t kScaleChangedItem = 15000577;
  static constexpr std::int32_t kDistanceChangedItem = 15000578;
  static constexpr std::int32_t kHideSelectionItem = 15000579;
  static constexpr std::int32_t kShowOnlySelectedItem = 15000580;
  static constexpr std::int32_t kShowAllItem = 15000581;
  static constexpr std::int32_t kSnapshotFileItem = 15000582;
  static constexpr std::int32_t kSnapshotWidthItem = 15000583;
  static constexpr std::int32_t kSnapshotHeightItem = 15000584;
  // View display: executing a toggle inverts a draw flag of the scene's view.
  static constexpr std::int32_t kAlphaLevelItem = 15000586;
  static constexpr std::int32_t kAlphaLevelLabelItem = 15000587;
  static constexpr std::int32_t kUseAlphaItem = 15000588;
  static constexpr std::int32_t kDraw3dObjectsItem = 15000589;
  static constexpr std::int32_t kBackFaceCullingItem = 15000590;
  static constexpr std::int32_t kDrawNormalsItem = 15000591;
  static constexpr std::int32_t kDrawSmartEdgesItem = 15000592;
  static constexpr std::int32_t kDrawLocatorsItem = 15000593;
  static constexpr std::int32_t kDrawUserGeometryItem = 15000594;
  static constexpr std::int32_t kDrawLabelsItem = 15000595;
  static constexpr std::int32_t kDrawAutomaticPointsItem = 15000596;
  static constexpr std::int32_t kDrawImagesItem = 15000597;
  static constexpr std::int32_t kDrawCamerasItem = 15000598;
  static constexpr std::int32_t kDrawGuidingLinesItem = 15000599;
  static constexpr std::int32_t kDrawingModeItem = 15000600;
  static constexpr std::int32_t kTexturedShadedModeItem = 15000601;
  static constexpr std::int32_t kTexturedWireModeItem = 15000602;
  static constexpr std::int32_t kTexturedBlendModeItem = 15000603;
  static constexpr std::int32_t kDrawTexturesItem = 15000604;
  static constexpr std::int32_t kDrawSplatsItem = 15000605;
  static constexpr std::int32_t kDrawGridItem = 15000606;
  static constexpr std::int32_t kDrawDimensionsItem = 15000607;
  static constexpr std::int32_t kAntiAliasingItem = 15000609;
  static constexpr std::int32_t kCullFaceItem = 15000610;
  static constexpr std::int32_t kCullFaceListItem = 15000611;
  static constexpr std::int32_t kPolygonModeItem = 15000612;
  static constexpr std::int32_t kPolygonModeListItem = 15000613;
  static constexpr std::int32_t kLightModelItem = 15000614;
  static constexpr std::int32_t kLightModelListItem = 15000615;
  static constexpr std::int32_t kBlendSourceItem = 15000616;
  static constexpr std::int32_t kBlendSourceListItem = 15000617;
  static constexpr std::int32_t kBlendDestinationItem = 15000618;
  static constexpr std::int32_t kBlendDestinationListItem = 15000619;
  static constexpr std::int32_t kPickThroughItem = 15000620;
  static constexpr std::int32_t kApplyToAllViewsItem = 15000621;
  static constexpr std::int32_t kViewFieldOfViewItem = 15000622;
  static constexpr std::int32_t kViewRotationXItem = 15000626;
  static constexpr std::int32_t kViewRotationYItem = 15000627;
  static constexpr std::int32_t kViewRotationZItem = 15000628;
  static constexpr std::int32_t kViewTargetDistanceItem = 15000629;
  static constexpr std::int32_t kExposureLevelItem = 15000630;
  static constexpr std::int32_t kViewImagePlaneDistanceItem = 15000631;
  static constexpr std::int32_t kMeshesBlendItem = 15000632;
  static constexpr std::int32_t kDrawAnimationPathItem = 15000633;
  // Mapping groups.
  static constexpr std::int32_t kMappingGroupNameItem = 15000638;
  static constexpr std::int32_t kMappingGroupUScaleItem = 15000639;
  static constexpr std::int32_t kMappingGroupVScaleItem = 15000640;
  static constexpr std::int32_t kMappingGroupMaterialItem = 15000641;
  static constexpr std::int32_t kMappingGroupMeshItem = 15000642;
  static constexpr std::int32_t kSelectMappingMaterialItem = 15000643;
  static constexpr std::int32_t kSelectMappingMeshItem = 15000644;
  static constexpr std::int32_t kNoId = -1;

  CsgKernel();
  ~CsgKernel() override;

  // Data-server part (framework names, see CdnSubKernel.h).
  void RegisterIds() override;
  // FillOtherState: answers enabled.
  void UpdateConditional(CdnDataControl& record) override;
  // CommitSet / RevertSet of the texture-extraction option set.
  void CommitItem(std::int32_t itemId) override;
  void BeginItem(std::int32_t itemId) override;
  // The data items' write and show (ApplyData / QueryData): the entity
  // property items 15000000 to 15000499 (CsgKernelProperties.cpp).
  void ExecuteCommand(CdnDataControl& record) override;
  void UpdateCommand(CdnDataControl& record) override;
  // Applies the widget's value to the property of every selected entity
  // (one undo group when several); an integer outside 1..40 or a real not
  // above 0.001 is refused with a CdnDataRejectedNotifier and sets nothing.
  virtual void ExecutePropertyCommand(CdnDataControl& record);
  // Enabled with the value when every selected entity having the property
  // shares it (reals within 1e-10); rotations shown in degrees, -180..180.
  virtual void FillPropertyWidgetState(CdnDataControl& record);

  // Refreshes one item of this kernel with every aspect (mask 31).
  virtual void RefreshItem(std::int32_t itemId);

  // The command and widget items 15000500 to 15000644 (CsgKernelItems.cpp):
  // material, texture extraction, texture size and projection, camera,
  // ruler, entity, world space, show and hide, snapshot, view display and
  // mapping-group items. Handlers keep no state; without the selection or
  // view an item needs, the state is hidden or unanswered and the command
  // does nothing.
  void FillWidgetItemState(CdnDataControl& record);
  void ExecuteWidgetItem(CdnDataControl& record);
  // Width x height of the texture-size estimate (item 15000538) within the
  // smaller of the preference "MaxExtractTextureSize" and the OpenGL limit.
  void EstimateTextureSize(int& width, int& height) const;
  // The OpenGL maximum texture size used by the estimate; 0 (the default)
  // asks the probe (CdnOpenGLExtention), which knows it once a view probed.
  void SetOpenGLMaxTextureSize(int size) { m_glMaxTextureSize = size; }

  CsgKernelScene_Itf* GetScene() const { return m_scene; }
  void SetScene(CsgKernelScene_Itf* scene) { m_scene = scene; }
  // The projection after a primitive's mesh properties changed (not owned);
  // the application kernel installs its mapping kernel.
  CsgMappingProjection_Itf* GetMappingProjection() const { return m_projection; }
  void SetMappingProjection(CsgMappingProjection_Itf* projection) { m_projection = projection; }
  // The scene's material manager; null without a scene.
  CsgMaterialMgr* GetMaterialMgr() const;
  // The user's working frame (a world-space node), not owned; stored only.
  CdnEntity* GetCurrentWorldSpace() const { return m_worldSpace; }
  void SetCurrentWorldSpace(CdnEntity* worldSpace) { m_worldSpace = worldSpace; }
  CsgTextureExtractionOptions& GetWorkingTextureExtractionOptions() { return m_workingOptions; }
  CsgTextureExtractionOptions& GetCommittedTextureExtractionOptions() { return m_committedOptions; }

  // Settings of the widget items.
  int GetTextureQuality() const { return m_textureQuality; }
  void SetTextureQuality(int value) { m_textureQuality = value; }
  bool GetMaterialOptionA() const { return m_materialOptionA; }
  void SetMaterialOptionA(bool value) { m_materialOptionA = value; }
  bool GetMaterialOptionB() const { return m_materialOptionB; }
  void SetMaterialOptionB(bool value) { m_materialOptionB = value; }
  bool GetThirdOptionEnabled() const { return m_thirdOptionEnabled; }
  void SetThirdOptionEnabled(bool value) { m_thirdOptionEnabled = value; }
  // Stored by the texture-extraction side before its size estimate is shown.
  std::int32_t GetEstimatedTexelCount() const { return m_estimatedTexels; }
  void SetEstimatedTexelCount(std::int32_t value) { m_estimatedTexels = value; }
  int GetFaceGroupChoice() const { return m_faceGroupChoice; }
  void SetFaceGroupChoice(int value) { m_faceGroupChoice = value; }
  int GetMeshChoice() const { return m_meshChoice; }
  void SetMeshChoice(int value) { m_meshChoice = value; }
  int GetMaterialChoice() const { return m_materialChoice; }
  void SetMaterialChoice(int value) { m_materialChoice = value; }
  const CdnString& GetTextureName() const { return m_textureName; }
  void SetTextureName(const CdnString& value) { m_textureName = value; }
  int GetTextureWidth() const { return m_textureWidth; }
  int GetTextureHeight() const { return m_textureHeight; }
  void SetTextureSize(int width, int height) {
    m_textureWidth = width;
    m_textureHeight = height;
  }
  // 1 to 7: 2^(index + 4) pixels; 8: custom.
  int GetTextureSizeIndex() const { return m_textureSizeIndex; }
  void SetTextureSizeIndex(int value) { m_textureSizeIndex = value; }
  int GetBlendingChoice() const { return m_blendingChoice; }
  void SetBlendingChoice(int value) { m_blendingChoice = value; }
  int GetProjectionAxis() const { return m_projectionAxis; }
  void SetProjectionAxis(int value) { m_projectionAxis = value; }
  int GetProjectionType() const { return m_projectionType; }
  void SetProjectionType(int value) { m_projectionType = value; }
  const CdnString& GetSnapshotFileName() const { return m_snapshotFileName; }
  void SetSnapshotFileName(const CdnString& value) { m_snapshotFileName = value; }
  int GetSnapshotWidth() const { return m_snapshotWidth; }
  int GetSnapshotHeight() const { return m_snapshotHeight; }
  void SetSnapshotSize(int width, int height) {
    m_snapshotWidth = width;
    m_snapshotHeight = height;
  }
  double GetSnapshotAspect() const { return m_snapshotAspect; }

  // Single-action edits (each builds one action and submits it).
  // AddMaterial and AddObject take ownership and answer the new id.
  std::int32_t AddMaterial(CsgMaterial* material);
  void DeleteMaterial(std::int32_t materialId);
  std::int32_t AddObject(CdnEntity* entity, bool selectAfter, bool recursive);
  void DeleteObject(std::int32_t entityId);
  void CheckMappingGroups(std::int32_t meshId);
  void NewMappingGroupSelection(const CdnBitVector& before, const CdnBitVector& after);
  void SelectObject(CdnEntity* node);
  void DeselectObject(CdnEntity* node);
  void AddNodeToSelection(CdnEntity* node) { SelectObject(node); }
  void RemoveNodeFromSelection(CdnEntity* node) { DeselectObject(node); }
  void SelectObjects(const std::vector<CdnEntity*>& entities);
  void DeselectObjects(const std::vector<CdnEntity*>& entities);
  void GlobalTransform(CdnEntity* node, const CsgTransformParams& params);
  void ValidateWorldSpace();
  // Brings the camera nodes of the listed shots (shot serial, first-frame
  // record) in line with the records: each shot's first-frame record becomes
  // the given one and its camera node takes the pose, lens and calibration
  // from it. Shots without a camera node, and cubic cameras, are left alone.
  void SynchronizeShotCameras(const std::vector<std::pair<std::int32_t, CdnCamParam>>& cameras);
  void CreateMappingGroup(CdnEntity* mesh, CsgMaterial* material, const std::vector<CdnFace*>& faces,
                          float firstParameter, float secondParameter);
  void ChangeMappingGroup(const CsgMappingGroup& oldData, const CsgMappingGroup& newData, std::int32_t groupId);
  void RenameMappingGroup(CsgMappingGroup* group, const CdnString& name);
  // Records a texture-coordinate edit the caller has already made.
  void TransformUV(CdnEntity* mesh, const CsgUVOldValues& oldValues);
  void MergeUV(CdnEntity* mesh, const std::vector<CdnFace*>& faces);
  void SplitUV(CdnEntity* mesh, const std::vector<CdnFace*>& faces);
  // Only the selected regions when the scene's selection mode is faces (8).
  void InvertNormals(const std::vector<CdnEntity*>& meshes);
  void SetDoubleProperty(CdnEntity* entity, std::int32_t itemId, double value);
  void SetIntProperty(CdnEntity* entity, std::int32_t itemId, std::int32_t value);
  void SetBoolProperty(CdnEntity* entity, std::int32_t itemId, bool value);
  void SetStringProperty(CdnEntity* entity, std::int32_t itemId, const CdnString& value);
  void SetTransformProperty(CdnEntity* entity, std::int32_t itemId, const CsgTransformParams& params);
  void SetNamedDoubleProperty(CdnEntity* entity, const CdnString& name, double value);
  void SetNamedIntProperty(CdnEntity* entity, const CdnString& name, std::int32_t value);
  void SetNamedBoolProperty(CdnEntity* entity, const CdnString& name, bool value);
  void SetNamedStringProperty(CdnEntity* entity, const CdnString& name, const CdnString& value);

  // Selection and composite edits (several actions, or one named step).
  void ResetObjectsSelection();
  void ResetSelection() { ResetObjectsSelection(); }
  void NewObjectsSelection(const std::vector<CdnEntity*>& entities);
  // One undo step "NewTransformedSelection": no material, no mapping group
  // and only the node selected.
  void SelectOnly(CdnEntity* node);
  void NewSelectionOf(CdnEntity* node) { SelectOnly(node); }
  // Every mesh (mode 16) or every locator (mode 32); nothing in other modes.
  void SelectAllOfMode();
  void ResetMappingGroupSelection();
  void NewFacesSelection(const std::vector<CdnEntity*>& meshes, const std::vector<std::int32_t>& indices);
  void NewEdgesSelection(const std::vector<CdnEntity*>& meshes, const std::vector<std::int32_t>& indices);
  void NewVerticesSelection(const std::vector<CdnEntity*>& meshes, const std::vector<std::int32_t>& indices);
  void ResetFacesSelection();
  void ResetEdgesSelection();
  void ResetVerticesSelection();
  void DeleteEntities(const std::vector<CdnEntity*>& entities);
  void DuplicateMaterial(CdnMaterial* material);
  void DuplicateObjects(const std::vector<CdnEntity*>& entities, const CdnVect3<double>& offset);
  // Ids of the shots around a shot (span 3: map neighbours; 5 or other: ids
  // within 2 or 3 whose camera is valid).
  void CollectNeighbourShots(std::set<std::int32_t>& ids, std::int32_t shotId, int span);
  // The working folder / the material name reduced to one file-name
  // component, ".png" or ".exr" (32-bit real RGBA texture image).
  CdnString GetTextureSnapshotPath(const CdnMaterial* material);

  // Used by the object actions. InsertObject: id -1 gives a new id, another
  // id re-inserts under it (nothing when taken); recursive descends into
  // groups; publishes one CsgAddEntityNotifier with what was inserted.
  std::int32_t InsertObject(CdnEntity* entity, bool selectAfter, bool recursive, std::int32_t id);
  // The removed entity (the group before its children), or null.
  CdnEntity* RemoveObject(std::int32_t id, bool recursive);

  // Direct stores (no action): write, tell the node, refresh the item and
  // mark the database changed. Caller error when the entity has no such
  // property: nothing happens.
  void StoreDoubleProperty(CdnEntity* entity, std::int32_t itemId, double value);
  void StoreIntProperty(CdnEntity* entity, std::int32_t itemId, std::int32_t value);
  void StoreBoolProperty(CdnEntity* entity, std::int32_t itemId, bool value);
  void StoreStringProperty(CdnEntity* entity, std::int32_t itemId, const CdnString& value);
  void StoreTransformProperty(CdnEntity* entity, std::int32_t itemId, const CsgTransformParams& params);
  virtual void StoreNamedStringProperty(CdnEntity* entity, const CdnString& name, const CdnString& value);
  virtual void StoreNamedBoolProperty(CdnEntity* entity, const CdnString& name, bool value);
  virtual void StoreNamedIntProperty(CdnEntity* entity, const CdnString& name, std::int32_t value);
  virtual void StoreNamedDoubleProperty(CdnEntity* entity, const CdnString& name, double value);
  bool GetTransformProperty(CdnEntity* entity, std::int32_t itemId, CsgTransformParams& out);
  bool GetStringProperty(CdnEntity* entity, std::int32_t itemId, CdnString& out);
  bool GetNamedStringProperty(CdnEntity* entity, const CdnString& name, CdnString& out);

  // Re-expresses the scene in the world space (undo false) or takes it back;
  // forwarded to the scene. Without a scene: a message, nothing changes.
  void ReexpressInWorldSpace(CsgKernelScene_Itf* scene, CdnEntity* worldSpace, const CsgTransformParams& params,
                             double scaleRatio, bool undo);

  // Distance-unit preference: 0 mm, 1 cm, 2 m, 3 km, 4 in, 5 ft, 6 mi (other: m).
  double ToDisplayUnits(double metres) const;
  double FromDisplayUnits(double value) const;
  static double ToDisplayFactor(int unit);
  static double FromDisplayFactor(int unit);
  static bool IsWithinTolerance(double a, double b, double tolerance) { return (a > b ? a - b : b - a) <= tolerance; }

  // Every CsgMesh (or locator) entity of the database, in id order.
  std::vector<CdnEntity*> CollectMeshes();
  std::vector<CdnEntity*> CollectLocators();
  // The meshes whose selected flag is set, in id order.
  std::vector<CdnEntity*> CollectSelectedMeshes();

private:
  // DuplicateMaterial answering the new material.
  CsgMaterial* DuplicateMaterialCopy(CdnMaterial* material);
  // The database's entities that keep answers true for, in id order.
  template <class Keep> std::vector<CdnEntity*> CollectEntities(Keep&& keep);
  template <class Action, class Value>
  void SetPropertyThroughAction(CdnEntity* entity, std::int32_t itemId, const Value& value);
  template <class Action, class Value>
  void SetNamedPropertyThroughAction(CdnEntity* entity, const CdnString& name, const Value& value);
  template <class Property, class Value> void StoreBuiltIn(CdnEntity* entity, std::int32_t itemId, const Value& value);
  template <class Property, class Value> void StoreNamed(CdnEntity* entity, const CdnString& name, const Value& value);
  void AfterStore(CdnEntity* entity, std::int32_t itemId);
  bool InsertOne(CdnEntity* entity, std::int32_t id, std::set<std::int32_t>& inserted);

  CsgTextureExtractionOptions m_workingOptions;
  CsgTextureExtractionOptions m_committedOptions;
  int m_textureQuality = 50;
  CsgKernelScene_Itf* m_scene = nullptr;
  CsgMappingProjection_Itf* m_projection = nullptr;
  bool m_materialOptionA = true;
  bool m_materialOptionB = false;
  bool m_thirdOptionEnabled = false;
  std::int32_t m_estimatedTexels = 0;
  int m_faceGroupChoice = 0;
  int m_meshChoice = 0;
  int m_materialChoice = 0;
  CdnString m_textureName;
  int m_textureWidth = 256;
  int m_textureHeight = 256;
  int m_textureSizeIndex = 4;
  int m_blendingChoice = 1;
  int m_projectionAxis = 1;
  int m_projectionType = 1;
  CdnEntity* m_worldSpace = nullptr;
  CdnString m_snapshotFileName;
  int m_snapshotWidth = 1600;
  int m_snapshotHeight = 1200;
  double m_snapshotAspect = 4.0 / 3.0;
  int m_glMaxTextureSize = 0;
};

}  // namespace scenegraph_kernel
}  // namespace zp
