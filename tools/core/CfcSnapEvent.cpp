#include "tools/core/CfcSnapEvent.h"

#include "scenegraph/drawing/CsgDrawContext.h"

#include <GL/gl.h>

void CfcSnapEvent::Reset() {
  ClearLocks();
  m_hasPoint = false;
}

void CfcSnapEvent::ClearLocks() {
  m_lock = kNoLock;
  m_lockOrigin = {0, 0, 0};
  m_lockDirection = {0, 0, 1};
}

void CfcSnapEvent::LockAxis(const CdnVect3<double>& origin, const CdnVect3<double>& direction) {
  m_lock = kAxisLock;
  m_lockOrigin = origin;
  m_lockDirection = direction;
}

void CfcSnapEvent::LockPlane(const CdnVect3<double>& origin, const CdnVect3<double>& normal) {
  m_lock = kPlaneLock;
  m_lockOrigin = origin;
  m_lockDirection = normal;
}

void CfcSnapEvent::SetSnappedPoint(const CdnVect3<double>& point) {
  m_point = point;
  m_hasPoint = true;
}

void CfcSnapEvent::DrawFeedback(CsgDrawContext* context, int size) const {
  if (!context || !m_hasPoint) return;
  const double world[4] = {m_point.x, m_point.y, m_point.z, 1.0};
  const CdnVect2<double> at = context->WorldToViewport(world);
  const double half = size / 2.0;
  const int width = context->GetViewportWidth(), height = context->GetViewportHeight();
  if (width <= 0 || height <= 0) return;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  CdnColor colour{};
  CsgDrawContext::GetToolColor(colour);
  glColor3ub(colour.red, colour.green, colour.blue);
  glBegin(GL_LINE_LOOP);
  glVertex2d(at.x - half, at.y - half);
  glVertex2d(at.x + half, at.y - half);
  glVertex2d(at.x + half, at.y + half);
  glVertex2d(at.x - half, at.y + half);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}
