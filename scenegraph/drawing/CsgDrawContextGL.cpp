// The draw context's GL operations: the driver-vendor probe and the overlay
// shapes (arrows, two-colour dashed lines, the unit cube, the label box).
#include "framework/qt/CdnGLSymbols.h"
#include "framework/qt/CoglPort.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/nodes/CsgVectorOps.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace scenegraph {

namespace {
using csg_vec::Cross;
using csg_vec::Dot;
using csg_vec::Normalised;
using csg_vec::Vec;
void Vertex(const Vec& v) { glVertex3d(v.x, v.y, v.z); }
}  // namespace

// glGetString needs a current context, so the port's context is made current first; without a
// port, the caller must already have one current. A null result is passed on as an empty string.
void CsgDrawContext::ProbeVendor() {
  if (m_Port) m_Port->MakeCurrent();
  const GLubyte* vendor = glGetString(GL_VENDOR);
  SetVendor(vendor ? reinterpret_cast<const char*>(vendor) : "");
}

// Smoothing writes edge coverage into alpha, so it only shows with blending on. Nothing here
// switches these states back off.
void CsgDrawContext::SmoothLinesIfAntiAliased() const {
  if (!m_AntiAliasing) return;
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
}

// Heads are flat triangles turned towards the viewer: e is the eye, and crossing the shaft
// direction with the line of sight gives the sideways vector. With a head length of 8 and a ratio
// of 4, the base reaches 2 to each side.
void CsgDrawContext::DrawArrow(const Vec& from, const Vec& to, double size, double ratio, bool startHead, bool shaft) {
  const Vec dir = Normalised(to - from);
  const Vec e = m_Camera->PointToWorld({0, 0, 0});
  const Vec s1 = Normalised(Cross(dir, Normalised(from - e)));
  const Vec s2 = Normalised(Cross(dir, Normalised(to - e)));
  const int k = static_cast<int>(size);
  // The pixel size is converted at this tip; the start head converts again at its own, because
  // under perspective the same pixels span a different length there.
  const double l = PixelSizeToWorld(to, k), w = l / ratio;
  const Vec base = to - dir * l;
  glBegin(GL_POLYGON);
  Vertex(to);
  Vertex(base + s2 * w);
  Vertex(base - s2 * w);
  glEnd();
  Vec shaftStart = from;
  if (startHead) {
    const double l0 = PixelSizeToWorld(from, k), w0 = l0 / ratio;
    const Vec base0 = from + dir * l0;
    glBegin(GL_POLYGON);
    Vertex(from);
    Vertex(base0 + s1 * w0);
    Vertex(base0 - s1 * w0);
    glEnd();
    // The shaft starts at the head's base, so the line does not run through the tip.
    shaftStart = base0;
  }
  if (shaft) {
    glBegin(GL_LINES);
    Vertex(shaftStart);
    Vertex(base);
    glEnd();
  }
}

// Splits the line into n equal dashes, odd ones in the first colour and even ones in the second.
// For n = 5 the first pass draws dashes 1 and 3, the second 0, 2 and 4. With n at 0 or below
// nothing is drawn and no division happens.
void CsgDrawContext::DrawDashedLine(const Vec& from, const Vec& to, int n, const CdnColor& first,
                                    const CdnColor& second, std::uint8_t alpha) {
  const Vec d = to - from;
  const CdnColor* colours[2] = {&first, &second};
  for (int pass = 0; pass < 2; ++pass) {
    glColor4ub(colours[pass]->red, colours[pass]->green, colours[pass]->blue, alpha);
    glBegin(GL_LINES);
    for (int i = pass == 0 ? 1 : 0; i < n; i += 2) {
      Vertex(from + d * (double(i) / n));
      Vertex(from + d * (double(i + 1) / n));
    }
    glEnd();
  }
}

void CsgDrawContext::DrawUnitCube(bool filled) {
  if (m_UnitCubeList == 0) {
    m_UnitCubeList = glGenLists(1);
    glNewList(m_UnitCubeList, GL_COMPILE);
    // The ring runs round the y = 1 face, drops one vertical edge and runs round the y = -1 face;
    // edges adds the three remaining verticals.
    static const double ring[10][3] = {{-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},  {1, 1, -1},  {-1, 1, -1},
                                       {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}};
    static const double edges[6][3] = {{-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {1, 1, -1}, {1, -1, -1}};
    if (filled) {
      glBegin(GL_POLYGON);
      glNormal3d(0, 0, 1);
    } else {
      glBegin(GL_LINE_LOOP);
    }
    for (const auto& v : ring)
      glVertex3dv(v);
    glEnd();
    glBegin(GL_LINES);
    for (const auto& v : edges)
      glVertex3dv(v);
    glEnd();
    glEndList();
  }
  glCallList(m_UnitCubeList);
}

// After scaling, one x unit is the label's width and one y unit a character's height: 5 characters
// at font size 12 give 48 pixels by 12. The size is measured at anchor, but the box is placed at
// position.
void CsgDrawContext::DrawLabelBox(const Vec& anchor, const Vec& position, const CdnString& text) {
  // A one-character label would divide by n - 1 = 0: size it as two.
  const int n = std::max<int>(2, static_cast<int>(text.Text().size()));
  glPushMatrix();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const CdnMatrix44 m = GetScreenAlignedMatrix(*m_Camera);
  const int fontSize = m_Port ? m_Port->GetFontSize() : 12;
  const double w = PixelSizeToWorld(anchor, (n - 1) * fontSize);
  // GL applies the last matrix first, so the box is scaled, then turned to the screen, then moved.
  glTranslatef(static_cast<float>(position.x), static_cast<float>(position.y), static_cast<float>(position.z));
  glMultMatrixd(m.Data());
  glScaled(w, w / (n - 1), 1);
  glColor4ub(255, 255, 255, 70);
  glDisable(GL_DEPTH_TEST);
  DrawRoundedRect(-0.05, 1.2, 0.9, -0.2);
  glPopMatrix();
}

}  // namespace scenegraph
}  // namespace zp
