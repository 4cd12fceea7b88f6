/*
 * Draws three arrows and three faces in a small square viewport beside an anchor point and finds
 * the one under the pointer. OnMouseMove runs Pick, which sends the same drawing through OpenGL
 * selection mode and stores the nearest name in item; the next normal draw highlights that item.
 * Since both passes share Draw, the visible shapes and their pick areas stay in step. A choice is
 * held apart in m_chosen and handed out once by DrawAndChoose.
 */
#include "tools/CfcSnappingMenu.h"

#include "editor/Cfc3DView.h"
#include "framework/CdnMatrix44.h"
#include "framework/CdnTool.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace zp {
inline namespace tools {

namespace {

// The layout's measures, from one arm length (single precision as drawn).
struct MenuShape {
  // Members are initialised in this order, each from earlier ones, so they must not be rearranged.
  // With L = 0.8: a = 0.4, b = 0.693, d = 0.346, e = f = 0.2, g = 0.173. The factors 0.5 and 0.866
  // set the arms 120 degrees apart.
  float L = 0.8f;
  float a = 0.5f * L;
  float b = 0.866f * L;
  float c = 0.5f * L;
  float d = b / 2;
  float e = a / 2;
  float f = 0.25f * L;
  float g = std::sqrt(3.0f) * f / 2;
};

const MenuShape& SnapMenuShape() {
  static const MenuShape shape;
  return shape;
}

void SnapMenuColour(int r, int g, int b, bool highlighted) {
  glColor4ub(GLubyte(r), GLubyte(g), GLubyte(b), GLubyte(highlighted ? 255 : 150));
}

}  // namespace

CfcSnappingMenu::~CfcSnappingMenu() = default;

// Must agree with the glOrtho box and the viewport in Draw: -kHalfExtent falls on the square's
// left or bottom edge, 0 on its middle.
CdnVect2<double> CfcSnappingMenu::MenuToViewport(int anchorX, int anchorY, const CdnVect2<double>& m) {
  const double scale = kSize / (2 * kHalfExtent);
  return {anchorX + kLeft + (m.x + kHalfExtent) * scale, anchorY + kBottom + (m.y + kHalfExtent) * scale};
}

// The choice is cleared as it is read, so a second call returns 0 until another one is stored.
int CfcSnappingMenu::DrawAndChoose(CsgDrawContext* ctx) {
  if (ctx && ctx->GetCamera()) Draw(ctx);
  const int chosen = m_chosen;
  m_chosen = 0;
  return chosen;
}

void CfcSnappingMenu::DrawItems() const {
  const MenuShape& s = SnapMenuShape();
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glShadeModel(GL_FLAT);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glLineWidth(2);

  struct Arrow {
    int name;
    int r, g, b;
    float tipX, tipY;
    float head[4];  // the two back corners of the head
  };
  const Arrow arrows[3] = {
      {kAxisY, 0, 255, 0, 0, s.L, {s.f / 2, s.L - s.g, -s.f / 2, s.L - s.g}},
      {kAxisX, 255, 0, 0, s.b, -s.a, {s.b - s.f, -s.a, s.b - s.f / 2, s.g - s.a}},
      {kAxisZ, 0, 0, 255, -s.b, -s.a, {s.f / 2 - s.b, s.g - s.a, s.f - s.b, -s.a}},
  };
  for (const Arrow& arrow : arrows) {
    const bool lit = item == arrow.name;
    glPushMatrix();
    // The name must be loaded before glBegin, as OpenGL does not allow it between glBegin and
    // glEnd. In normal rendering it has no effect.
    glLoadName(GLuint(arrow.name));
    SnapMenuColour(arrow.r, arrow.g, arrow.b, lit);
    if (lit) {
      glScalef(1.2f, 1.2f, 1);
      if (arrow.name == kAxisY) glLineWidth(3);
    }
    glBegin(GL_LINES);
    if (arrow.name == kAxisY) {
      glVertex2f(arrow.tipX, arrow.tipY);
      glVertex2f(0, 0);
    } else {
      glVertex2f(0, 0);
      glVertex2f(arrow.tipX, arrow.tipY);
    }
    glEnd();
    glBegin(GL_POLYGON);
    glVertex2f(arrow.tipX, arrow.tipY);
    glVertex2f(arrow.head[0], arrow.head[1]);
    glVertex2f(arrow.head[2], arrow.head[3]);
    glEnd();
    glLineWidth(2);
    glPopMatrix();
  }

  glPolygonOffset(2, 2);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glEnable(GL_DEPTH_TEST);
  struct Face {
    int name;
    int r, g, b;
    float v[8];
  };
  // Each face lies between the two arms it is not named after and reaches half-way along them:
  // kPlaneX has corners at half the Z tip, (-0.346, -0.2), and half the Y tip, (0, 0.4).
  const Face faces[3] = {
      {kPlaneX, 255, 0, 0, {0, 0, -s.d, -s.e, -s.d, s.e, 0, s.c}},
      {kPlaneZ, 0, 0, 255, {0, 0, s.d, -s.e, s.d, s.e, 0, s.c}},
      {kPlaneY, 0, 255, 0, {0, 0, -s.d, -s.e, 0, -s.c, s.d, -s.e}},
  };
  for (const Face& face : faces) {
    const bool lit = item == face.name;
    glPushMatrix();
    glLoadName(GLuint(face.name));
    SnapMenuColour(face.r, face.g, face.b, lit);
    if (lit) glScalef(1.2f, 1.2f, 1);
    glBegin(GL_POLYGON);
    for (int i = 0; i < 4; ++i)
      glVertex2f(face.v[2 * i], face.v[2 * i + 1]);
    glEnd();
    glPopMatrix();
  }
  glPopAttrib();
}

void CfcSnappingMenu::Draw(CsgDrawContext* ctx) {
  CsgCamera* camera = ctx ? ctx->GetCamera() : nullptr;
  if (!camera) return;
  // The camera's projection, loaded by the view or the pick set-up, is
  // cancelled so that only the pick matrix (if any) stays before the box.
  const std::array<double, 16> projection = camera->GetProjectionMatrix();
  CdnMatrix44 p;
  for (int i = 0; i < 16; ++i)
    p.Data()[i] = projection[std::size_t(i)];
  const CdnMatrix44 inverse = p.Inverse();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMultMatrixd(inverse.Data());
  glOrtho(-kHalfExtent, kHalfExtent, -kHalfExtent, kHalfExtent, -kHalfExtent, kHalfExtent);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  GLint saved[4];
  // The matrix stacks do not hold the viewport, so it is read here and set back by hand.
  glGetIntegerv(GL_VIEWPORT, saved);
  glViewport(x + kLeft, y + kBottom, kSize, kSize);
  DrawItems();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glViewport(saved[0], saved[1], saved[2], saved[3]);
}

bool CfcSnappingMenu::Pick(CsgDrawContext* ctx, const CdnVect2<int>& point) {
  CsgCamera* camera = ctx ? ctx->GetCamera() : nullptr;
  // Cleared before drawing, so that the selection pass meets the items at their normal size,
  // without the 1.2 highlight scale, and a miss leaves -1.
  item = -1;
  if (!camera) return false;
  camera->LoadGLMatrices();
  const int viewport[4] = {x + kLeft, y + kBottom, kSize, kSize};
  camera->LoadPickMatrixAround(ctx, point, viewport, ctx->GetSnappingTolerance());
  std::uint32_t* buffer = ctx->GetSelectBuffer();
  glSelectBuffer(ctx->GetSelectBufferSize(), buffer);
  glRenderMode(GL_SELECT);
  glInitNames();
  // glLoadName needs an entry on the name stack to replace.
  glPushName(0);
  Draw(ctx);
  // Leaving selection mode returns the hit count, or a negative number if the buffer overflowed;
  // that counts as a miss.
  const int hits = glRenderMode(GL_RENDER);
  if (hits < 1) return false;
  std::uint32_t names[2] = {0, 0};
  ctx->GetNearestHit(hits, names);
  item = int(names[0]);
  return true;
}

bool CfcSnappingMenu::OnMouseMove(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.GetView());
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return false;
  view->makeCurrent();
  const int before = item;
  const bool hit = Pick(ctx, ctx->FlipY(CdnVect2<int>{event.x, event.y}));
  // Leaving the menu changes item to -1 and so also returns true once, with a redraw that removes
  // the highlight.
  if (item != before) {
    changed = true;
    view->Refresh();
    return true;
  }
  return hit;
}

void CfcSnappingMenu::Refresh(CdnToolEvent& event) {
  if (auto* view = dynamic_cast<Cfc3DView*>(event.GetView())) view->Refresh();
}

}  // namespace tools
}  // namespace zp
