/*
 * Sets fixed-function GL state for drawing and puts it back afterwards. Each Begin pushes the
 * attribute groups it lists and each End pops them, so the two must pair up and nest properly. In
 * between, Apply sends the colour and whatever sizes or modes the material follows. The base class
 * keeps the last applied values in the material itself, not in GL, which is why Begin uses the
 * unconditional Apply operations and Apply the comparing Update ones. Colours pass through one
 * helper that prefers the context's port, except where an alpha value has to go along.
 */
#include "scenegraph/drawing/CsgMaterial.h"

#include "framework/qt/CoglPort.h"
#include "scenegraph/drawing/CglDrawers.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgTexture.h"

#include <GL/gl.h>

namespace zp {
inline namespace scenegraph {

namespace {

// The port takes its bytes blue first. Without a context or port the colour goes straight to GL,
// so a null ctx is accepted here.
void MaterialSetColor(CsgDrawContext* ctx, const CdnColor& c) {
  if (ctx && ctx->GetPort()) {
    const std::uint8_t bgr[3] = {c.blue, c.green, c.red};
    ctx->GetPort()->SetDrawColourBytes(bgr);
  } else {
    glColor3ub(c.red, c.green, c.blue);
  }
}

float MaterialSize(float size, float contextValue) { return size == 0.0f ? contextValue : size; }

}  // namespace

// The low byte comes first: 0xFF8000 yields 0, 128, 255. The top byte is ignored.
CdnColor CsgUnpackColor(std::int32_t packed) {
  return {std::uint8_t(packed & 0xFF), std::uint8_t((packed >> 8) & 0xFF), std::uint8_t((packed >> 16) & 0xFF)};
}

// ---- CsgMaterial: the GL state cache

CsgMaterial::CsgMaterial() : faceDrawer(std::make_unique<CglSmoothDrawer>()) { SetName("Material"); }
// Defined here because the header only forward-declares CglSmoothDrawer, and the unique_ptr needs
// the full type to delete it.
CsgMaterial::~CsgMaterial() = default;

// Modes 1 and 2 select flat and smooth; any other mode leaves GL's shade model alone but is still
// remembered, so UpdateShadeModel does not keep retrying.
void CsgMaterial::ApplyShadeModel(CsgDrawContext* ctx) {
  shadeModelApplied = true;
  shadeModelMode = ctx->GetDrawingMode();
  if (shadeModelMode == 1)
    glShadeModel(GL_FLAT);
  else if (shadeModelMode == 2)
    glShadeModel(GL_SMOOTH);
}

void CsgMaterial::ApplyBlending(CsgDrawContext* ctx) {
  blendingApplied = true;
  blendingState = ctx->IsBlendingActive();
  if (blendingState) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
}

// Remembers the resolved width, not the 0 passed in, so UpdateLineWidth notices when the context's
// width changes.
void CsgMaterial::ApplyLineWidth(CsgDrawContext* ctx, float width) {
  width = MaterialSize(width, ctx->GetLineWidth());
  appliedLineWidth = width;
  lineWidthApplied = true;
  glLineWidth(width);
}

void CsgMaterial::ApplyPointSize(CsgDrawContext* ctx, float size) {
  size = MaterialSize(size, ctx->GetPointSize());
  appliedPointSize = size;
  pointSizeApplied = true;
  glPointSize(size);
}

// Drawing mode 0 draws without a depth test; all other modes use one.
void CsgMaterial::ApplyDepthTest(CsgDrawContext* ctx) {
  depthTestApplied = true;
  depthTestMode = ctx->GetDrawingMode();
  if (depthTestMode == 0)
    glDisable(GL_DEPTH_TEST);
  else
    glEnable(GL_DEPTH_TEST);
}

// Reads and clears the flag, then re-applies if the mode differs. After a Begin in mode 2, the
// first call in mode 2 returns true and the second false. A switch to mode 1 returns true, and so
// does the call after it, because ApplyShadeModel has raised the flag again. The other Update
// operations follow the same pattern.
bool CsgMaterial::UpdateShadeModel(CsgDrawContext* ctx) {
  const bool was = shadeModelApplied;
  shadeModelApplied = false;
  if (ctx->GetDrawingMode() == shadeModelMode) return was;
  ApplyShadeModel(ctx);
  return true;
}

bool CsgMaterial::UpdateBlending(CsgDrawContext* ctx) {
  const bool was = blendingApplied;
  blendingApplied = false;
  if (ctx->IsBlendingActive() == blendingState) return was;
  ApplyBlending(ctx);
  return true;
}

bool CsgMaterial::UpdatePointSize(CsgDrawContext* ctx, float size) {
  const bool was = pointSizeApplied;
  pointSizeApplied = false;
  // Resolved before comparing, since the remembered size is a resolved one. The initial -1 matches
  // no valid size, so a first call without Begin still applies.
  const float s = MaterialSize(size, ctx->GetPointSize());
  if (s == appliedPointSize) return was;
  ApplyPointSize(ctx, s);
  return true;
}

bool CsgMaterial::UpdateLineWidth(CsgDrawContext* ctx, float width) {
  const bool was = lineWidthApplied;
  lineWidthApplied = false;
  const float w = MaterialSize(width, ctx->GetLineWidth());
  if (w == appliedLineWidth) return was;
  ApplyLineWidth(ctx, w);
  return true;
}

bool CsgMaterial::UpdateDepthTest(CsgDrawContext* ctx) {
  const bool was = depthTestApplied;
  depthTestApplied = false;
  if (ctx->GetDrawingMode() == depthTestMode) return was;
  ApplyDepthTest(ctx);
  return true;
}

void CsgMaterial::ClearEntities() {
  entities.Clear();
  // Overwrites the flag rather than raising it: by default clearing also drops a pending change,
  // while materials that set entitiesChangedOnClear report the clearing itself as a change.
  entitiesChanged = entitiesChangedOnClear;
}

void CsgMaterial::AddEntity(CdnEntity* entity) {
  entities.Append(entity);
  entitiesChanged = true;
}

// ---- Fixed materials

CsgDefaultMaterial::CsgDefaultMaterial() {
  SetName("Default Material");
  entitiesChangedOnClear = true;
}

void CsgDefaultMaterial::Begin(CsgDrawContext* ctx) {
  // Must come before the first state change, or End would restore the wrong values.
  glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glEnable(GL_LIGHTING);
  glEnable(GL_COLOR_MATERIAL);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  // The remembered values survive End, but GL's may have been changed by another material since,
  // so Begin applies them without comparing.
  ApplyLineWidth(ctx, 0);
  ApplyPointSize(ctx, 0);
  ApplyShadeModel(ctx);
  ApplyBlending(ctx);
}

void CsgDefaultMaterial::End(CsgDrawContext*) { glPopAttrib(); }

void CsgDefaultMaterial::Apply(CsgDrawContext* ctx) {
  UpdateLineWidth(ctx, 0);
  UpdatePointSize(ctx, 0);
  UpdateShadeModel(ctx);
  // The colour is sent only when blending was just applied. Begin raises that flag, so the first
  // element sets the colour and later ones reuse it.
  if (!UpdateBlending(ctx)) return;
  CdnColor c;
  CsgDrawContext::GetDefaultColor(c);
  if (ctx->IsBlendingActive())
    glColor4ub(c.red, c.green, c.blue, std::uint8_t(ctx->GetAlphaLevel()));
  else
    MaterialSetColor(ctx, c);
}

// With lighting off the colour appears exactly as set, without shading. Blending is enabled but no
// blend function is chosen, so the one in force applies.
void CsgColorMaterialBase::Begin(CsgDrawContext*) {
  glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
}

void CsgColorMaterialBase::End(CsgDrawContext*) { glPopAttrib(); }
void CsgColorMaterialBase::Apply(CsgDrawContext* ctx) { MaterialSetColor(ctx, color); }

CsgLocatorMaterial::CsgLocatorMaterial() {
  SetName("Locator Material");
  color = {255, 128, 128};
}

void CsgLocatorMaterial::Apply(CsgDrawContext* ctx) {
  // Set directly, bypassing the remembered size: this material's own size counts, not the
  // context's.
  glPointSize(pointSize);
  MaterialSetColor(ctx, color);
}

CsgCameraMaterial::CsgCameraMaterial() {
  SetName("Camera Material");
  color = {0, 0, 255};
}

void CsgCameraMaterial::Apply(CsgDrawContext* ctx) {
  glLineWidth(lineWidth);
  MaterialSetColor(ctx, color);
}

CsgToolMaterial::CsgToolMaterial() {
  SetName("Tool Material");
  color = {255, 0, 0};
}

CsgGuidingLinesMaterial::CsgGuidingLinesMaterial() {
  SetName("Guiding Lines Material");
  color = {255, 0, 0};
}

CsgFaceNormalsMaterial::CsgFaceNormalsMaterial() {
  SetName("Face Normals Material");
  color = {0, 200, 0};
}

void CsgFaceNormalsMaterial::Begin(CsgDrawContext*) {
  // The line group is included because Apply sets the line width, which End then restores.
  glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT |
               GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
}

void CsgFaceNormalsMaterial::Apply(CsgDrawContext* ctx) {
  glPointSize(5.0f);
  glLineWidth(2.0f);
  MaterialSetColor(ctx, color);
}

CsgManipulatorMaterial::CsgManipulatorMaterial() {
  SetName("Manipulator Material");
  entitiesChangedOnClear = true;
  // A one-pixel checkerboard: rows alternately 0xAA and 0x55.
  for (int row = 0; row < 32; ++row)
    for (int b = 0; b < 4; ++b)
      polygonStipple[row * 4 + b] = row % 2 == 0 ? 0xAA : 0x55;
}

void CsgManipulatorMaterial::Begin(CsgDrawContext* ctx) {
  glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT |
               GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glEnable(GL_COLOR_MATERIAL);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  // This setting belongs to the draw context, so glPopAttrib cannot bring it back; End does it
  // from this one saved value, which a nested Begin on the same material would overwrite.
  savedBackFaceCulling = ctx->GetBackFaceCulling();
  ctx->SetBackFaceCulling(false);
}

// Only loads the patterns; they take effect once the drawing code enables stippling. The line
// pattern 0x0F0F at factor 1 gives four pixels on, four off.
void CsgManipulatorMaterial::Apply(CsgDrawContext*) {
  glPointSize(pointSize);
  glLineWidth(lineWidth);
  glPolygonStipple(polygonStipple);
  glLineStipple(lineStippleFactor, lineStipplePattern);
}

void CsgManipulatorMaterial::End(CsgDrawContext* ctx) {
  ctx->SetBackFaceCulling(savedBackFaceCulling);
  glPopAttrib();
}

CsgWireframeMaterial::CsgWireframeMaterial() {
  SetName("Wireframe Material");
  entitiesChangedOnClear = true;
  // Keeps the base class default from applying: GetDrawsEntities returns false for this material.
  drawsEntities = false;
}

void CsgWireframeMaterial::Begin(CsgDrawContext* ctx) {
  glPushAttrib(GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_COLOR_MATERIAL);
  glEnable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  ApplyLineWidth(ctx, 0);
  ApplyPointSize(ctx, 0);
  // While this mask holds, drawing can still write depth but no colour. The mask belongs to the
  // colour buffer group, so End restores it.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDisable(GL_CULL_FACE);
}

void CsgWireframeMaterial::End(CsgDrawContext*) { glPopAttrib(); }

void CsgWireframeMaterial::Apply(CsgDrawContext* ctx) {
  UpdateLineWidth(ctx, 0);
  UpdatePointSize(ctx, 0);
  CdnColor c;
  CsgDrawContext::GetWireframeColor(c);
  MaterialSetColor(ctx, c);
}

CsgSelectionMaterial::CsgSelectionMaterial() {
  SetName("Selection Material");
  entitiesChangedOnClear = true;
  drawsEntities = false;
}

// Takes the context's selected width and size instead of the normal ones; Apply must ask for the
// same pair, or it would undo them.
void CsgSelectionMaterial::Begin(CsgDrawContext* ctx) {
  glPushAttrib(GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_COLOR_MATERIAL);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  ApplyLineWidth(ctx, ctx->GetSelectedLineWidth());
  ApplyPointSize(ctx, ctx->GetSelectedPointSize());
  ApplyDepthTest(ctx);
}

void CsgSelectionMaterial::End(CsgDrawContext*) { glPopAttrib(); }

void CsgSelectionMaterial::Apply(CsgDrawContext* ctx) {
  UpdateLineWidth(ctx, ctx->GetSelectedLineWidth());
  UpdatePointSize(ctx, ctx->GetSelectedPointSize());
  UpdateDepthTest(ctx);
  CdnColor c;
  CsgDrawContext::GetSelectedColor(c);
  // An alpha of 100 out of 255 mixes about 39% of the selection colour with 61% of what lies
  // beneath.
  glColor4ub(c.red, c.green, c.blue, 100);
}

// ---- CsgTexturableColorMaterial

CsgTexturableColorMaterial::CsgTexturableColorMaterial() { AddProperty(&transparency); }

CsgTexturableColorMaterial::~CsgTexturableColorMaterial() {
  auto* file = dynamic_cast<CsgFileTexture*>(texturableColor.GetTexture());
  // Another material may have taken the texture over through SetTexture; then it is left alone.
  // The cast yields null when there is no texture.
  if (file && file->GetOwner() == this) {
    if (file->HasImage()) file->ReleaseAll();
    file->SetOwner(nullptr);
  }
}

// A file texture has one owner, the last material to set it. A null texture still switches
// texturing on, and Apply then draws the plain colour unlit.
void CsgTexturableColorMaterial::SetTexture(CsgTexture* texture) {
  texturableColor.SetTexture(texture);
  if (auto* file = dynamic_cast<CsgFileTexture*>(texture)) file->SetOwner(this);
}

// The value reaches only the texture attached now, and raises its reload flag. SetTexture does not
// pass on a stored exposure, so attach the texture first.
void CsgTexturableColorMaterial::SetExposure(double value) {
  exposure = value;
  if (auto* file = dynamic_cast<CsgFileTexture*>(texturableColor.GetTexture())) {
    file->SetExposureOffset(float(value));
    file->SetReloadNeeded(true);
  }
}

void CsgTexturableColorMaterial::Begin(CsgDrawContext* ctx) {
  // The texture group is saved as well because Apply may bind a texture. Lighting and texturing
  // are not set here, as Apply chooses them for each element.
  glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT |
               GL_TEXTURE_BIT);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_DEPTH_TEST);
  ApplyLineWidth(ctx, 0);
  ApplyPointSize(ctx, 0);
  ApplyShadeModel(ctx);
  ApplyBlending(ctx);
}

