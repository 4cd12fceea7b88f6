/*
 * Forwards the events of a camera tool to the single installed handler object, passing the tool
 * itself along so that the handler can reach its drag flag and orbit editor. The pivot, its
 * distance and the navigation settings are static, so a change made through one tool holds for
 * all.
 */
#include "toolcore/CfcCameraTool.h"

#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "toolcore/CfcViewTransition.h"

namespace zp {
inline namespace toolcore {

CdnVect3<double> CfcCameraTool::s_pivot{0, 0, 0};
double CfcCameraTool::s_pivotDistance = 10.0;
bool CfcCameraTool::s_lockAtNearestCamera = false;
bool CfcCameraTool::s_invertZoomWheel = true;
IfcCameraToolHandlers* CfcCameraTool::s_handlers = nullptr;

// Every camera tool starts with no flight in progress.
CfcCameraTool::CfcCameraTool() { CfcViewTransition::Get().Stop(); }
// Defined here because destroying orbitEditor needs the complete CsgFreeCamEditor, which the
// header only forward declares.
CfcCameraTool::~CfcCameraTool() = default;

void CfcCameraTool::OnButtonDown(CdnToolEvent& event) {
  dragged = false;
  if (s_handlers) s_handlers->OnButtonDown(*this, event);
}

void CfcCameraTool::OnButtonUp(CdnToolEvent& event) {
  if (s_handlers) s_handlers->OnButtonUp(*this, event);
  // Cleared after the handler has run, so that the handler can still tell a click from a drag.
  dragged = false;
}

void CfcCameraTool::OnButtonDblClk(CdnToolEvent& event) {
  if (s_handlers) s_handlers->OnButtonDblClk(*this, event);
}

void CfcCameraTool::OnMouseDrag(CdnToolEvent& event) {
  dragged = true;
  if (s_handlers) s_handlers->OnMouseDrag(*this, event);
}

void CfcCameraTool::OnWheel(CdnToolEvent& event) {
  if (s_handlers) s_handlers->OnWheel(*this, event);
}

bool CfcCameraTool::GetSnappedPointAt(CdnToolEvent& event, CdnVect3<double>& out) {
  // Without a handler the result is false and `out` keeps the caller's value.
  return s_handlers && s_handlers->GetSnappedPointAt(*this, event, out);
}

bool CfcCameraTool::PickPivotFromMarkers(CdnToolEvent& event) {
  return s_handlers && s_handlers->PickPivotFromMarkers(*this, event);
}

void CfcCameraTool::ZoomShotImageAtCursor(CdnToolEvent& event, double amount, CdnView* view) {
  if (s_handlers) s_handlers->ZoomShotImageAtCursor(*this, event, amount, view);
}

bool CfcCameraTool::IsAnimating() { return CfcViewTransition::Get().IsRunning(); }

void CfcCameraTool::BeginOrbit(CdnToolEvent& event) {
  if (s_handlers) s_handlers->BeginOrbit(*this, event);
}

void CfcCameraTool::OrbitDrag(CdnToolEvent& event) {
  if (s_handlers) s_handlers->OrbitDrag(*this, event);
}

void CfcCameraTool::EndOrbit(CdnToolEvent& event) {
  if (s_handlers) s_handlers->EndOrbit(*this, event);
  // The editor must outlive the handler call; the reset also happens when no handler is installed.
  orbitEditor.reset();
}

}  // namespace toolcore
}  // namespace zp
