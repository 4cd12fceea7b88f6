// Textures of the scene: CsgTexture (a database entity naming an image),
// CsgFileTexture (an image file loaded on first use and uploaded through the
// view's GL port when a material binds it, again when the view's exposure
// changes), CsgFileTextureExtracted (a texture computed from photos, with
// its source shots) and CsgTextureExtractionOptions (the extraction
// settings the scene-graph kernel keeps). GUI thread only; the GL
// operations need the view's context current.
#pragma once

#include "database/elements/CdnCollection.h"
#include "database/elements/CdnEntity.h"
#include "framework/CdnString.h"

#include <cstdint>

class CoglPort;

namespace zp {
inline namespace database {
class CdnShot;
}  // namespace database
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace scenegraph {

class CsgDrawContext;
class CsgTexturableColorMaterial;

class CsgTexture : public CdnEntity {
public:
  ~CsgTexture() override;
};

class CsgFileTexture : public CsgTexture {
public:
  CsgFileTexture();
  // Takes ownership of the image.
  explicit CsgFileTexture(CdnImage* image);
  // Leaves the owner untextured, releases the GL texture and the image.
  ~CsgFileTexture() override;

  const CdnString& GetFileName() const { return fileName; }
  void SetFileName(const CdnString& path) { fileName = path; }
  CsgTexturableColorMaterial* GetOwner() const { return owner; }
  void SetOwner(CsgTexturableColorMaterial* material) { owner = material; }
  // Loads from the file when there is no image yet; null when none.
  CdnImage* GetImage();
  bool HasImage() const { return image != nullptr; }
  bool LoadImage();
  // Takes ownership; the old image is destroyed.
  void SetImage(CdnImage* image);
  // Hands the image over to the caller (the texture no longer has one).
  CdnImage* TakeImage();
  // PNG (HDR for float RGBA, named .hdr) into the file; false without an
  // image, a file name, or when the writer fails.
  bool SaveImage();
  // Uploads when needed and binds through the context's port.
  void Bind(CsgDrawContext* ctx, int wrap, int filter);
  void ReleaseGLTexture(CoglPort* port);
  void ReleaseGLTextureForView(CsgDrawContext* ctx);
  void ReleaseAll();
  bool IsLoaded() const { return loaded; }
  void SetReloadNeeded(bool value) { reloadNeeded = value; }
  bool IsReloadNeeded() const { return reloadNeeded; }
  void SetExposureOffset(float value) { exposureOffset = value; }
  float GetExposureOffset() const { return exposureOffset; }
  std::uint32_t GetGLTexture() const { return glTexture; }
  // The port the texture was last bound through while that port exists;
  // null once its view is gone (the GL names went with its context).
  CoglPort* GetPort() const;
  float GetUploadExpoLevel() const { return uploadExpoLevel; }
  bool GetNeedsUpload() const { return needsUpload; }
  double GetFirstScale() const { return firstScale; }
  double GetSecondScale() const { return secondScale; }
  void SetScales(double first, double second) {
    firstScale = first;
    secondScale = second;
  }
  // Set once the texture's file was written beside an exported project.
  bool IsExported() const { return exported; }
  void SetExported(bool value) { exported = value; }

private:
  CsgTexturableColorMaterial* owner = nullptr;
  CdnImage* image = nullptr;
  CdnString fileName;
  double firstScale = 1.0, secondScale = 1.0;
  CoglPort* port = nullptr;
  std::uint64_t portSerial = 0;
  bool needsUpload = true;
  bool loaded = false;
  std::uint32_t glTexture = 0;
  float uploadExpoLevel = 1.0f;
  float exposureOffset = 0.0f;
  bool reloadNeeded = false;
  bool exported = false;
};

class CsgFileTextureExtracted : public CsgFileTexture {
public:
  using CsgFileTexture::CsgFileTexture;
  const CdnCollection<CdnShot*>& GetShots() const { return shots; }
  void SetShots(const CdnCollection<CdnShot*>& value) { shots = value; }

private:
  CdnCollection<CdnShot*> shots;
};

class CsgTextureExtractionOptions {
public:
  virtual ~CsgTextureExtractionOptions() = default;

#define CSG_TEO_MEMBER(Type, Name, Initial)        \
  Type Get##Name() const { return m_##Name; }      \
  void Set##Name(Type value) { m_##Name = value; } \
                                                   \
private:                                           \
  Type m_##Name = Initial;                         \
                                                   \
public:
  CSG_TEO_MEMBER(bool, FirstFlag, false)
  CSG_TEO_MEMBER(bool, SecondFlag, false)
  CSG_TEO_MEMBER(bool, ThirdFlag, true)
  CSG_TEO_MEMBER(bool, FourthFlag, false)
  CSG_TEO_MEMBER(bool, FifthFlag, false)
  CSG_TEO_MEMBER(int, FirstChoice, 2)
  // 1 "Best", 3 "Custom", 4 "Density".
  CSG_TEO_MEMBER(int, SizeMode, 4)
  CSG_TEO_MEMBER(int, SquareSize, 100)
  CSG_TEO_MEMBER(int, Density, 100)
  CSG_TEO_MEMBER(int, Percentage, 100)
  // 1.0 leaves the texture-size estimate unscaled until someone sets them.
  CSG_TEO_MEMBER(double, Aspect, 1.0)
  CSG_TEO_MEMBER(double, DensityScale, 1.0)
  CSG_TEO_MEMBER(int, WeightingChoice, 0)
  CSG_TEO_MEMBER(int, SecondChoice, 0)
  CSG_TEO_MEMBER(bool, LastFlag, false)
#undef CSG_TEO_MEMBER
};

}  // namespace scenegraph
}  // namespace zp
