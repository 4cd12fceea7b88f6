/*
 * Sets up fixed-function OpenGL lighting for the gadget in Begin, supplies its colour in Apply and
 * undoes the attribute and culling changes in End. Begin and End have to be paired, because the
 * attribute stack and the one saved culling flag link them.
 */
#include "editor/CfcPhotoNavMaterial.h"

#include "framework/qt/CoglPort.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <GL/gl.h>

namespace zp {
inline namespace editor {

bool CfcPhotoNavMaterial::s_savedBackFaceCulling = false;

CfcPhotoNavMaterial::CfcPhotoNavMaterial() { SetName("PhotoNav Material"); }

void CfcPhotoNavMaterial::Begin(CsgDrawContext* ctx) {
  glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glEnable(GL_LIGHTING);
  // Lets the current colour set in Apply act as the lit material's colour.
  glEnable(GL_COLOR_MATERIAL);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glShadeModel(GL_SMOOTH);
  ApplyLineWidth(ctx, 0);
  ApplyPointSize(ctx, 0);
  // The light sits in eye space: set it under an identity model-view.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const GLfloat diffuse[4] = {0.2f, 0.2f, 0.2f, 1.0f}, ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f},
                position[4] = {-1.0f, 1.0f, 1.0f, 1.0f};
  glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT1, GL_POSITION, position);
  glPopMatrix();
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glEnable(GL_LIGHT1);
  // Saved before it is overwritten. A second Begin before End would save true and lose the
  // caller's setting.
  s_savedBackFaceCulling = ctx->GetBackFaceCulling();
  ctx->SetBackFaceCulling(true);
}

void CfcPhotoNavMaterial::End(CsgDrawContext* ctx) {
  ctx->SetBackFaceCulling(s_savedBackFaceCulling);
  glPopAttrib();
}

void CfcPhotoNavMaterial::Apply(CsgDrawContext* ctx) {
  UpdateLineWidth(ctx, 0);
  UpdatePointSize(ctx, 0);
  if (CoglPort* port = ctx->GetPort()) {
    // The port takes blue first: (228, 200, 200) is passed as 200, 200, 228, while glColor3ub
    // takes red first.
    const std::uint8_t bgr[3] = {kColour[2], kColour[1], kColour[0]};
    port->SetDrawColourBytes(bgr);
  } else {
    glColor3ub(kColour[0], kColour[1], kColour[2]);
  }
}

}  // namespace editor
}  // namespace zp
