// The thumbnail strip's paint, which also serves picking: in pick mode each
// clickable element is a plain rectangle under its pick name and nothing
// else is drawn. Immediate-mode GL in the 3D view's context, in pixels with
// the origin at the strip's bottom left.
#include "editor/CfcThumbnailsView.h"

#include <QtGui/QImage>

#include "database/elements/CdnCamera.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnCubicShot.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcThumbnailDecoder.h"
#include "editor/IfcEditorTools.h"
#include "editor/IfcKeyFrameTimeline.h"
#include "framework/CdnToolController.h"
#include "framework/CdnTool.h"
#include "framework/CdnCacheManager.h"
#include "imaging/model/CdnImage.h"
#include "imaging/model/CdnImageT.h"
#include "imaging/model/CdnPanorama.h"
#include "imaging/sequences/CdnImageSequence.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgPhotoLoader.h"
#include "thumbnails/CdnThumbnailStore.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <memory>
#include <set>

namespace zp {
// Paints the strip or, in pick mode, replays the same layout as named rectangles and returns the
// name drawn last under the pointer. Paint refreshes sizes, layout and scroll first, then runs the
// drawing methods from back to front; each takes the pick flag and works from the same member
// geometry, so both passes agree on where things are. Photo textures are made while painting: a
// map of known names is tried first, then a decoder that is asked in one paint and delivers in a
// later one, with cubic and movie shots read on the spot. Pressed and hovered elements are
// compared by the same names that picking yields. The banner message comes last, in coordinates of
// the whole widget instead of the strip.
inline namespace editor {

namespace {

// An icon flipped to read upright in the strip's y-up projection; scaled to
// size x size pixels when size is given.
QImage StripIcon(const QString& resource, int size = 0) {
  // A resource that fails to load leaves a null image, which passes through the conversion as
  // null; DrawStripIcon and StripTexture both test for that.
  QImage image(resource);
  if (size > 0 && !image.isNull()) image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Four bytes per pixel keep each row a multiple of four bytes, so the rows have no padding that
  // glDrawPixels would have to be told about.
  return image.convertToFormat(QImage::Format_RGBA8888).mirrored(false, true);
}

// The strip's pictures, loaded once. The key-frame buttons of the header
// are shown 16 pixels high (the bar is 20) and the delete button of a key
// frame's image 12.
struct StripIcons {
  QImage lock, pending, create, createDefault, edit, remove, removeSmall, next;
  // Kept unflipped because StripTexture does its own flip; passing it through StripIcon as well
  // would turn it upside down.
  QImage noIcon;  // top row first, for a texture
};

const StripIcons& Icons() {
  // Built on the first call and shared by later ones. Callers may keep references or pointers into
  // it, as the button table in DrawHeader does, since the set lives until the program ends.
  static const StripIcons icons = [] {
    StripIcons set;
    set.lock = StripIcon(QStringLiteral(":/ui/Normal State/Photo_Lock.png"));
    set.pending = StripIcon(QStringLiteral(":/ui/ui_pending.png"));
    set.create = StripIcon(QStringLiteral(":/ui/ui_aniCreate.png"), 16);
    set.createDefault = StripIcon(QStringLiteral(":/ui/ui_aniCreateDef.png"), 16);
    set.edit = StripIcon(QStringLiteral(":/ui/ui_aniEdit.png"), 16);
    set.remove = StripIcon(QStringLiteral(":/ui/ui_aniDelete.png"), 16);
    set.removeSmall = StripIcon(QStringLiteral(":/ui/ui_aniDelete.png"), 12);
    set.next = StripIcon(QStringLiteral(":/ui/ui_aniNext.png"));
    set.noIcon = QImage(QStringLiteral(":/ui/noIcon.png"));
    return set;
  }();
  return icons;
}

// The icon at its own size, blended and tinted by the colour (white: as
// drawn), its bottom-left corner at (x, y). The raster position is moved
// there from a point inside the strip, so that an icon partly out of the
// strip is still drawn.
void DrawStripIcon(const QImage& icon, double x, double y, GLubyte r = 255, GLubyte g = 255, GLubyte b = 255,
                   GLubyte a = 255) {
  if (icon.isNull()) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // A raster position outside the clip volume becomes invalid and the whole icon would vanish. The
  // start point (0.5, 0.5, -0.5) is inside the 0 to 1 depth range of Paint's glOrtho, and the
  // empty glBitmap then shifts it with no clip test. For x = -3 the shift is -3.5, which puts the
  // icon's left edge at -3 with its visible part intact.
  glRasterPos3d(0.5, 0.5, -0.5);
  glBitmap(0, 0, 0, 0, GLfloat(x - 0.5), GLfloat(y - 0.5), nullptr);
  // Plain white needs no scaling, so the pixel transfer state is touched for tinted icons alone.
  const bool tinted = r != 255 || g != 255 || b != 255 || a != 255;
  if (tinted) {
    // The scales multiply each pixel as it is transferred: an alpha of 50 leaves about a fifth of
    // the icon's own opacity.
    glPixelTransferf(GL_RED_SCALE, r / 255.0f);
    glPixelTransferf(GL_GREEN_SCALE, g / 255.0f);
    glPixelTransferf(GL_BLUE_SCALE, b / 255.0f);
    glPixelTransferf(GL_ALPHA_SCALE, a / 255.0f);
  }
  glDrawPixels(icon.width(), icon.height(), GL_RGBA, GL_UNSIGNED_BYTE, icon.constBits());
  // Pixel transfer scales are not in the attribute groups Paint pushes, so they are set back to 1
  // by hand. Left as they are, they would tint later pixel and texture uploads in this context.
  if (tinted)
    for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE})
      glPixelTransferf(scale, 1.0f);
}

// A texture of the image (top row first), drawn upright with texture
// coordinates (0, 0) at the bottom left; 0 for a null image.
GLuint StripTexture(const QImage& image) {
  // Zero doubles as "no texture" for the callers, who then fall back to another picture or a plain
  // fill.
  if (image.isNull()) return 0;
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888).mirrored(false, true);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (!texture) return 0;
  // The unpack settings belong to the whole context. They are saved here and put back after the
  // upload, so code that relies on its own row length or alignment is not disturbed.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, texture);
  // No mipmaps are uploaded, so the minifying filter must be one that does without them; with the
  // default filter the texture would be incomplete and would not be applied.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Clamping to the edge keeps linear filtering from blending in the opposite border of the
  // picture.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba.width(), rgba.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.constBits());
  glPopClientAttrib();
  return texture;
}

