// The 3D view's epipolar guide lines and marker symbols over a photo.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewSplitter.h"
#include "editor/IfcEditorTools.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "toolcore/CfcEpipolarSegment.h"
#include "toolcore/CfcViewTransition.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace zp {
// Draws over the 3D view what the photos say about its locators: lines from solved cameras through
// their markers of the one selected locator, and a star at the marker of each shown locator in the
// view's own photo. DrawEpipolarLines also refills m_guideSegments, through AddGuideSegment, for
// the tools to snap to. Its vertices are world points, so the scene's matrices must be loaded when
// it is called, while DrawMarkerSymbols loads a flat projection of the view's size and then puts
// the former one back. Both change OpenGL state between a push and a pop, which must stay paired
// on every path.
inline namespace editor {

namespace {

using GuideVec = CdnVect3<double>;

CdnColour GuidePreferenceColour(const CdnPreferences* preferences, CdnColour (CdnPreferences::*get)() const,
                                CdnColour fallback) {
  return preferences ? (preferences->*get)() : fallback;
}

// The colour of the active photo's items, which every view shares.
CdnColour GuideHighlightColour(const CdnPreferences* preferences) {
  return GuidePreferenceColour(preferences, &CdnPreferences::GetActiveHandleColor, CdnPreferences::Rgb(255, 255, 0));
}

void GuideColour(const CdnColour& c, double alpha) { glColor4d(c.red / 255.0, c.green / 255.0, c.blue / 255.0, alpha); }

// The camera has its photo as background: solved, and the photo there.
bool GuideHasBackground(const CsgCamera* camera, CdnDatabase* db) {
  if (!camera || !camera->IsCalibrated() || !db) return false;
  CdnShot* shot = db->GetShot(camera->GetShotId());
  return shot && shot->IsImagePresent();
}

// The world point of a marker seen by a camera: a photo point on its image
// plane, or a 3D point in its camera frame.
GuideVec GuideMarkerWorld(const CdnMarker& marker, const CsgCamera& camera) {
  if (marker.is3D) return camera.CameraPointToWorld({marker.x, marker.y, marker.z});
  double x = 0, y = 0;
  marker.GetImagePoint(x, y);
  return camera.ImagePointToWorld({x, y});
}

// A four-pointed star in the unit square: outline or filled.
void GuideMarkerGlyph(bool filled) {
  static const double star[8][2] = {{0, 0.5},  {0.12, 0.12},   {0.5, 0},  {0.12, -0.12},
                                    {0, -0.5}, {-0.12, -0.12}, {-0.5, 0}, {-0.12, 0.12}};
  if (filled) {
    // The star is notched between its tips, so it is not a convex polygon that could be filled
    // directly. A fan from its centre fills it, and k runs to 8 so that the first tip comes again
    // and closes the last triangle.
    glBegin(GL_TRIANGLE_FAN);
    glVertex2d(0, 0);
    for (int k = 0; k <= 8; ++k)
      glVertex2d(star[k % 8][0], star[k % 8][1]);
    glEnd();
  } else {
    glBegin(GL_LINE_LOOP);
    for (const auto& p : star)
      glVertex2d(p[0], p[1]);
    glEnd();
  }
}

}  // namespace

void Cfc3DView::AddGuideSegment(double x1, double y1, double x2, double y2) {
  CfcApp* window = EditorWindow();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  // The test is on m_camera, the view's camera, not on the one whose marker gave the line: without
  // a photo behind the view the line is still drawn, but no segment is kept.
  if (GuideHasBackground(m_camera.get(), db)) m_guideSegments.push_back({x1, y1, x2, y2});
}

void Cfc3DView::DrawEpipolarLines() {
  CfcApp* window = EditorWindow();
  if (!window || !GetActive3DView() || !m_shotCamera || !m_shotCamera->IsCalibrated()) return;
  IfcEditorTools* tools = window->GetEditorTools();
  if (!tools || !tools->SelectedToolUsesGuides() || !m_context->GetDrawGuidingLines()) return;
  // Emptied before the selection is checked, so that with no entity or several selected no segment
  // of an earlier locator remains.
  m_guideSegments.clear();
  CfcEditorKernel* kernel = window->GetKernel();
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db || db->GetSelection(4).Count() != 1) return;
  const std::int32_t shotA = m_shotCamera->GetShotId();
  CdnShot* shot = db->GetShot(shotA);
  if (!shot) return;
  const CdnPreferences* preferences = EditorPreferences();
  const CdnColour guiding =
      GuidePreferenceColour(preferences, &CdnPreferences::GetGuidingLinesColor, CdnPreferences::Rgb(255, 128, 0));
  const CdnColour highlight = GuideHighlightColour(preferences);
  Cfc3DView* active = GetActive3DView();
  const std::int32_t shotB = active && active->GetShotCamera() ? active->GetShotCamera()->GetShotId() : -1;

  CdnDequeIterator<std::int32_t> selection = db->GetSelection(4);
  auto* locator = dynamic_cast<CsgLocator*>(db->GetEntity(selection.Current()));
  if (!locator || !locator->IsShownInHierarchy()) return;
  // From here to glPopAttrib the loop may skip a camera but must not return, or the attribute
  // stack would keep this entry.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glLineWidth(static_cast<float>(m_context->GetLineWidth() * 0.25));

  const double w = shot->GetWidth(), h = shot->GetHeight();
  CdnBox3D box;
  kernel->Scene().GetSceneBox(box, true, true);
  const GuideVec extents = box.GetSize();
  for (CdnMapIterator<CdnEntity*> it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* e = dynamic_cast<CsgCamera*>(it.Current());
    if (!e || !e->IsCalibrated()) continue;
    const GuideVec g = e->PointToWorld({0, 0, 0});
    const CdnMarker* marker = locator->GetMarker(e->GetShotId());
    // The view's own camera is left out only while the view is on its photo. Away from it, its
    // line is drawn like the others.
    const bool ownPhoto = m_onShot && e->GetShotId() == shotA;
    // Every other solved photo, a panorama among them, gets its ray and the
    // segment the tools snap to.
    if (marker && !ownPhoto) {
      const GuideVec m = GuideMarkerWorld(*marker, *e);
      const GuideVec dir = m - g;
      CdnVect2<double> ends[2];
      ComputeVisibleEpipolarSegment(*m_shotCamera, w, h, g, m, ends);
      GuideColour(e->GetShotId() == shotB ? highlight : guiding, 220 / 255.0);
      const double length = extents.Length();
      // Makes the line as long as the scene box's diagonal, whatever the marker's distance: with a
      // diagonal of 50 and a dir of length 2 the factor is 25. The lower bound keeps a marker at
      // the camera's centre from dividing by zero.
      const GuideVec far = g + dir * (length / std::max(dir.Length(), 1e-300));
      glBegin(GL_LINES);
      glVertex3d(g.x, g.y, g.z);
      glVertex3d(far.x, far.y, far.z);
      glEnd();
      AddGuideSegment(ends[0].x, ends[0].y, ends[1].x, ends[1].y);
      continue;
    }
    // A camera with a marker gets this far only if it is the view's own photo, as the others left
    // at the continue above. One without a marker stops at the cubeMarker test. No segment is
    // added here.
    if (auto* cubic = dynamic_cast<CsgCubicCamera*>(e)) {
      const CdnMarker* cubeMarker = locator->GetMarker(cubic->GetShotId());
      if (!cubeMarker) continue;
      const GuideVec m = GuideMarkerWorld(*cubeMarker, *cubic);
      const double e3 = std::max({extents.x, extents.y, extents.z});
      GuideColour(cubic->GetShotId() == shotB ? highlight : guiding, 1.0);
      glLineWidth(static_cast<float>(m_context->GetLineWidth()));
      // The direction is not brought to length 1, so the marker's distance counts: with a largest
      // box side of 10, a distance of 1 gives a line of 50 and a distance of 2 one of 100.
      const GuideVec far = g + (m - g) * (5 * e3);
      glBegin(GL_LINES);
      glVertex3d(g.x, g.y, g.z);
      glVertex3d(far.x, far.y, far.z);
      glEnd();
    }
  }
  glPopAttrib();
}

