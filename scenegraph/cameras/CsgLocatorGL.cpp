// CsgLocator: drawing.
#include "database/elements/CdnLocator.h"
#include "framework/qt/CoglPort.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"

#include <GL/gl.h>

namespace zp {
// Draws a locator as a GL point with a text label, in local coordinates. DrawContents picks the
// material pass and the view kind, hands the point to DrawPoint or DrawOnShot, then adds the
// label. Shot points, labels and the overlay need a camera that is calibrated or free; DrawPoint
// needs only a local point.
inline namespace scenegraph {

namespace {
void LocatorGLColour(const CdnColor& c) { glColor3ub(c.red, c.green, c.blue); }

void LocatorGLPoint(float size, const CdnColor& c, const CsgTransformed::Vec& p) {
  glPointSize(size);
  LocatorGLColour(c);
  glBegin(GL_POINTS);
  glVertex3d(p.x, p.y, p.z);
  glEnd();
}
}  // namespace

void CsgLocator::DrawContents(CsgDrawContext* ctx, CsgMaterial* material) {
  // A null material fails both casts, so nothing is drawn. The selection material counts only for
  // a selected node.
  const bool selectionPass = dynamic_cast<CsgSelectionMaterial*>(material) && IsSelected();
  if (!dynamic_cast<CsgLocatorMaterial*>(material) && !selectionPass) return;
  if (const CdnLocator* l = GetLocator(); l && l->type == 0) return;
  if (ctx->GetViewLocked()) {
    DrawOnShot(ctx, selectionPass, material);
  } else {
    // DrawPoint sets no size itself, so it must be set before the call.
    glPointSize(ctx->GetPointSize());
    DrawPoint(ctx);
  }
  DrawLabel(ctx, selectionPass, material);
}

void CsgLocator::DrawPoint(CsgDrawContext*) {
  LocatorGLColour(colour);
  Vec p;
  if (!GetLocalPoint(p)) return;
  glBegin(GL_POINTS);
  glVertex3d(p.x, p.y, p.z);
  glEnd();
}

void CsgLocator::DrawOnShot(CsgDrawContext* ctx, bool selectionPass, CsgMaterial* material) {
  Vec p;
  if (!GetLocalPoint(p) || !ctx->GetCamera() || !ctx->GetCamera()->IsCalibratedOrFree()) return;
  const float s = ctx->GetPointSize();
  const CdnColor black{0, 0, 0}, white{255, 255, 255};
  if (selectionPass) {
    CdnColor selected;
    CsgDrawContext::GetSelectedColor(selected);
    // The larger black point goes first and leaves a rim round the second: at size 5, 9.8 under 7.
    LocatorGLPoint(1.4f * 1.4f * s, black, p);
    LocatorGLPoint(1.4f * s, selected, p);
  } else if (IsAutoLocator()) {
    // The rim contrasts with the fill: yellow (255, 255, 0) averages 170 and gets black, pure blue
    // averages 85 and gets white.
    const int mean = (colour.red + colour.green + colour.blue) / 3;
    LocatorGLPoint(1.4f * s, mean < 127 ? white : black, p);
    LocatorGLPoint(s, colour, p);
  } else {
    const auto* lm = dynamic_cast<CsgLocatorMaterial*>(material);
    LocatorGLPoint(1.4f * 1.4f * s, black, p);
    LocatorGLPoint(1.4f * s, lm ? lm->GetColor() : colour, p);
  }
}

void CsgLocator::DrawLabel(CsgDrawContext* ctx, bool selectionPass, CsgMaterial* material) {
  Vec p;
  if (!ctx->GetDrawLocators() || !ctx->GetDrawLocatorLabels() || !GetLocalPoint(p) || !ctx->GetCamera() ||
      !ctx->GetCamera()->IsCalibratedOrFree())
    return;
  // Kept only when the material is neither pass, which DrawContents never lets through.
  CdnColor c{0, 0, 128};
  if (selectionPass)
    CsgDrawContext::GetSelectedColor(c);
  else if (const auto* lm = dynamic_cast<CsgLocatorMaterial*>(material))
    c = lm->GetMarkerColor();
  LocatorGLColour(c);
  if (CoglPort* port = ctx->GetPort()) {
    // The port takes its bytes in blue, green, red order, the reverse of glColor3ub.
    const std::uint8_t bgr[3] = {c.blue, c.green, c.red};
    port->SetDrawColourBytes(bgr);
    port->DrawTextAt3D(p.x, p.y, p.z, GetLabel(), 0, 0);
  }
}

void CsgLocator::DrawOverlay(CsgDrawContext* ctx) {
  Vec p;
  if (!GetLocalPoint(p) || !ctx->GetCamera() || !ctx->GetCamera()->IsCalibratedOrFree()) return;
  const float s = ctx->GetPointSize();
  CdnColor selected;
  CsgDrawContext::GetSelectedColor(selected);
  // The rim widens with the point size: at 5, 18 under 13.
  LocatorGLPoint(3 * s + 3, CdnColor{0, 0, 0}, p);
  LocatorGLPoint(2 * s + 3, selected, p);
}

}  // namespace scenegraph
}  // namespace zp
