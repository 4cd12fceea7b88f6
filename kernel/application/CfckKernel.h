// CfckKernel: the application kernel. One object is the data server of every
// command-bound widget and the container of every sub-kernel: it derives from
// CdnDataServer and from each part, so that it answers every item id, owns
// the project and the undo manager (through its CdnKernel part) and gives
// every part the same action context (its one CdnActionHandler base).
//
// Parts, in construction order: data server, main, texture, mapping,
// progress, import and export, shot, scene graph, locator, application
// sub-kernel, animation, calibration. They are connected (their item ids
// registered) in the order preferences kernel, main, progress, import and
// export, shot, scene graph, locator, application sub-kernel, animation,
// texture, mapping, calibration; ids belong to the parts in that order
// (GetItemRanges).
//
// Use: construct one instance with the preferences kernel (may be null in
// tests), keep it for the program's life, reach the parts through the
// accessors (Main(), SceneGraph(), Locator(), Calibration(), ...): many names
// exist in several parts, so unqualified calls on the object are ambiguous.
// Set the scene with SetScene before scene edits.
//
// Scene host: before a load or a save, and once at construction, the
// current database gets the scene graph's content description, its mesh
// reader and a material manager over it, so that meshes, materials,
// textures and mapping groups are written and read with the project.
// GUI thread only.
#pragma once

#include "kernel/calibration/CdnCalibrationKernel.h"
#include "framework/CdnDataServer.h"
#include "kernel/animation/CdnAnimationKernel.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "kernel/io/CdnIOKernel.h"
#include "kernel/locator/CdnLocatorKernel.h"
#include "kernel/main/CdnKernel.h"
#include "kernel/main/CdnProgressKernel.h"
#include "kernel/main/CshotKernel.h"
#include "kernel/mapping/CdnMappingKernel.h"
#include "kernel/texture/CdnTextureKernel.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "scenegraph/nodes/CsgSceneContent.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zp {
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace kernel_base {
class CdnPreferencesKernel;
}  // namespace kernel_base
inline namespace kernels {

class CfckKernel : public CdnDataServer,
                   public CdnKernel,
                   public CdnTextureKernel,
                   public CdnMappingKernel,
                   public CdnProgressKernel,
                   public CdnIOKernel,
                   public CshotKernel,
                   public CsgKernel,
                   public CdnLocatorKernel,
                   public CfckFacetorKernel,
                   public CdnAnimationKernel,
                   public CdnCalibrationKernel {
public:
  // The undo depth in force once every part is connected.
  static constexpr std::uint32_t kUndoDepth = 100;

  // One registered item range: ids first..last of one kind, owned by part.
  struct ItemRange {
    std::int32_t first;
    std::int32_t last;
    CdnDataServer::Kind kind;
    std::string part;
  };

  // Builds, connects and links the parts; preferences (not owned) is
  // connected first and may be null. descriptionFolder: where the import
  // and export part looks for translator descriptions (empty: the
  // program's folder).
  explicit CfckKernel(CdnPreferencesKernel* preferences, const CdnString& descriptionFolder = CdnString());
  // The undo history goes before the parts it refers to; then the parts in
  // reverse order of construction.
  ~CfckKernel() override;

  // The parts.
  CdnKernel& Main() { return *this; }
  CdnTextureKernel& Texture() { return *this; }
  CdnMappingKernel& Mapping() { return *this; }
  CdnProgressKernel& Progress() { return *this; }
  CdnIOKernel& IO() { return *this; }
  CshotKernel& Shots() { return *this; }
  CsgKernel& SceneGraph() { return *this; }
  CdnLocatorKernel& Locator() { return *this; }
  CfckFacetorKernel& Application() { return *this; }
  CdnAnimationKernel& Animation() { return *this; }
  CdnCalibrationKernel& Calibration() { return *this; }
  CdnDataServer& Server() { return *this; }
  CdnActionHandler* GetActionContext() { return static_cast<CdnActionHandler*>(this); }
  CdnDatabase* GetCurrentDatabase() { return CdnKernel::GetDatabase(); }

  // The scene the scene-graph, texture and mapping parts work on (not owned).
  void SetScene(CsgKernelScene_Itf* scene) { CsgKernel::SetScene(scene); }
  CsgKernelScene_Itf* GetScene() const { return CsgKernel::GetScene(); }

  // Saves the document under its name; on success the document's texture
  // folder loses the files no material uses. A failing save deletes
  // nothing. The save's result.
  virtual bool SaveProject();
  // The document takes the path as its name and is saved by SaveProject;
  // when that fails it keeps its former name and modified state.
  bool SaveProjectAs(const CdnString& path);
  // The shot's image at the frame (-1: current), locked in the object
  // cache; null (nothing locked) for an unknown shot or a missing image.
  virtual CdnImage* GetShotImage(std::int32_t shotId, std::int32_t frame);
  // Unlocks an image from GetShotImage; false when the cache does not know it.
  virtual bool ReleaseShotImage(CdnImage* image);

  // CdnKernel's document operations.
  // Resets the application sub-kernel, empties the document and loads it.
  bool Load(const CdnString& path) override;
  // The calibration part is reset, then the application sub-kernel and the
  // document.
  void Empty() override;
  // Pixel-format masks 15 for the new shot's three image sequences.
  void InitNewShot(CdnShot* shot) override;

  // Every item id registered with this server, as ranges of consecutive ids
  // of one kind and one part, in registration order.
  const std::vector<ItemRange>& GetItemRanges() const { return m_ranges; }
  // Ids registered twice (the later part wins); empty in a sound build.
  const std::vector<std::int32_t>& GetOverlaps() const { return m_overlaps; }
  // The part that answers an id; null when none registered it.
  CdnDataServerPart* FindPart(std::int32_t id) const;
  // The name of a part ("main", "shot", ...); empty for an unknown pointer.
  std::string PartName(const CdnDataServerPart* part) const;

  // CdnDataServer: the registrations are recorded, then stored.
  void RegisterCommand(std::int32_t commandId, CdnDataServerPart* part) override;
  void RegisterConditional(std::int32_t commandId, CdnDataServerPart* part) override;
  void RegisterItem(std::int32_t itemId, CdnDataServerPart* part) override;

  // Hands the current database the scene host (see above).
  void InstallSceneHost();

private:
  void Record(std::int32_t id, CdnDataServerPart* part, CdnDataServer::Kind kind);

  std::vector<ItemRange> m_ranges;
  std::vector<std::int32_t> m_overlaps;
  std::map<std::int32_t, CdnDataServerPart*> m_owners;
  std::map<const CdnDataServerPart*, std::string> m_partNames;
  CsgSceneContent m_sceneContent;
  std::unique_ptr<CsgMaterialMgr> m_materialLink;
};

}  // namespace kernels
}  // namespace zp