void Cfc3DView::DrawMarkerSymbols() {
  CfcApp* window = EditorWindow();
  IfcEditorTools* tools = window ? window->GetEditorTools() : nullptr;
  if (!window || (tools && tools->CurrentToolOrbits()) || CfcViewTransition::Get().IsRunning()) return;
  CfcEditorKernel* kernel = window->GetKernel();
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db || kernel->Scene().IsStitchDisplayMode()) return;
  if (!IsOnShot() || !GuideHasBackground(m_camera.get(), db) || !m_context->GetDrawLocators()) return;
  if (!m_shotCamera || !db->GetShot(m_shotCamera->GetShotId())) return;
  std::vector<CsgLocator*> locators;
  for (CdnMapIterator<CdnEntity*> it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* node = dynamic_cast<CsgLocator*>(it.Current());
        node && !node->IsAutoLocator() && node->IsShownInHierarchy())
      locators.push_back(node);
  if (locators.empty()) return;
  const double left = 0, right = m_width, bottom = 0, top = m_height;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // The matrices are not part of the saved attributes and are pushed one by one below.
  // GL_TRANSFORM_BIT covers the matrix mode, GL_COLOR_BUFFER_BIT the blend function, and the
  // client push above the unpack alignment.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT | GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(left, right, bottom, top);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslated(0.375, 0.375, 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const CdnPreferences* preferences = EditorPreferences();
  const CdnColour markerColour =
      GuidePreferenceColour(preferences, &CdnPreferences::GetMarkerColor, CdnPreferences::Rgb(0, 0, 255));
  const CdnColour highlight = GuideHighlightColour(preferences);
  CsgTransformed* activeNode = kernel->Scene().GetActiveNode();
  for (CsgLocator* node : locators) {
    const CdnMarker* marker = node->GetMarkerInCamera(m_shotCamera);
    if (!marker) continue;
    CdnVect2<double> at;
    if (marker->is3D) {
      // A 3D marker may have no place in the viewport; its symbol is then left out, as at has no
      // usable value.
      if (!m_context->MarkerToViewport({marker->x, marker->y, marker->z}, at)) continue;
    } else {
      double x = 0, y = 0;
      marker->GetImagePoint(x, y);
      at = m_context->ImagePointToViewport({x, y});
    }
    // The glyph's y runs upwards like the viewport's.
    const double x = at.x, y = at.y;
    const bool highlighted = node == activeNode;
    // The star spans one unit, so the scale is its size from tip to tip. It looks the same after a
    // quarter turn: 90 degrees shows it upright, and 100 tilts the active node's larger star by
    // 10.
    const double scale = highlighted ? 16 : 14, angle = highlighted ? 100 : 90;
    glColor4d(1, 1, 1, 1);
    glColor4d(0, 0, 0, 0.8);
    glPushMatrix();
    glTranslated(x - 1, y, 0);
    glScaled(scale, scale, 1);
    glRotated(angle, 0, 0, 1);
    GuideMarkerGlyph(false);
    glPopMatrix();
    // The colour follows the selection while size and tilt follow the active node, so the two can
    // differ.
    GuideColour(node->IsSelected() ? highlight : markerColour, 80 / 255.0);
    GuideVec local;
    glPushMatrix();
    glTranslated(x, y, 0);
    glScaled(scale, scale, 1);
    glRotated(angle, 0, 0, 1);
    // Filled when the locator has a local point, an outline otherwise. The point's value is not
    // used.
    GuideMarkerGlyph(node->GetLocalPoint(local));
    glPopMatrix();
  }
  // Each matrix is popped under its own mode, and glPopAttrib follows, since it brings back the
  // matrix mode found on entry.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  glPopClientAttrib();
}

}  // namespace editor
}  // namespace zp
