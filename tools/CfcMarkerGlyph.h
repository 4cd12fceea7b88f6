// The marks the editing tools draw over a photo: the pointer-shaped marker
// glyph and the cross of a photo point. GL context of the drawing view only.
#pragma once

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
// At a photo point of the context's view, in window pixels shifted by
// `offset`: a black 10 x 9 cross outline, then its magenta fill, both with
// their origin (5, 4) on the point. Leaves both matrices as it found them.
void DrawCrossMark(CsgDrawContext* ctx, const CdnVect2<double>& imagePoint, double offset);

}  // namespace tools
}  // namespace zp