// The texture over (x, y, w, h), modulated by the current colour.
void StripTexturedRect(GLuint texture, double x, double y, double w, double h) {
  // Texturing is on for this quad alone. If it stayed on, the plain rectangles and lines drawn
  // next would be modulated by the last texture bound.
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBegin(GL_QUADS);
  glTexCoord2d(0, 0), glVertex2d(x, y);
  glTexCoord2d(0, 1), glVertex2d(x, y + h);
  glTexCoord2d(1, 1), glVertex2d(x + w, y + h);
  glTexCoord2d(1, 0), glVertex2d(x + w, y);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

// Stored blue first: read backwards it is 140, 146, 155, the same colour the hover outlines use.
constexpr std::uint8_t kStripTextBgr[3] = {155, 146, 140};

// The corners (x, y), (x, y + h), (x + w, y + h), (x + w, y): filled, or
// as a line loop.
void StripCorners(GLenum mode, double x, double y, double w, double h) {
  // The corners run around the rectangle, so one sequence serves both as a quad and as a loop that
  // closes itself.
  glBegin(mode);
  glVertex2d(x, y);
  glVertex2d(x, y + h);
  glVertex2d(x + w, y + h);
  glVertex2d(x + w, y);
  glEnd();
}

void StripRect(double x, double y, double w, double h) { StripCorners(GL_QUADS, x, y, w, h); }
void StripOutline(double x, double y, double w, double h) { StripCorners(GL_LINE_LOOP, x, y, w, h); }

void StripLine(double x1, double y1, double x2, double y2) {
  glBegin(GL_LINES);
  glVertex2d(x1, y1);
  glVertex2d(x2, y2);
  glEnd();
}

// A named rectangle in pick mode.
void StripName(int name, double x, double y, double w, double h) {
  // glLoadName replaces the top of the name stack, so it needs the entry that Paint pushes on
  // entering select mode. Successive calls also split the hits: each named rectangle under the
  // pointer gets a record of its own.
  glLoadName(GLuint(name));
  StripRect(x, y, w, h);
}

// The preview of a cubic panorama: its six faces shrunk to 128 x 128 and
// joined into a 512 x 256 spherical picture; null when a face has no photo.
std::unique_ptr<CdnImage> StripCubicPreview(const CdnCubicShot& cubic) {
  // The array owns the reduced faces while views holds bare pointers to them for CubeToSphere, so
  // faces has to outlive that call.
  std::unique_ptr<CdnImageT<CdnColor>> faces[6];
  CdnImageT<CdnColor>* views[6] = {};
  CdnCacheManager& cache = GetCacheManager();
  for (int i = 0; i < 6; ++i) {
    CdnShot* face = cubic.GetFace(i);
    CdnImage* image = face ? face->GetImage(face->GetCurrentFrame()) : nullptr;
    // One missing or empty face gives up the whole preview; no partly filled panorama is made.
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0) return nullptr;
    // The face is locked in the cache while it is resized. Lock reports whether it succeeded, and
    // just a successful lock is paired with an Unlock.
    const bool locked = cache.Lock(image);
    const std::unique_ptr<CdnImage> small(image->ResizeBilinear(128, 128, nullptr));
    if (locked) cache.Unlock(image);
    if (!small) return nullptr;
    // The joining step needs typed colour images, so the reduced copy is converted and the untyped
    // one is dropped at the end of this pass.
    faces[i] = std::make_unique<CdnImageT<CdnColor>>(*small);
    views[i] = faces[i].get();
  }
  CdnImageT<CdnColor>* sphere = nullptr;
  if (!CubeToSphere(&sphere, 256, views, Bilinear)) return nullptr;
  // CubeToSphere hands back a bare pointer; wrapping it passes the ownership on to the caller.
  return std::unique_ptr<CdnImage>(sphere);
}

}  // namespace

// The header's separators, buttons and pick rectangles are all placed relative to this width, so
// drawing and picking must both take it from here. Without a view to supply a font it falls back
// to 90 pixels.
int CfcThumbnailsView::HeaderLabelWidth() const {
  return m_view ? QFontMetrics(m_view->font()).horizontalAdvance(QStringLiteral("Animation Path")) : 90;
}

// A photo with no entry counts as 0, for which DrawShot shows no badge; 1 gives a yellow badge and
// 2 a green one.
int CfcThumbnailsView::GetShotMarkerStatus(int shotId) const {
  const auto it = m_markerStatus.find(shotId);
  return it == m_markerStatus.end() ? 0 : it->second;
}

// Looks in the store first, then builds the thumbnail at once: from the faces for a cubic shot,
// from the current frame otherwise. The result is the store's pointer and must not be deleted by
// the caller. It is null for a null shot, for a photo without pixels, and whenever there is no
// store to keep the image.
CdnImage* CfcThumbnailsView::GetShotThumbnailImage(CdnShot* shot) {
  CdnThumbnailStore* store = CdnThumbnailStore::Get();
  if (!shot) return nullptr;
  if (store)
    if (CdnImage* cached = store->GetImage(*shot)) return cached;
  // Tested before the ordinary route because a cubic shot's picture comes from its six faces.
  if (auto* cubic = dynamic_cast<CdnCubicShot*>(shot)) {
    std::unique_ptr<CdnImage> preview = StripCubicPreview(*cubic);
    if (!preview || !store) return nullptr;
    // release() gives the preview away, so the store is asked for the image again instead of using
    // the old pointer.
    store->Store(preview.release(), *shot);
    return store->GetImage(*shot);
  }
  CdnImage* image = shot->GetImage(shot->GetCurrentFrame());
  if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0) return nullptr;
  CdnImage* small = CfcThumbnailDecoder::Reduce(*image);
  if (!small) return nullptr;
  // The reduced image belongs to this method until it is stored; with no store to take it, it has
  // to be freed here.
  if (!store) {
    delete small;
    return nullptr;
  }
  store->Store(small, *shot);
  return store->GetImage(*shot);
}

// Returns a texture, or 0 with awaiting telling the two reasons apart: true while a decode is
// still to come, false when there is no picture to wait for. DrawShot turns the first into a grey
// field and the second into the placeholder icon. It uses m_view unchecked, so callers must have
// established that there is a view.
std::uint32_t CfcThumbnailsView::MakeShotTexture(CdnShot* shot, bool* awaiting) {
  *awaiting = false;
  const int id = shot->GetId();
  CdnImageSequence* sequence = shot->GetImageSequence();
  const bool cubic = dynamic_cast<CdnCubicShot*>(shot) != nullptr;
  CdnThumbnailStore* store = CdnThumbnailStore::Get();
  std::uint32_t texture = 0;
  if (cubic || (sequence && sequence->IsMovie())) {
    // A movie frame is read through the shot's own reader, and a panorama's
    // preview is joined from its faces, here.
    if (CdnImage* image = GetShotThumbnailImage(shot)) texture = m_view->CreateTextureFromImage(image, 0, 0, 256);
    // A failed texture is 0 and is not recorded, so this route is tried again at the next paint.
    KeepShotTexture(id, texture);
    return texture;
  }
  // Thumbnails belong to the store: without one the strip shows none.
  if (!store) return 0;
  const int frame = shot->GetCurrentFrame();
  // The file and the frame together name the picture, as in "a.jpg#12". When the shot moves to
  // another frame or file the string differs, IsRequested says no, and a new request goes out
  // instead of the old picture being accepted.
  const CdnString identity(shot->GetImageFile().ToQString() + QLatin1Char('#') + QString::number(frame));
  if (!m_decoder->IsRequested(id, identity)) {
    // The thumbnail file's path is always passed; the photo's file and how to read it are added
    // when the shot has an image sequence.
    CfcThumbnailDecoder::Source source;
    source.thumbnailFile = store->GetPath(*shot);
    if (sequence && !cubic) {
      source.photoFile = sequence->GetFrameFileName(frame);
      source.pixelKinds = sequence->GetFlags() & 0xFFu;  // the pixel-kind bits
      source.deinterlace = shot->GetInterlaceMode();
    }
    m_decoder->Request(id, identity, source);
    *awaiting = true;
    // Nothing can be ready in the paint that made the request; a later paint comes back here and
    // collects the image.
    return 0;
  }
  // A thumbnail made from the photo was written as the store's PNG by the
  // worker; the texture is all the strip keeps (the port keeps the image's
  // address but reads it again only for a bind at another size limit, which
  // the strip never asks for).
  const std::unique_ptr<CdnImage> image = m_decoder->TakeImage(id, nullptr);
  // No image has two meanings: the decode is still running, or it finished without a result.
  // IsDone separates them, so a photo that cannot be read does not stay grey as if it were still
  // loading.
  if (!image) {
    *awaiting = !m_decoder->IsDone(id);
    return 0;
  }
  // The decoded image is needed just for the upload and is freed when this method returns.
  texture = m_view->CreateTextureFromImage(image.get(), 0, 0, 256);
  KeepShotTexture(id, texture);
  return texture;
}

