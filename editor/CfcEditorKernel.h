// CfcEditorKernel: the application kernel of the editor window with the
// application scene it edits: the one CfckKernel (every sub-kernel over one
// data server), the scene built on its project and the link through which
// the scene-graph part reaches that scene. Lives as long as the editor
// window. GUI thread only.
#pragma once

#include "database/elements/CdnEntity.h"  // before the kernel: its locator part names it
#include "kernel/application/CfckKernel.h"

#include <memory>

namespace zp {
inline namespace kernel_base {
class CdnPreferencesKernel;
}  // namespace kernel_base
inline namespace scenegraph_kernel {
class CsgSceneKernelLink;
}  // namespace scenegraph_kernel
inline namespace editor {

class CfcScene;

class CfcEditorKernel {
public:
  explicit CfcEditorKernel(CdnPreferencesKernel* preferences);
  ~CfcEditorKernel();
  CfcEditorKernel(const CfcEditorKernel&) = delete;
  CfcEditorKernel& operator=(const CfcEditorKernel&) = delete;

  CfckKernel& Kernel() { return *m_kernel; }
  CdnKernel& Main() { return m_kernel->Main(); }
  CshotKernel& Shots() { return m_kernel->Shots(); }
  CdnProgressKernel& Progress() { return m_kernel->Progress(); }
  CfckFacetorKernel& App() { return m_kernel->Application(); }
  CdnDataServer& Server() { return m_kernel->Server(); }
  CdnDatabase* Database() { return m_kernel->GetCurrentDatabase(); }
  CfcScene& Scene() { return *m_scene; }
  CdnString GetDocumentName() { return Main().GetDocumentName(); }

private:
  std::unique_ptr<CfckKernel> m_kernel;
  std::unique_ptr<CfcScene> m_scene;
  std::unique_ptr<CsgSceneKernelLink> m_link;
};

}  // namespace editor
}  // namespace zp