void CsgTexturableColorMaterial::End(CsgDrawContext*) { glPopAttrib(); }

void CsgTexturableColorMaterial::Apply(CsgDrawContext* ctx) {
  UpdateLineWidth(ctx, 0);
  UpdatePointSize(ctx, 0);
  UpdateShadeModel(ctx);
  UpdateBlending(ctx);
  // Material transparency and context alpha multiply: transparency 0.25 at level 128 gives 0.75 *
  // 0.502, about 0.38.
  const float alpha = float((1.0 - GetTransparency()) * (unsigned(ctx->GetAlphaLevel()) * (1.0 / 255.0)));
  const CdnColor c = texturableColor.GetColor();
  // Tests the flag, not the pointer, because SetColor turns texturing off but keeps the pointer.
  if (texturableColor.HasTexture() && ctx->GetDrawTextures()) {
    glDisable(GL_LIGHTING);
    if (ctx->IsBlendingActive())
      glColor4f(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, alpha);
    else
      MaterialSetColor(ctx, c);
    auto* file = dynamic_cast<CsgFileTexture*>(texturableColor.GetTexture());
    // Without an image the element is drawn in the plain colour, with texturing off so that an
    // earlier binding does not show.
    if (file && file->GetImage()) {
      glEnable(GL_TEXTURE_2D);
      file->Bind(ctx, GL_REPEAT, GL_LINEAR);
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    return;
  }
  // Both are set again because an earlier textured element may have turned lighting off and
  // texturing on since Begin.
  glEnable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  if (ctx->GetUseAlpha())
    glColor4f(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, alpha);
  else
    MaterialSetColor(ctx, c);
}

}  // namespace scenegraph
}  // namespace zp