void CfcThumbnailsView::KeepShotTexture(int shotId, std::uint32_t texture) {
  // Zero would otherwise be stored as a known texture and be passed on to the camera as its
  // thumbnail.
  if (!texture) return;
  m_shotTextures[shotId] = texture;
  // The shot's camera shows it while its photo loads. The strip makes it
  // while painting, after the scene drew the cameras: a camera that found no
  // thumbnail in this frame takes it and asks for its photo in the next one.
  CsgPhotoLoader::GetInstance().SetThumbnail(shotId, int(texture));
  // The zero timer fires once the event loop runs again, after the current paint. With the view as
  // context object, Qt drops the call if the view is destroyed first, so the captured pointer is
  // not used after that.
  if (Cfc3DView* view = m_view) QTimer::singleShot(0, view, [view] { view->update(); });
}

bool CfcThumbnailsView::HasPendingThumbnails() const { return m_decoder->HasPending(); }

// Forgets pending decodes, stored images and textures together, so the next paint starts afresh
// for each photo.
void CfcThumbnailsView::ReleaseShotTextures() {
  m_decoder->ForgetAll();
  if (CdnThumbnailStore* store = CdnThumbnailStore::Get()) store->ReleaseAll();
  CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
  for (const auto& [id, texture] : m_shotTextures) {
    // The loader may have been given another thumbnail for this photo since, so its entry is
    // dropped just when it still names this texture. That happens before the texture is released,
    // so the loader is not left with a name that has been deleted.
    if (loader.GetThumbnail(id) == int(texture)) loader.ForgetThumbnail(id);
    if (m_view) m_view->ReleaseTexture(texture);
  }
  m_shotTextures.clear();
}

