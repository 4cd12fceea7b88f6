// CvbProjectSession: the kernel and scene a project file is loaded into and
// saved from without a GUI (the scene graph present, so that the scene's
// cameras and meshes load and save as the client's do).
#pragma once

#include "database/elements/CdnDatabase.h"
#include "kernel/application/CfckKernel.h"
#include "kernel/base/CdnPreferencesKernel.h"
#include "kernel/scenegraph/CsgSceneKernelLink.h"
#include "scenegraph/nodes/CsgScene.h"

#include <memory>

namespace zp {
inline namespace localbatch {

class CvbProjectSession {
public:
  CvbProjectSession();
  ~CvbProjectSession();
  CvbProjectSession(const CvbProjectSession&) = delete;
  CvbProjectSession& operator=(const CvbProjectSession&) = delete;

  CfckKernel& Kernel() { return *m_kernel; }
  // Null before a project was loaded or made.
  CdnDatabase* Database() { return m_kernel->GetCurrentDatabase(); }

private:
  CdnPreferencesKernel m_preferences;
  std::unique_ptr<CfckKernel> m_kernel;
  std::unique_ptr<CsgScene> m_scene;
  std::unique_ptr<CsgSceneKernelLink> m_link;
};

}  // namespace localbatch
}  // namespace zp
