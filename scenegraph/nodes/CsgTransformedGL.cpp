// GL drawing of the node base and the group.
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/nodes/CsgTransformed.h"

#include <GL/gl.h>

namespace zp {
// Nests each node's local matrix on the GL stack, so contents are drawn in node coordinates; a
// group keeps its matrix pushed while its children draw, last first.
inline namespace scenegraph {

void CsgTransformed::Draw(CsgDrawContext* ctx, CsgMaterial* material) {
  if (!IsShownInHierarchy()) return;
  glPushMatrix();
  glMultMatrixd(GetLocalMatrix().Data());
  DrawContents(ctx, material);
  glPopMatrix();
}

void CsgTransformed::DrawContents(CsgDrawContext* ctx, CsgMaterial*) {
  if (!ctx || ctx->GetSelectionMode() != 64) return;
  const Vec p = GetTransform().GetRotationPivot();
  // Without the depth test the pivot stays visible through geometry drawn before it.
  glDisable(GL_DEPTH_TEST);
  glColor4d(0.4, 0.4, 1.0, 1.0);
  glPointSize(ctx->GetPointSize());
  glBegin(GL_POINTS);
  glVertex3d(p.x, p.y, p.z);
  glEnd();
  glColor4d(0.4, 0.4, 1.0, 0.5);
  // A halo around the solid point: size 5 gives 20 here.
  glPointSize(4 * ctx->GetPointSize());
  glBegin(GL_POINTS);
  glVertex3d(p.x, p.y, p.z);
  glEnd();
  glEnable(GL_DEPTH_TEST);
}

void CsgGroup::Draw(CsgDrawContext* ctx, CsgMaterial* material) {
  glPushMatrix();
  glMultMatrixd(GetLocalMatrix().Data());
  // Guards only the group's own contents; children are visited regardless, and
  // CsgTransformed::Draw makes its own visibility test.
  if (IsShownInHierarchy()) DrawContents(ctx, material);
  for (int i = GetChildCount() - 1; i >= 0; --i)
    GetChild(i)->Draw(ctx, material);
  glPopMatrix();
}

}  // namespace scenegraph
}  // namespace zp