// Returns the topmost name under (x, y) in pick mode and fills hits with every name found there,
// bottom to top. In paint mode it returns 0 and leaves hits alone. The GL context must be current
// in both modes.
int CfcThumbnailsView::Paint(int width, int height, int x, int y, std::vector<int>& hits, bool pick) {
  // Covers the enables, colour, line, blend and texture state that the drawing methods change
  // freely. The viewport and matrices are not in these groups and are saved separately.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
  std::vector<CdnShot*> shots;
  if (m_expanded) GetShotList(shots);
  GLuint buffer[2048];
  if (pick) {
    // The order is fixed by GL: the buffer has to be given before select mode starts, and the name
    // stack exists for use just within that mode. The pushed 0 is the slot that StripName
    // overwrites.
    glSelectBuffer(2048, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
  }
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // The sizes and layout are recomputed for picking too, so a click is tested against the current
  // widget size even if no paint came in between.
  m_widgetWidth = width;
  m_widgetHeight = height;
  m_stripWidth = std::max(1, width);
  UpdateStripHeight();
  MeasureCreateButtons();
  if (!pick) {
    // Texture work is left to real paints; a pick pass draws no textures and so neither frees nor
    // makes any.
    DeleteStaleTextures();
    MakeViewShotTexture();
  }
  GLint stripViewport[4] = {0, 0, m_stripWidth, m_stripHeight};
  // The viewport and the glOrtho below have the same size, so one unit is one pixel. Raster
  // positions and scissor boxes elsewhere rely on that and on the origin at (0, 0).
  glViewport(0, 0, m_stripWidth, m_stripHeight);
  m_stripAspect = double(m_stripWidth) / m_stripHeight;
  LayoutRow();
  ClampRowScroll();
  // The pick matrix must be multiplied in before glOrtho, so that it narrows the finished
  // projection to one pixel. The pointer's y counts from the top and is flipped: in a widget 800
  // high, y = 790 is 10 pixels above the bottom.
  if (pick) gluPickMatrix(x, height - y, 1, 1, stripViewport);
  glOrtho(0, m_stripWidth, 0, m_stripHeight, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // With no depth test the drawing order decides what covers what, and with culling off the
  // winding of the quads does not matter.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  // The order is the stacking order in both modes. Moving a call changes what is seen on top and
  // also which name wins a click.
  if (m_expanded) {
    DrawBackground(pick);
    DrawHeader(pick);
    DrawShotRow(pick);
    DrawKeyframeBand(pick);
  } else {
    DrawHeader(pick);
  }
  // Drawn last because the row arrows have to cover photos that have scrolled beneath them.
  DrawScrollControls(pick);
  int result = 0;
  if (pick) {
    hits.clear();
    // Leaving select mode returns the number of records, or -1 if the buffer overflowed. In that
    // case the loop does not run and the result stays 0, as when nothing was hit.
    const GLint count = glRenderMode(GL_RENDER);
    // The strip never nests names: four words per record.
    for (GLint i = 0; i < count && 4 * i + 3 < 2048; ++i) {
      // A record holds the name count, the nearest and farthest depth, and then the name. Record 2
      // starts at word 8, so its name is word 11; the 2048 words have room for 512 records.
      const int name = int(buffer[4 * i + 3]);
      hits.push_back(name);
      // Each hit overwrites the previous one, leaving the name that was drawn last and so lies on
      // top.
      result = name;
    }
  }
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  // Waits for the old viewport, since the message is placed in widget coordinates above the strip,
  // but stays inside the attribute push.
  if (!pick && m_messageAlpha > 0) DrawMessage(width, height);
  glPopAttrib();
  return result;
}

void CfcThumbnailsView::DrawBackground(bool pick) {
  const int w = m_stripWidth, h = m_stripHeight;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (pick) {
    // Spans the strip from edge to edge and is the first name drawn, so a click that misses
    // everything else still reports the background.
    StripName(kBackground, 0, 0, m_widgetWidth, h);
    return;
  }
  glShadeModel(GL_SMOOTH);
  glDisable(GL_LINE_SMOOTH);
  glBegin(GL_QUADS);
  glColor4ub(50, 50, 50, 240);
  glVertex2d(0, 0);
  // The colour stays current for both upper corners, giving a gradient from 50 at the bottom to 10
  // at the top.
  glColor4ub(10, 10, 10, 240);
  glVertex2d(0, h);
  glVertex2d(w, h);
  glColor4ub(50, 50, 50, 240);
  glVertex2d(w, 0);
  glEnd();
  glLineWidth(1);
  glColor3ub(32, 32, 32);
  StripLine(2, 1, w, 1);
  glColor3ub(45, 45, 45);
  StripLine(3, 2, w - 1, 2);
  glColor3ub(0, 0, 0);
  StripLine(0, m_scrollBarHeight + 2, w, m_scrollBarHeight + 2);
}

void CfcThumbnailsView::DrawHeader(bool pick) {
  const int w = m_stripWidth;
  // The top of the photo row: scroll bar, 2 pixels, 8 for the frame around a thumbnail, the
  // thumbnail and a border line. With a bar of 14 and thumbnails of 60 that is 85. DrawShot,
  // DrawScrollControls and the key-frame methods repeat this sum, so a change has to be made in
  // all of them.
  const int r = m_scrollBarHeight + 2 + 8 + m_thumbHeight + 1;
  // The bar's bottom edge: above the key-frame band when expanded, at the very bottom when
  // collapsed.
  const int c = m_expanded ? r + m_keyBandHeight : 1;
  const int tw = HeaderLabelWidth();
  const bool band = m_expanded && IsKeyframeBandShown();
  if (pick) {
    // The whole bar goes first and the label and buttons over it, so the bar's name is left for
    // the free space between them.
    StripName(kHeaderBar, 0, c, w, 20);
    if (m_expanded) {
      StripName(kAnimationLabel, 0, c, tw + 26, 21);
      if (band) {
        StripName(kPlayStop, tw + 26, c, 21, 20);
        // The band's own name is laid down here, before DrawKeyframeBand runs, so the key frames
        // and buttons drawn there win over it.
        StripName(kKeyBand, 0, r, w, m_keyBandHeight);
        StripName(kCreateKey, tw + 47, c, 29, 20);
        StripName(kUpdateKey, tw + 74, c, 24, 20);
        StripName(kDeleteKey, tw + 97, c, 20, 20);
      }
    }
    return;
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4ub(0, 0, 0, 240);
  StripLine(0, c + 21, w, c + 21);
  glShadeModel(GL_SMOOTH);
  glBegin(GL_QUADS);
  glColor4ub(0, 0, 0, 240);
  glVertex2d(0, c);
  glColor4ub(51, 51, 51, 240);
  glVertex2d(0, c + 20);
  glVertex2d(w, c + 20);
  glColor4ub(0, 0, 0, 240);
  glVertex2d(w, c);
  glEnd();
  glShadeModel(GL_FLAT);
  // A collapsed strip shows just an upward triangle in the middle of the bar; label and buttons
  // are neither drawn nor named in pick mode.
  if (!m_expanded) {
    glColor3ub(255, 255, 255);
    glBegin(GL_TRIANGLES);
    glVertex2d(w / 2, c + 14), glVertex2d(w / 2 - 5, c + 8), glVertex2d(w / 2 + 5, c + 8);
    glEnd();
    return;
  }
  // The grip in the middle of the bar.
  glColor3ub(143, 143, 143);
  for (int dx : {-8, 0, 8})
    StripRect(w / 2 + dx, c + 9, 4, 4);
  glColor3ub(92, 92, 92);
  glBegin(GL_POINTS);
  for (int dx : {-8, 0, 8})
    glVertex2d(w / 2 + dx + 4.5, c + 8.5), glVertex2d(w / 2 + dx - 0.5, c + 13.5);
  glEnd();
  // Pressed elements are shifted one pixel right and one down. As y grows upwards, the offset is
  // added to x and subtracted from y.
  const int p = m_pressedName == kAnimationLabel ? 1 : 0;
  const bool labelHot = m_hoverName == kAnimationLabel;
  if (m_view) {
    m_view->SetDrawColourBytes(kStripTextBgr);
    const QFont font = m_view->font();
    m_view->DrawWindowText(18 + p, c + 7 - p, QStringLiteral("Animation Path"), &font);
  }
  glColor3ub(255, 255, 255);
  if (band) {
    // Disclosure triangle pointing down.
    glBegin(GL_TRIANGLES);
    glVertex2d(4 + p, c + 14 - p), glVertex2d(14 + p, c + 14 - p), glVertex2d(9 + p, c + 8 - p);
    glEnd();
    glColor4ub(153, 153, 153, 240);
    StripLine(tw + 26, c + 2, tw + 26, c + 20);
    // Update and delete act on a selected key frame, so both are shown faded and without hover or
    // press effects while none is selected.
    const bool selected = GetSelectedKeyframe() != nullptr;
    // The play button: a square (stop) while the path plays.
    const int pp = m_pressedName == kPlayStop ? 1 : 0;
    const double px = tw + 36.5 + pp, py = c + 10.5 - pp;
    glColor3ub(255, 255, 255);
    if (IfcKeyFrameTimeline::Get()->IsPlaying()) {
      StripRect(px - 4, py - 4, 8, 8);
    } else {
      glBegin(GL_TRIANGLES);
      glVertex2d(px - 3, py - 5), glVertex2d(px - 3, py + 5), glVertex2d(px + 5, py);
      glEnd();
    }
    struct Button {
      int name, x, width;
      const QImage* icon;
      int iconX;
      bool needsSelection;
    } const buttons[] = {
        {kPlayStop, tw + 26, 21, nullptr, 0, false},
        {kCreateKey, tw + 47, 29, &Icons().create, tw + 54, false},
        {kUpdateKey, tw + 76, 21, &Icons().edit, tw + 79, true},
        {kDeleteKey, tw + 97, 20, &Icons().remove, tw + 99, true},
    };
    for (const Button& button : buttons) {
      const bool usable = !button.needsSelection || selected;
      if (button.icon) {
        const int bp = m_pressedName == button.name && usable ? 1 : 0;
        // Centres the icon in the 20-pixel bar: a 16-pixel icon starts 2 pixels above the bar's
        // bottom, plus half a pixel.
        const double iy = c + (20 - button.icon->height()) / 2.0 + 0.5;
        if (usable)
          DrawStripIcon(*button.icon, button.iconX + bp, iy - bp);
        else
          DrawStripIcon(*button.icon, button.iconX, iy, 240, 240, 240, 50);
      }
      // The hover outline takes the place of the separator at the button's right side.
      if (m_hoverName == button.name && usable) {
        glColor3ub(140, 146, 155);
        StripOutline(button.x, c + 1, button.width, 20);
      } else {
        glColor3ub(80, 80, 80);
        StripLine(button.x + button.width, c + 2, button.x + button.width, c + 20);
      }
    }
  } else {
    glBegin(GL_TRIANGLES);
    glVertex2d(7 + p, c + 6 - p), glVertex2d(7 + p, c + 16 - p), glVertex2d(13 + p, c + 11 - p);
    glEnd();
    if (!labelHot) {
      glColor3ub(80, 80, 80);
      StripLine(tw + 27, c + 2, tw + 27, c + 20);
      glColor3ub(0, 0, 0);
      StripLine(tw + 26, c + 2, tw + 26, c + 20);
    }
  }
  if (labelHot) {
    glColor3ub(140, 146, 155);
    StripOutline(0, c + 1, tw + 26, 20);
  }
}

void CfcThumbnailsView::DrawShotRow(bool pick) {
  std::vector<CdnShot*> shots;
  GetShotList(shots);
  // The offset is the row's left edge in strip pixels and falls below zero as the row scrolls to
  // the right end.
  double cursor = m_rowOffset;
  std::set<int> visible, listed;
  for (CdnShot* shot : shots) {
    listed.insert(shot->GetId());
    const auto size = m_shotSizes.find(shot->GetId());
    // A photo without a computed size takes no room in the row but has already been counted as
    // listed. DrawShot depends on this test, because it reads m_shotSizes without checking.
    if (size == m_shotSizes.end()) continue;
    // Frames off screen are skipped.
    if (cursor + size->second.first + 9 >= 0 && cursor <= m_stripWidth) {
      visible.insert(shot->GetId());
      DrawShot(shot, int(cursor), pick);
    }
    // The cursor advances for hidden photos too, or those after them would shift. Cutting to whole
    // pixels matches DrawShot: from 16 with a width of 80.6 the next photo starts at 105, just
    // where DrawShot puts the dividing line (16 + 88 + 1).
    cursor = int(cursor + size->second.first + 8 + 1);
  }
  // Decodes not started for photos scrolled away are dropped, but not the
  // view's own.
  if (const int own = ViewShotId(); own >= 0) visible.insert(own);
  // Thumbnails are requested by paints, so the pruning is done there as well and not in a pick
  // pass.
  if (!pick) m_decoder->Retain(visible, listed);
}

// Gives -1 unless there is a view that stands on a shot and has a camera for it, so a result of 0
// or more also guarantees that m_view is set.
int CfcThumbnailsView::ViewShotId() const {
  const CsgCamera* camera = m_view && m_view->IsOnShot() ? m_view->GetShotCamera() : nullptr;
  return camera ? camera->GetShotId() : -1;
}

// Runs on each paint, even with the strip collapsed or the photo scrolled out of the row, so the
// photo the view stands on still gets its thumbnail. While a decode is pending, the repeated calls
// are what finally collect it.
void CfcThumbnailsView::MakeViewShotTexture() {
  const int id = ViewShotId();
  if (id < 0) return;
  const auto known = m_shotTextures.find(id);
  // A recorded name is trusted after IsTexture confirms it; otherwise the texture is made again.
  if (known != m_shotTextures.end() && m_view->IsTexture(known->second)) return;
  CdnDatabase* db = Database();
  CdnShot* shot = db ? db->GetShot(id) : nullptr;
  bool awaiting = false;
  if (shot) MakeShotTexture(shot, &awaiting);
}

// Draws from the outside in: frame colour, inner border, picture, then overlays and badges on top.
// x0 is the frame's left edge, and the picture starts 4 pixels in from it.
void CfcThumbnailsView::DrawShot(CdnShot* shot, int x0, bool pick) {
  const int id = shot->GetId();
  const double w = m_shotSizes[id].first, h = m_shotSizes[id].second;
  const int y0 = m_scrollBarHeight + 2;
  const int fw = int(w + 8), fh = int(h + 8);
  if (pick) {
    // The photo's id itself is the pick name, and the frame counts as part of the clickable area.
    StripName(id, x0, y0, fw + 1, fh);
    return;
  }
  glDisable(GL_LINE_SMOOTH);
  std::uint32_t texture = 0;
  bool awaiting = false;
  const auto known = m_shotTextures.find(id);
  // Not knowing the texture, or knowing one that no longer exists, both lead to MakeShotTexture.
  if (known != m_shotTextures.end() && m_view && m_view->IsTexture(known->second)) {
    texture = known->second;
  } else if (m_view) {
    texture = MakeShotTexture(shot, &awaiting);
  }
  const bool valid = shot->GetCamera().IsValid();
  const bool selected = IsShotSelected(id);
  // Paints the frame in two tones, the first colour for the lower half and the second for the
  // upper. The integer half is rounded down and the lower part gets the extra row, so an odd
  // height leaves no gap.
  auto split = [&](int lr, int lg, int lb, int ur, int ug, int ub) {
    glColor3ub(GLubyte(lr), GLubyte(lg), GLubyte(lb));
    StripRect(x0, y0, fw + 1, fh / 2 + 1);
    glColor3ub(GLubyte(ur), GLubyte(ug), GLubyte(ub));
    StripRect(x0, y0 + 1 + fh / 2, fw + 1, fh / 2);
  };
  auto full = [&](int r, int g, int b) {
    glColor3ub(GLubyte(r), GLubyte(g), GLubyte(b));
    StripRect(x0, y0, fw + 1, fh);
  };
  int inner[3] = {0, 0, 0};
  // The first match decides. A selection outranks the highlight unless m_selectionFromView is set;
  // then the highlighted photo shows its highlight and the blue selection colours come after it. A
  // photo without a valid camera gets its own colour just when it is neither selected nor
  // highlighted.
  if (selected && !m_selectionFromView) {
    split(170, 170, 20, 255, 255, 90), inner[0] = 255, inner[1] = 255;
  } else if (id == m_highlightedShot && valid) {
    full(210, 237, 251), inner[0] = inner[1] = inner[2] = 255;
  } else if (id == m_highlightedShot) {
    full(200, 200, 91), inner[0] = inner[1] = 255;
  } else if (selected) {
    split(174, 222, 248, 231, 246, 253), inner[0] = 1, inner[1] = 103, inner[2] = 204;
  } else if (!valid) {
    full(135, 135, 110), inner[0] = 203, inner[1] = 152;
  } else {
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUADS);
    glColor4ub(20, 20, 20, 240);
    glVertex2d(x0, y0);
    glColor3ub(81, 81, 81);
    glVertex2d(x0, y0 + fh);
    glVertex2d(x0 + fw + 1, y0 + fh);
    glColor4ub(20, 20, 20, 240);
    glVertex2d(x0 + fw + 1, y0);
    glEnd();
  }
  glColor3ub(GLubyte(inner[0]), GLubyte(inner[1]), GLubyte(inner[2]));
  // One pixel larger than the picture on each side, so once the picture is drawn a ring of the
  // inner colour remains around it.
  StripRect(x0 + 3, y0 + 3, w + 2, h + 2);
  const int rowTop = m_scrollBarHeight + 2 + 8 + m_thumbHeight + 1;
  glColor3ub(0, 0, 0);
  StripLine(x0 + fw + 1, m_scrollBarHeight + 1, x0 + fw + 1, rowTop);
  StripLine(x0, y0, x0 + fw + 1, y0);
  StripLine(x0, rowTop, x0 + fw + 1, rowTop);
  // The image, dimmed while the photo is not placed.
  glDisable(GL_BLEND);
  // The texture is multiplied by this grey, so 100 shows the picture at about 39 percent
  // brightness.
  const GLubyte shade = valid ? 255 : 100;
  if (texture && m_view && m_view->BindTextureFull(texture, GL_MODULATE, GL_CLAMP, GL_NEAREST)) {
    glEnable(GL_TEXTURE_2D);
    glColor3ub(shade, shade, shade);
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0), glVertex2d(x0 + 4, y0 + 4);
    glTexCoord2d(0, 1), glVertex2d(x0 + 4, y0 + 4 + h);
    glTexCoord2d(1, 1), glVertex2d(x0 + 4 + w, y0 + 4 + h);
    glTexCoord2d(1, 0), glVertex2d(x0 + 4 + w, y0 + 4);
    glEnd();
    // The placeholder is not asked for while a decode is awaited. It can also be 0 itself if its
    // picture did not load, and the grey field then covers that case too.
    glDisable(GL_TEXTURE_2D);
  } else if (const std::uint32_t noIcon = awaiting ? 0 : NoIconTexture()) {
    // A photo without a picture.
    glColor3ub(shade, shade, shade);
    StripTexturedRect(noIcon, x0 + 4, y0 + 4, w, h);
  } else {
    // The thumbnail is on its way: a plain grey field until it arrives.
    const GLubyte grey = GLubyte(valid ? 128 : 50);
    glColor3ub(grey, grey, grey);
    StripRect(x0 + 4, y0 + 4, w, h);
  }
  // The tool's overlay, clipped to the image by the stencil (scissored to it
  // so that the clear touches this thumbnail only).
  CfcApp* window = m_editor.HasWindow() ? m_editor.Window() : nullptr;
  IfcEditorTools* tools = window ? window->GetEditorTools() : nullptr;
  CdnToolController* controller = tools ? tools->GetController() : nullptr;
  CdnTool* tool = controller ? controller->GetSelectedTool() : nullptr;
  if (texture && tool) {
    // Stencil, scissor and colour mask settings are all undone by the matching pop, which must
    // come before the badges or they would be clipped to the picture.
    glPushAttrib(GL_STENCIL_BUFFER_BIT | GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // The scissor box is in window pixels, which equal strip coordinates here. The size is rounded
    // up so a fractional width does not lose its last column.
    glScissor(x0 + 4, y0 + 4, int(w) + 1, int(h) + 1);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    // The rectangle writes 1 into the stencil with colour output off, so the mask leaves no
    // visible trace. After that, drawing passes just where the stencil is 1.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    StripRect(x0 + 4, y0 + 4, w, h);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_EQUAL, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    tool->DrawOnThumbnail(x0 + 4, y0 + 4, w, h, 1.0, 1.0, shot);
    glPopAttrib();
    // The marker tool's badge may stand out of the image.
    tools->DrawThumbnailBadges(x0 + 4, y0 + 4, w, h, 1.0, 1.0, shot);
  }
  if (valid && m_view && m_view->IsOnShot()) {
    const CsgCamera* camera = m_view->GetShotCamera();
    if (camera && camera->GetShotId() == id) {
      const QImage& lockIcon = Icons().lock;
      DrawStripIcon(lockIcon, x0 + 5 + w - lockIcon.width(), y0 + 3);
    }
  }
  // A pending photo is left out because its own icon goes into the same corner.
  if (!valid && !shot->IsPending()) {
    // Warning triangle in the image's top-right corner.
    glShadeModel(GL_SMOOTH);
    glBegin(GL_TRIANGLES);
    glColor3ub(208, 162, 0);
    glVertex2d(x0 + w, y0 + h - 10);
    glVertex2d(x0 + w - 15, y0 + h - 10);
    glColor3ub(246, 237, 0);
    glVertex2d(x0 + w - 7, y0 + h + 3);
    glEnd();
    glColor3ub(70, 70, 70);
    glBegin(GL_LINE_LOOP);
    glVertex2d(x0 + w, y0 + h - 10);
    glVertex2d(x0 + w - 15, y0 + h - 10);
    glVertex2d(x0 + w - 7, y0 + h + 3);
    glEnd();
    glColor3ub(0, 0, 0);
    // The two short lines form an exclamation mark: five units of bar, a gap of one, then a dot.
    StripLine(x0 + w - 7, y0 + h + 3 - 5, x0 + w - 7, y0 + h + 3 - 10);
    StripLine(x0 + w - 7, y0 + h + 3 - 11, x0 + w - 7, y0 + h + 3 - 12);
  }
  const int status = GetShotMarkerStatus(id);
  if (status == 1 || status == 2) {
    glEnable(GL_BLEND);
    glColor4ub(status == 1 ? 255 : 0, 255, 0, 160);
    const double cx = x0 + 15, cy = y0 + h - 7;
    glBegin(GL_TRIANGLE_STRIP);
    // The ring is a strip between radius 6 and 10. The loop runs a little past a full turn, to
    // 6.30 against 6.283, so the last step overlaps the first; stopping at 6.25 would leave a
    // slit.
    for (double a = 0; a <= 2 * M_PI + 0.05; a += 0.05) {
      glVertex2d(cx + 10 * std::cos(a), cy + 10 * std::sin(a));
      glVertex2d(cx + 6 * std::cos(a), cy + 6 * std::sin(a));
    }
    glEnd();
    glLineWidth(2);
    StripLine(cx - 4.8, cy, cx + 4.8, cy);
    StripLine(cx, cy - 4.8, cx, cy + 4.8);
    // Later lines in the strip expect a width of 1.
    glLineWidth(1);
  }
  if (shot->IsPending()) {
    // The pending icon, its top-right corner at the image's.
    const QImage& pendingIcon = Icons().pending;
    DrawStripIcon(pendingIcon, x0 + 4 + w - pendingIcon.width(), y0 + 4 + h - pendingIcon.height());
  }
}

// The row scrolls between two arrow columns, leaving w - 32 pixels. An offset of 16 is the left
// end, w - l - 15 the right end. An arrow at its end is dimmed and reacts to neither hover nor
// press, but keeps its pick name.
void CfcThumbnailsView::DrawScrollControls(bool pick) {
  const int w = m_stripWidth, l = m_rowWidth;
  const int f = m_scrollBarHeight + 2 + 8 + m_thumbHeight + 1;
  const bool fits = l <= w - 32;
  const bool atLeft = m_rowOffset >= 16 || (fits && m_rowOffset <= w - l - 15);
  const bool atRight = !fits && m_rowOffset <= w - l - 15;
  glShadeModel(GL_FLAT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (!pick) {
    glColor4ub(0, 0, 0, 240);
    StripLine(0, 1, w, 1);
    if (m_expanded) {
      StripLine(16, 1, 16, f);
      StripLine(w - 15, 1, w - 15, f);
      StripLine(0, f, w, f);
    }
  }
  if (m_expanded) {
    if (pick) {
      StripName(kRowLeftArrow, 0, 0, 15, f - 1);
      StripName(kRowRightArrow, w - 15, 0, 15, f - 1);
    } else {
      const bool hotLeft = m_hoverName == kRowLeftArrow && !fits && !atLeft;
      const bool hotRight = m_hoverName == kRowRightArrow && !fits && !atRight;
      glColor3ub(hotLeft ? 90 : 64, hotLeft ? 90 : 64, hotLeft ? 90 : 64);
      StripRect(0, 0, 15, f - 1);
      glColor3ub(hotRight ? 90 : 64, hotRight ? 90 : 64, hotRight ? 90 : 64);
      StripRect(w - 15, 0, 15, f - 1);
      const int m = int(f * 0.5 - 1);
      const int pl = m_pressedName == kRowLeftArrow && !atLeft ? 1 : 0;
      const int pr = m_pressedName == kRowRightArrow && !atRight ? 1 : 0;
      glBegin(GL_TRIANGLES);
      const GLubyte left = atLeft || fits ? 150 : 255, right = atRight || fits ? 150 : 255;
      glColor3ub(left, left, left);
      glVertex2d(4 - pl, m - pl), glVertex2d(10 - pl, m - pl + 5), glVertex2d(10 - pl, m - pl - 5);
      glColor3ub(right, right, right);
      glVertex2d(w - 4 + pr, m - pr), glVertex2d(w - 10 + pr, m - pr - 5), glVertex2d(w - 10 + pr, m - pr + 5);
      glEnd();
      glColor3ub(64, 64, 64);
      StripRect(16, 1, w - 32, m_scrollBarHeight);
    }
    // An empty row has no width to divide by, so it gets no scroll thumb and the last thumb length
    // is kept.
    if (l != 0) {
      // The thumb covers the same share of the trough as the trough does of the row, at most all
      // of it. With w = 1032 and l = 2000 it is 1000 * 1000 / 2000 = 500 pixels.
      m_scrollThumbLength = std::min((w - 32) * (w - 32) / l, w - 32);
      // Zero at the left end and negative when scrolled, hence 16 - o for the thumb's position. In
      // the same example the right end is at offset -983, which gives -499 and a thumb from 515 to
      // 1015.
      const int o = int(double(m_rowOffset - 16) * (w - 32) / l);
      if (pick) {
        // The three pieces fill the trough without gaps: 499 to the left, 500 of thumb and 1 to
        // the right make the 1000 pixels. The thumb is named last, so it wins at the seams.
        StripName(kTroughLeft, 16, 1, -o, m_scrollBarHeight);
        StripName(kTroughRight, 16 - o + m_scrollThumbLength, 1, w - 32 - m_scrollThumbLength + o, m_scrollBarHeight);
        StripName(kScrollThumb, 16 - o, 1, m_scrollThumbLength, m_scrollBarHeight);
      } else {
        const int x = int(18 - o), length = int(m_scrollThumbLength - 3);
        const bool hot = m_hoverName == kScrollThumb && !fits;
        glShadeModel(GL_SMOOTH);
        glBegin(GL_QUADS);
        glColor3ub(hot ? 113 : 75, hot ? 113 : 75, hot ? 113 : 75);
        glVertex2d(x, 3), glVertex2d(x + length, 3);
        glColor3ub(hot ? 201 : 130, hot ? 201 : 130, hot ? 201 : 130);
        glVertex2d(x + length, 11), glVertex2d(x, 11);
        glEnd();
        glColor3ub(0, 0, 0);
        StripOutline(x - 1, 3, length + 1, 9);
      }
    }
    const int b = m_keyBandHeight;
    if (pick) {
      // Lies over the right end of the header bar and, being named after it, takes the clicks
      // there.
      StripName(kMenuButton, w - 15, f + b, 15, 20);
    } else {
      glColor3ub(80, 80, 80);
      StripLine(w - 14, f + b + 2, w - 14, f + b + 21);
      glColor3ub(0, 0, 0);
      StripLine(w - 15, f + b + 2, w - 15, f + b + 21);
      StripLine(w, f + b + 2, w, f + b + 21);
      const int yb = f + b + 1 - (m_pressedName == kMenuButton ? 1 : 0);
      glColor3ub(255, 255, 255);
      glBegin(GL_TRIANGLES);
      glVertex2d(w - 7, yb + 7), glVertex2d(w - 12, yb + 12), glVertex2d(w - 2, yb + 12);
      glEnd();
    }
  }
}

// Sets each button's width to its wider line plus 4 pixels. The strings must stay the same as
// those DrawKeyframeBand passes, and the font the one DrawCreateButton uses, or the text will not
// fit its outline. Without an application object the earlier widths stay.
void CfcThumbnailsView::MeasureCreateButtons() {
  if (!qGuiApp) return;
  const QFontMetrics metrics(m_view ? m_view->font() : QGuiApplication::font());
  const QRect box(0, 0, 95, 50);
  const auto wider = [&](const QString& first, const QString& second) {
    return std::max(metrics.boundingRect(box, Qt::AlignCenter, first).width(),
                    metrics.boundingRect(box, Qt::AlignCenter, second).width());
  };
  m_createButtonWidth = wider(QStringLiteral("Create frame"), QStringLiteral("from current view")) + 4;
  m_defaultButtonWidth = wider(QStringLiteral("Create default"), QStringLiteral("animation path")) + 4;
}

std::uint32_t CfcThumbnailsView::NoIconTexture() {
  // The name is checked against GL and the texture made again if it is gone. If the picture is
  // missing, this yields 0 and tries again at the next call.
  if (!m_noIconTexture || !glIsTexture(m_noIconTexture)) m_noIconTexture = StripTexture(Icons().noIcon);
  return m_noIconTexture;
}

// The key frame's address serves merely as a key and is not dereferenced here.
std::uint32_t CfcThumbnailsView::KeyframeTexture(CdnKeyFrame* keyFrame) {
  const auto known = m_keyTextures.find(keyFrame);
  if (known != m_keyTextures.end() && glIsTexture(known->second)) return known->second;
  const auto image = m_keyFrameImages.find(keyFrame);
  std::uint32_t texture = 0;
  if (image != m_keyFrameImages.end() && !image->second.isNull()) texture = StripTexture(image->second);
  // The placeholder is returned without being recorded for the key frame. A picture that arrives
  // later is therefore picked up, and the shared texture does not end up listed as this key
  // frame's own.
  if (!texture) return NoIconTexture();
  m_keyTextures[keyFrame] = texture;
  return texture;
}

void CfcThumbnailsView::DeleteStaleTextures() {
  for (const std::uint32_t texture : m_staleTextures)
    if (texture && texture != m_noIconTexture && glIsTexture(texture)) {
      const GLuint name = texture;
      glDeleteTextures(1, &name);
    }
  // Skipped names leave the list as well; nothing is carried over to the next paint.
  m_staleTextures.clear();
}

void CfcThumbnailsView::DrawCreateButton(int name, int x, const QString& first, const QString& second,
                                         const QImage& icon, bool pick) {
  const int r = m_scrollBarHeight + 2 + 8 + m_thumbHeight + 1;
  // The band's inner edges, bottom and top, and the height between them: a band of 64 gives r + 5,
  // r + 62 and 56. DrawKeyframeBand uses the same sums, which keeps buttons and pictures level.
  const int m = r + 5, o = r + m_keyBandHeight - 2, ih = o - m - 1;
  const int width = name == kCreateDefaultPath ? m_defaultButtonWidth : m_createButtonWidth;
  if (pick) {
    StripName(name, x, m, width, ih);
    return;
  }
  const int p = m_pressedName == name ? 1 : 0;
  DrawStripIcon(icon, x + (width - icon.width()) / 2 + p, o - 1 - icon.height() - p);
  if (m_view) {
    const QFont font = m_view->font();
    const QFontMetrics metrics(font);
    m_view->SetDrawColourBytes(kStripTextBgr);
    // The icon hangs from the top edge; the first baseline lies one ascent below it, and each
    // further line moves down by the font height.
    double baseline = o - 2 - icon.height() - metrics.ascent();
    for (const QString& line : {first, second}) {
      m_view->DrawWindowText(x + (width - metrics.horizontalAdvance(line)) / 2 + p, baseline - p, line, &font);
      baseline -= metrics.height();
    }
  }
  if (m_hoverName == name) {
    glColor3ub(140, 146, 155);
    StripOutline(x, m - 2, width, ih + 2);
  }
}

void CfcThumbnailsView::DrawKeyframeBand(bool pick) {
  if (!IsKeyframeBandShown()) return;
  const int r = m_scrollBarHeight + 2 + 8 + m_thumbHeight + 1;
  const int m = r + 5, o = r + m_keyBandHeight - 2, ih = o - m - 1;
  const int w = m_stripWidth;
  const int n = int(m_keySlots.size());
  const StripIcons& icons = Icons();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glShadeModel(GL_FLAT);
  for (int k = 0; k < n; ++k) {
    const KeyframeSlot& slot = m_keySlots[std::size_t(k)];
    // Slots repeat every 104 pixels: picture from 2 to 64, duration field from 69 to 101. With an
    // offset of 14, slot 2 starts at 222.
    const int p = m_keyOffset + 104 * k;
    // Pointing at the delete button counts as hovering over the picture; otherwise the button
    // would disappear as soon as the pointer reached it.
    const bool hovered = m_hoverName == slot.name || m_hoverName == slot.deleteName;
    const bool last = k + 1 == n;
    if (pick) {
      StripName(slot.name, p + 2, m, 62, ih);
      // The delete button can be picked just while it is shown, and is named after the picture it
      // lies on so that it wins there.
      if (hovered) StripName(slot.deleteName, p + 52, m + ih - 12, 12, 12);
      // A duration belongs to the stretch up to the next key frame, so the last slot has no field.
      if (!last) StripName(slot.durationName, p + 69, m + 4, 32, 19);
      continue;
    }
    // The key frame's picture.
    glDisable(GL_BLEND);
    if (const std::uint32_t texture = KeyframeTexture(slot.keyFrame)) {
      glColor3ub(255, 255, 255);
      StripTexturedRect(texture, p + 2, m, 62, ih);
    } else {
      glColor3ub(155, 250, 120);
      StripRect(p + 2, m, 62, ih);
    }
    glEnable(GL_BLEND);
    // Pressed or selected outranks hovered in the choice of the outline colour.
    const bool lit = m_pressedName == slot.name || m_selectedKeyName == slot.name;
    if (lit)
      glColor3ub(0, 203, 203);
    else if (hovered)
      glColor3ub(255, 255, 255);
    else
      glColor3ub(0, 0, 0);
    StripOutline(p + 2, m, 63, ih + 1);
    if (hovered) {
      // The delete button in the picture's top-right corner.
      const bool onButton = m_hoverName == slot.deleteName;
      glColor4ub(255, 255, 255, onButton ? 200 : 100);
      StripRect(p + 51, m + ih - 13, 13, 13);
      const int dp = m_pressedName == slot.deleteName ? 1 : 0;
      DrawStripIcon(icons.removeSmall, p + 52, m + ih - 12 - dp, 255, 255, 255, onButton ? 255 : 160);
    }
    if (!last) {
      DrawStripIcon(icons.next, p + 86 - icons.next.width() / 2, m + 25);
      glColor3ub(51, 51, 51);
      StripRect(p + 69, m + 4, 32, 19);
      const bool pressed = m_pressedName == slot.durationName, hot = m_hoverName == slot.durationName;
      if (pressed)
        glColor3ub(0, 203, 203);
      else if (hot)
        glColor3ub(255, 255, 255);
      else
        glColor3ub(0, 0, 0);
      StripOutline(p + 69, m + 4, 33, 20);
      if (m_view) {
        const QString text = DurationText(slot.duration);
        const QFont font = m_view->font();
        const QFontMetrics metrics(font);
        const int dp = pressed ? 1 : 0;
        // Centres the text on the 19-pixel field: with an ascent of 12 and a descent of 3 the
        // baseline lies 4.5 below the middle.
        const double baseline = m + 4 + 9.5 - (metrics.ascent() - metrics.descent()) / 2.0;
        m_view->SetDrawColourBytes(kStripTextBgr);
        m_view->DrawWindowText(p + 69 + (32 - metrics.horizontalAdvance(text)) / 2 + dp, baseline - dp, text, &font);
      }
    }
    // The play cursor within this key frame's stretch.
    if (m_playCursorShown && slot.duration > 0 && m_playTime >= slot.timeMs &&
        m_playTime < slot.timeMs + slot.duration) {
      // The elapsed share of the duration is scaled to the 104-pixel slot: 500 ms into 2000 ms
      // with p = 14 gives 14 + 26 + 2 = 42.
      m_playCursorX = p - int((m_playTime - slot.timeMs) * -104 / slot.duration) + 2;
      const int x = m_playCursorX;
      glColor3ub(255, 255, 255);
      for (int dx = -2; dx <= 0; ++dx)
        StripLine(x + dx, m, x + dx, o);
      glColor3ub(155, 155, 155);
      StripLine(x + 1, m, x + 1, o);
    }
  }
  // The create buttons: after the last key frame, or the default path's
  // button first when there is none.
  if (n == 0) {
    DrawCreateButton(kCreateDefaultPath, 14, QStringLiteral("Create default"), QStringLiteral("animation path"),
                     icons.createDefault, pick);
    DrawCreateButton(kCreateFromView, m_keyOffset + m_defaultButtonWidth - 4 + 18, QStringLiteral("Create frame"),
                     QStringLiteral("from current view"), icons.create, pick);
  } else {
    // Placed 76 pixels into the last slot, in the space where a duration field would otherwise be:
    // with three key frames and an offset of 14 that is 298.
    DrawCreateButton(kCreateFromView, m_keyOffset + (n - 1) * 104 + 76, QStringLiteral("Create frame"),
                     QStringLiteral("from current view"), icons.create, pick);
  }
  // The band's scroll arrows over whatever scrolled under them.
  if (pick) {
    // Named last, as they are drawn last, so a slot or button that has scrolled under an arrow
    // does not take its click.
    StripName(kKeyLeftArrow, 0, m - 4, 11, m_keyBandHeight - 1);
    StripName(kKeyRightArrow, w - 11, m - 4, 11, m_keyBandHeight - 1);
    return;
  }
  const int mid = m - 4 + (m_keyBandHeight - 1) / 2;
  for (const bool left : {true, false}) {
    const int name = left ? kKeyLeftArrow : kKeyRightArrow;
    const GLubyte grey = m_hoverName == name ? 90 : 64;
    glColor3ub(grey, grey, grey);
    StripRect(left ? 0 : w - 11, m - 4, 11, m_keyBandHeight - 1);
    const int shift = m_pressedName == name ? 1 : 0;
    glColor3ub(255, 255, 255);
    glBegin(GL_TRIANGLES);
    if (left) {
      glVertex2d(2 - shift, mid), glVertex2d(8 - shift, mid + 5), glVertex2d(8 - shift, mid - 5);
    } else {
      glVertex2d(w - 2 + shift, mid), glVertex2d(w - 8 + shift, mid - 5), glVertex2d(w - 8 + shift, mid + 5);
    }
    glEnd();
  }
  glColor3ub(0, 0, 0);
  StripLine(12, m - 4, 12, o);
  StripLine(w - 11, m - 4, w - 11, o);
}

namespace {
// Measuring and drawing both take the font from here; a different font in either place would put
// the text out of line with its pill.
QFont StripMessageFont() { return QFont(QStringLiteral("Calibri"), 13, QFont::Bold); }
}  // namespace

namespace {
// The pill's round ends take half its height on each side.
int StripMessageRoom(const QFontMetrics& metrics, int widgetWidth) {
  // The factor 1.4 is the one DrawMessage uses for the pill's height, and 4 pixels are kept free.
  // A font height of 20 in a view 300 wide leaves 268; a very narrow view gives 0 instead of a
  // negative width.
  return std::max(0, widgetWidth - int(metrics.height() * 1.4) - 4);
}
}  // namespace

bool CfcThumbnailsView::ShowsWhole(int widgetWidth, const QString& text, const QString& detail) {
  const QFontMetrics metrics(StripMessageFont());
  // A detail is measured together with a space that separates it from the text.
  const QString shown = detail.isEmpty() ? text : text + QStringLiteral(" ") + detail;
  return metrics.horizontalAdvance(shown) <= StripMessageRoom(metrics, widgetWidth);
}

void CfcThumbnailsView::FitMessage(int widgetWidth, QString& text, QString& detail) const {
  const QFontMetrics metrics(StripMessageFont());
  // A message wider than the view loses the end of its detail, then of its
  // text, not its start.
  text = m_messageText;
  detail = m_messageDetail;
  const int room = StripMessageRoom(metrics, widgetWidth);
  // Three cases follow. If both parts fit they stay whole; if the text alone is too wide it is
  // shortened and the detail dropped; otherwise the detail gets what the text leaves. With room
  // for 268 and a text of 200, a detail of 100 is cut to 68.
  if (metrics.horizontalAdvance(text + detail) <= room) return;
  if (metrics.horizontalAdvance(text) > room) {
    text = metrics.elidedText(text, Qt::ElideRight, room);
    detail.clear();
    return;
  }
  detail = metrics.elidedText(detail, Qt::ElideRight, room - metrics.horizontalAdvance(text));
}

void CfcThumbnailsView::DrawMessage(int widgetWidth, int widgetHeight) {
  if (!m_view) return;
  QFont font = StripMessageFont();
  const QFontMetrics metrics(font);
  QString shownText, shownDetail;
  FitMessage(widgetWidth, shownText, shownDetail);
  const QString whole = shownText + shownDetail;
  // Starts 15 pixels above the strip's top edge, in y-up coordinates, and so follows the strip's
  // height as it changes.
  const QRect box(0, m_stripHeight + 15, widgetWidth, 30);
  const QRect r = metrics.boundingRect(box, Qt::AlignHCenter | Qt::AlignVCenter, whole);
  // The pill is 1.4 times as high as the text and as long as the text between the centres of its
  // two round ends.
  const double qx = r.x(), qy = r.y() + r.height() / 4.0, qw = r.width(), qh = int(r.height() * 1.4);
  // The strip's own projection is already gone, so the message sets up one that covers the widget
  // pixel for pixel.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, widgetWidth, 0, widgetHeight, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const int a = m_messageAlpha;
  // Two half circles joined into one convex polygon, the left one around the text's start and the
  // right one around its end. They reach half the pill's height beyond the text on each side,
  // which is what StripMessageRoom sets aside.
  auto capsule = [&](double dx, double dy) {
    glBegin(GL_POLYGON);
    for (double t = M_PI / 2; t < 3 * M_PI / 2; t += 0.1)
      glVertex2d(qx - qh / 2 + dx + qh / 2 * std::cos(t) + qh / 2, qy + dy + qh / 2 * std::sin(t) + qh / 2);
    for (double t = 3 * M_PI / 2; t < 5 * M_PI / 2; t += 0.1)
      glVertex2d(qx + qw + dx + qh / 2 * std::cos(t) - qh / 2 + qh / 2, qy + dy + qh / 2 * std::sin(t) + qh / 2);
    glEnd();
  };
  // The shadow goes first, two pixels right and down. Both layers scale their opacity with the
  // message's, so they fade together: at 128 of 255 the shadow has 25 and the pill 120.
  glColor4ub(0, 0, 0, GLubyte(a * 50 / 255));
  capsule(2, -2);
  glShadeModel(GL_SMOOTH);
  glColor4ub(25, 25, 25, GLubyte(a * 240 / 255));
  capsule(0, 0);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  // Emphasis decides which part is brighter: the text at 255 over a detail of 150, or without it a
  // text of 180 beside a detail of 255. The components are equal, so their byte order has no
  // effect.
  const std::uint8_t text[3] = {std::uint8_t(m_messageEmphasis ? 255 : 180),
                                std::uint8_t(m_messageEmphasis ? 255 : 180),
                                std::uint8_t(m_messageEmphasis ? 255 : 180)};
  // The text sits in the middle of the pill, in the font it was measured in.
  const double baseline = qy + qh / 2.0 - (metrics.ascent() - metrics.descent()) / 2.0;
  m_view->SetDrawColourBytes(text);
  m_view->DrawWindowText(r.x(), baseline, shownText, &font);
  const std::uint8_t detail[3] = {std::uint8_t(m_messageEmphasis ? 150 : 255),
                                  std::uint8_t(m_messageEmphasis ? 150 : 255),
                                  std::uint8_t(m_messageEmphasis ? 150 : 255)};
  m_view->SetDrawColourBytes(detail);
  // Starts where the shortened text ends, so the two parts read as one line; after a cut text the
  // detail is empty.
  m_view->DrawWindowText(r.x() + metrics.horizontalAdvance(shownText), baseline, shownDetail, &font);
}

}  // namespace editor
}  // namespace zp
