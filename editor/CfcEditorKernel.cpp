#include "editor/CfcEditorKernel.h"

#include "kernel/scenegraph/CsgSceneKernelLink.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcScene.h"
#include "toolcore/CfcSnapEvent.h"

namespace zp {
inline namespace editor {

CfcEditorKernel::CfcEditorKernel(CdnPreferencesKernel* preferences)
    : m_kernel(std::make_unique<CfckKernel>(preferences)) {
  m_scene = std::make_unique<CfcScene>(&m_kernel->Main().GetProject());
  m_scene->SetKernel(m_kernel.get());
  m_link = std::make_unique<CsgSceneKernelLink>(m_scene.get());
  m_kernel->SetScene(m_link.get());
  // The snap states pick this scene, read the tools' records here and show
  // their label as the scene's message, faded by the active view's timer 11.
  CfcSnapEvent::SetScene(m_scene.get());
  CfcSnapEvent::SetPropertiesSource([this](std::int32_t id) { return App().GetToolProperties(id); });
  CfcScene* scene = m_scene.get();
  CfcSnapEvent::SetLabelSink([scene](const CdnString& text, int x, int y) {
    Cfc3DView* view = GetActive3DView();
    if (text.IsEmpty()) {
      scene->SetMessageFade(0);
      if (view) view->StopTimer(11);
      return;
    }
    scene->SetMessage(text.ToQString(), 255);
    scene->SetMessageAnchor(x, y, true);
    if (view) view->StartTimer(11, 60);
  });
}

CfcEditorKernel::~CfcEditorKernel() {
  if (CfcSnapEvent::GetScene() == m_scene.get()) {
    CfcSnapEvent::SetScene(nullptr);
    CfcSnapEvent::SetPropertiesSource(nullptr);
    CfcSnapEvent::SetLabelSink(nullptr);
  }
  // The undo history refers to the scene: it goes first, the kernel last.
  m_kernel->Main().ClearUndo();
  m_kernel->SetScene(nullptr);
  m_link.reset();
  m_scene.reset();
  m_kernel.reset();
}

}  // namespace editor
}  // namespace zp
