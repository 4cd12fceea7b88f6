/*
 * Draws the cross of a photo point and the marker glyph in immediate-mode OpenGL. The cross goes
 * from two row tables through packed bitmaps to two glBitmap calls, made between a push and a pop
 * of a window-pixel projection. DrawMarkerGlyph emits vertices alone, so it takes the caller's
 * matrices and colour.
 */
#include "tools/CfcMarkerGlyph.h"

#include "scenegraph/drawing/CsgDrawContext.h"

#include <GL/gl.h>

#include <cstdint>

namespace zp {
inline namespace tools {

namespace {

// Rows of the cross, bottom up, ten pixels wide in the low bits.
constexpr std::uint16_t kGlyphCrossOutline[9] = {0x044, 0x0AA, 0x111, 0x082, 0x044, 0x082, 0x111, 0x0AA, 0x044};
constexpr std::uint16_t kGlyphCrossFill[9] = {0x000, 0x044, 0x0EE, 0x07C, 0x038, 0x07C, 0x0EE, 0x044, 0x000};

// The shift by 6 moves a ten-pixel row to the top of 16 bits, because glBitmap reads the high bit
// first: 0x044 becomes 0x1100, stored as 0x11, 0x00.
void GlyphCrossBitmap(const std::uint16_t rows[9], GLubyte out[18]) {
  for (int r = 0; r < 9; ++r) {
    const std::uint16_t bits = std::uint16_t(rows[r] << 6);
    out[2 * r] = GLubyte(bits >> 8);
    out[2 * r + 1] = GLubyte(bits & 0xFF);
  }
}

}  // namespace

void DrawMarkerGlyph(bool filled) {
  glBegin(filled ? GL_POLYGON : GL_LINE_LOOP);
  glVertex2d(0, 0);
  glVertex2d(0.35, 0.9);
  glVertex2d(0, 0.7);
  glVertex2d(-0.35, 0.9);
  glEnd();
}

void PushWindowProjection(CsgDrawContext* ctx) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, ctx->GetViewportWidth(), 0, ctx->GetViewportHeight(), -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void PopWindowProjection() {
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

void DrawCrossMark(CsgDrawContext* ctx, const CdnVect2<double>& imagePoint, double offset) {
  const CdnVect2<double> at = ctx->ImagePointToViewport(imagePoint);
  GLubyte outline[18], fill[18];
  GlyphCrossBitmap(kGlyphCrossOutline, outline);
  GlyphCrossBitmap(kGlyphCrossFill, fill);
  PushWindowProjection(ctx);
  // Rows are two bytes long; the default alignment of 4 would misread them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glColor3ub(0, 0, 0);
  glRasterPos2d(at.x + offset, at.y + offset);
  glBitmap(10, 9, 5, 4, 0, 0, outline);
  glColor3ub(255, 0, 255);
  // glRasterPos latches the current colour, so it is repeated after the change to magenta.
  glRasterPos2d(at.x + offset, at.y + offset);
  glBitmap(10, 9, 5, 4, 0, 0, fill);
  PopWindowProjection();
}

}  // namespace tools
}  // namespace zp
