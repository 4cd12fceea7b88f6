// The marks the editing tools draw over a photo: the pointer-shaped marker
// glyph and the cross of a photo point. GL context of the drawing view only.
#pragma once

#include "framework/qt/CdnGLSymbols.h"
#include "geometry/CdnVect.h"

namespace zp {
inline namespace scenegraph {
class CsgDrawContext;
}  // namespace scenegraph
inline namespace tools {

// Window pixels (origin bottom left) for the context's viewport: both
// matrices pushed, the model-view current; PopWindowProjection restores them.
void PushWindowProjection(CsgDrawContext* ctx);
void PopWindowProjection();
// The glyph at unit size with its tip on the origin (the caller scales and
// places it): filled, or its outline.
void DrawMarkerGlyph(bool filled);
// The badge of the photo thumbnails: the framework's pointer symbol (tip
// triangle, cross bar and shaft, about one unit along the diagonal toward
// (-1, 1) from its tip at the origin), filled or outlined, from its display
// list.
inline void DrawBadgeGlyph(bool filled) { DrawPointer(filled); }
// At a photo point of the context's view, in window pixels shifted by
// `offset`: a black 10 x 9 cross outline, then its magenta fill, both with
// their origin (5, 4) on the point. Leaves both matrices as it found them.
void DrawCrossMark(CsgDrawContext* ctx, const CdnVect2<double>& imagePoint, double offset);

}  // namespace tools
}  // namespace zp
