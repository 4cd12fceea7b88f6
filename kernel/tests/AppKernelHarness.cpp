/*
 * Sets up a kernel with a scene attached for tests, and answers small questions about its undo
 * steps, mapping groups, texture coordinates and images. The constructor sets the working
 * directory before the kernel takes the preferences, then builds the scene on the kernel's project
 * and the link on the scene.
 */
#include "AppKernelHarness.h"

#include "imaging/model/CdnImageT.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/meshes/CsgMesh.h"

#include <sstream>

using namespace zp;

AppKernelHarness::AppKernelHarness() {
  LoadKernelTestMessages();
  preferences.GetPreferences().SetWorkingDir(work.Path());
  kernel = std::make_unique<CfckKernel>(&preferences);
  scene = std::make_unique<CsgScene>(&kernel->Main().GetProject());
  link = std::make_unique<CsgSceneKernelLink>(scene.get());
  kernel->SetScene(link.get());
}

AppKernelHarness::~AppKernelHarness() {
  // The undo list is emptied while scene and link still exist. The kernel holds a plain pointer to
  // the link, so it is detached before the reset; the scene goes before the kernel whose project
  // it uses.
  kernel->Main().ClearUndo();
  kernel->SetScene(nullptr);
  link.reset();
  scene.reset();
  kernel.reset();
}

int AppKernelHarness::Steps() {
  std::vector<CdnString> labels;
  kernel->Main().GetActionManager().GetUndoLabels(labels);
  return static_cast<int>(labels.size());
}

std::string AppKernelHarness::LastStep() {
  std::vector<CdnString> labels;
  kernel->Main().GetActionManager().GetUndoLabels(labels);
  return labels.empty() ? std::string() : labels.back().ToUtf8();
}

CsgMappingGroup* AppKernelHarness::GroupOf(CdnEntity* mesh) {
  CsgMaterialMgr groups(&Db());
  const CdnCollection<CsgMappingGroup*> all = groups.GetMappingGroupsOfMesh(mesh->GetId());
  return all.Count() ? all.Values().front() : nullptr;
}

// Returns a description of the first bad corner, or an empty string if there is none, which
// includes a mesh without faces.
std::string AppKernelHarness::UVsOutsideUnitSquare(CsgMesh* mesh) {
  constexpr double kSlack = 1e-6;  // single-precision scaling of the packer
  for (CdnFace* face : mesh->GetFaces()) {
    std::vector<CdnHalfEdge*> corners;
    face->CollectHalfEdges(corners);
    for (CdnHalfEdge* h : corners) {
      CdnTopoVect uv;
      std::ostringstream text;
      if (!h->GetUVValue(uv)) return "corner without a record";
      if (uv.x < -kSlack || uv.x > 1 + kSlack || uv.y < -kSlack || uv.y > 1 + kSlack || uv.z != 0) {
        text << "uv " << uv.x << ',' << uv.y << ',' << uv.z;
        return text.str();
      }
    }
  }
  return std::string();
}

// The pixel is filled in the order blue, green, red, unlike the parameters. The caller owns the
// image.
CdnImage* MakeRgbaImage(int w, int h, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  auto* image = new CdnImageT<CdnRGBA>(w, h, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image->At(x, y) = CdnRGBA{blue, green, red, 255};
  return image;
}

// Looks at the first pixel only; -1 means another pixel type or a null image.
int RedOf(CdnImage* image) {
  if (auto* rgba = dynamic_cast<CdnImageT<CdnRGBA>*>(image)) return rgba->At(0, 0).red;
  if (auto* rgb = dynamic_cast<CdnImageT<CdnColor>*>(image)) return rgb->At(0, 0).red;
  return -1;
}
