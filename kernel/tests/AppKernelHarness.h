// Test support of the application kernel: the kernel over the scene graph's
// own scene, with a preferences kernel whose working folder is a temporary
// folder of the test.
#pragma once

#include "SgKernelFixture.h"

#include "kernel/application/CfckKernel.h"
#include "kernel/base/CdnPreferencesKernel.h"
#include "kernel/scenegraph/CsgSceneKernelLink.h"
#include "scenegraph/nodes/CsgScene.h"

#include <memory>
#include <string>

namespace zp {
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace scenegraph {
class CsgMesh;
}  // namespace scenegraph
}  // namespace zp

class AppKernelHarness {
public:
  AppKernelHarness();
  // The history goes first, then the scene, then the kernel.
  ~AppKernelHarness();

  zp::CfckKernel& K() { return *kernel; }
  zp::CdnDatabase& Db() { return *kernel->GetCurrentDatabase(); }
  zp::CsgKernelScene_Itf& Link() { return *link; }
  std::string Dump() { return DumpScene(Db(), *link); }
  // Undo steps (groups and single actions) on the stack, and the newest's label.
  int Steps();
  std::string LastStep();
  // Adds the mesh as one undo step and answers it.
  template <class Mesh> Mesh* Add(Mesh* mesh) {
    kernel->SceneGraph().AddObject(mesh, false, false);
    return mesh;
  }
  // The first mapping group of the mesh; null when none.
  zp::CsgMappingGroup* GroupOf(zp::CdnEntity* mesh);
  // Every corner's (u, v) lies in 0..1 (within rounding of single
  // precision); the text of the first that does not, else empty.
  static std::string UVsOutsideUnitSquare(zp::CsgMesh* mesh);

  TempFolder work;
  zp::CdnPreferencesKernel preferences;
  std::unique_ptr<zp::CfckKernel> kernel;
  std::unique_ptr<zp::CsgScene> scene;
  std::unique_ptr<zp::CsgSceneKernelLink> link;
};

// A w x h 8-bit RGBA image of one colour.
zp::CdnImage* MakeRgbaImage(int w, int h, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// The red channel of pixel (0, 0) of an 8-bit image; -1 for none.
int RedOf(zp::CdnImage* image);
