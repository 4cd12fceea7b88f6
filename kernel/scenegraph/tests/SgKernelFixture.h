// Test support of the scene-graph kernel: a small scene (selection over the
// database, node kinds, a recorded world-space re-expression), mesh,
// locator and world-space nodes of the tests' own, the kernel joined to the
// main kernel's test application kernel, and a canonical text dump of the
// database and scene.
#pragma once

#include "KernelFixture.h"

#include "database/elements/CdnProperty.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/halfedge/CdnTopoMesh.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "kernel/scenegraph/CsgKernelScene_Itf.h"
#include "scenegraph/nodes/CsgTransformed.h"

#include <string>
#include <vector>

namespace zp {
inline namespace kernel_base {
class CdnPreferencesKernel;
}  // namespace kernel_base
}  // namespace zp

// A mesh node: a group over a half-edge mesh, with built-in properties
// (Transform 15000000, "Opacity" 15000001, "Level" 15000002, "Visible"
// 15000003, "Note" 15000004) and named ones ("Weight", "Count", "Flag",
// "Label").
class SgTestMesh : public zp::CsgGroup {
public:
  SgTestMesh();
  ~SgTestMesh() override;
  zp::CdnEntity* Clone() const override;
  void Invalidate(std::int32_t propertyId) override { invalidated.push_back(propertyId); }

  zp::CdnTopoMesh topo;
  zp::CdnDoubleProperty opacity{"Opacity"};
  zp::CdnIntProperty level{"Level"};
  zp::CdnBoolProperty visible{"Visible"};
  zp::CdnStringProperty note{"Note"};
  std::vector<std::int32_t> invalidated;
  int cacheResets = 0;

  static int live;
};

// A grid mesh of columns x rows quads with one texture-coordinate record per
// corner (u = x, v = z).
SgTestMesh* MakeGridMesh(const char* name, int columns, int rows);

class SgTestLocator : public zp::CsgTransformed {
public:
  SgTestLocator();
  ~SgTestLocator() override;
  static int live;
};

class SgTestWorldSpace : public zp::CsgTransformed {
public:
  double referenceDistance = 2.0;
  double validatedDistance = 1.0;
};

class SgTestScene : public zp::CsgKernelScene_Itf, public CdnPublisher {
public:
  explicit SgTestScene(zp::CdnDatabase& db) : db(db), manager(&db) {}

  zp::CsgMaterialMgr* GetMaterialMgr() override { return &manager; }
  int GetSelectionMode() const override { return mode; }
  void CollectSelectedEntities(std::vector<zp::CdnEntity*>& out) override;
  void SelectEntity(zp::CdnEntity* node, bool notify) override;
  void SelectEntities(const std::vector<zp::CdnEntity*>& nodes, bool notify) override;
  void DeselectEntities(const std::vector<zp::CdnEntity*>& nodes, bool notify) override;
  void SelectMaterials(const std::vector<zp::CdnElementNamed*>& elements, bool notify) override;
  void DeselectMaterials(const std::vector<zp::CdnElementNamed*>& materials, bool notify) override;
  void DeselectMappingGroups(const std::vector<zp::CdnElementNamed*>& groups, bool notify) override;
  std::vector<zp::CdnElementNamed*> GetSelectedMaterials() override;
  std::vector<zp::CdnElementNamed*> GetSelectedMappingGroups() override;
  zp::CdnTopoMesh* GetTopoMesh(zp::CdnEntity* node) override;
  void InvalidateMeshCaches(zp::CdnEntity* mesh) override;
  bool IsLocatorNode(const zp::CdnEntity* node) const override;
  bool GetWorldSpaceFrame(zp::CdnEntity* worldSpace, zp::CsgTransformParams& params, double& scaleRatio) override;
  // Moves every mesh by (ratio, 0, 0) (back on undo) and records the call.
  void ReexpressInWorldSpace(zp::CdnEntity* worldSpace, const zp::CsgTransformParams& params, double scaleRatio,
                             bool undo) override;

  struct Reexpression {
    zp::CdnEntity* worldSpace;
    double ratio;
    bool undo;
  };
  zp::CdnDatabase& db;
  zp::CsgMaterialMgr manager;
  int mode = 16;
  std::vector<Reexpression> reexpressed;

private:
  void SetFlags(const std::vector<zp::CdnElementNamed*>& elements, bool on, bool notify);
};

// The main, shot and progress kernels with the scene-graph kernel, joined
// as the application kernel joins them, and the test scene set.
class SgTestKernel : public TestApplicationKernel, public zp::CsgKernel {
public:
  explicit SgTestKernel(zp::CdnPreferencesKernel* preferences = nullptr);
  ~SgTestKernel() override;
  void RefreshItem(std::int32_t itemId) override {
    refreshed.push_back(itemId);
    zp::CsgKernel::RefreshItem(itemId);
  }
  zp::CsgKernel& Sg() { return *this; }
  SgTestScene& Scene() { return *m_testScene; }
  zp::CdnDatabase& Db() { return TestApplicationKernel::Db(); }
  int UndoCount() { return TestApplicationKernel::Main().CanUndo(); }
  int RedoCount() { return TestApplicationKernel::Main().CanRedo(); }
  int Undo() { return TestApplicationKernel::Main().UndoSteps(1); }
  int Redo() { return TestApplicationKernel::Main().RedoSteps(1); }
  std::vector<CdnString> UndoLabels();

  std::vector<std::int32_t> refreshed;

private:
  std::unique_ptr<SgTestScene> m_testScene;
};

// Every entity (class, name, flags, parent, children, matrix, properties;
// meshes with faces, owners, corner records, selections), material, mapping
// group and selection, one line each, in id order.
std::string DumpScene(zp::CdnDatabase& db, zp::CsgKernelScene_Itf& scene);
// Sub ids of the scene-graph notifications (type 15000000) recorded, in order.
std::vector<std::int32_t> SceneGraphSubIds(const NotificationRecorder& recorder);
// Every violated half-edge invariant of every mesh of the database.
std::string CheckAllMeshes(zp::CdnDatabase& db, zp::CsgKernelScene_Itf& scene);
