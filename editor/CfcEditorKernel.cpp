#include "editor/CfcEditorKernel.h"

#include "scenegraph/kernel/CsgSceneKernelLink.h"
#include "editor/CfcScene.h"

CfcEditorKernel::CfcEditorKernel(CdnPreferencesKernel* preferences)
    : m_kernel(std::make_unique<CfckKernel>(preferences)) {
  m_scene = std::make_unique<CfcScene>(&m_kernel->Main().GetProject());
  m_link = std::make_unique<CsgSceneKernelLink>(m_scene.get());
  m_kernel->SetScene(m_link.get());
}

CfcEditorKernel::~CfcEditorKernel() {
  // The undo history refers to the scene: it goes first, the kernel last.
  m_kernel->Main().ClearUndo();
  m_kernel->SetScene(nullptr);
  m_link.reset();
  m_scene.reset();
  m_kernel.reset();
}
