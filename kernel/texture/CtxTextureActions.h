// Undoable changes of a file texture's image (the texture kernel's actions).
//
// CtxChangeTextureImageAction swaps the image of one CsgFileTexture: do puts
// the replacement in (keeping a copy of the image it replaced), undo and redo
// swap the kept copies back. After each change it may write the texture's
// file (Store) and publishes a CtxTextureChangedNotifier. An image of any
// pixel type is copied; a texture that held none is left without one on undo
// or redo, so it is read again from its file at the next use.
//
// Where the replacement comes from: a change takes the image it was built
// with; a reload (CtxReloadTextureAction) reads the texture's file when it is
// first done. An action without a replacement changes and publishes nothing
// but is still recorded. GUI thread only.
#pragma once

#include "framework/CdnAction.h"
#include "framework/CdnNotificationTypes.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"

#include <cstdint>

namespace zp {
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace scenegraph {
class CsgFileTexture;
class CsgMaterial;
}  // namespace scenegraph
inline namespace kernels {

// Type 15300000, sub-type 15300003: a texture's image changed.
class CtxTextureChangedNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t kType = kTextureNotifierType;
  static constexpr std::int32_t kSubId = 15300003;
  CtxTextureChangedNotifier(CsgFileTexture* texture, bool reload)
      : CdnNotifier(kType, kSubId), texture(texture), reload(reload) {}
  ~CtxTextureChangedNotifier() override;
  CsgFileTexture* texture;
  bool reload;
};

// Type 15300000, sub-type 15300001: one step of a texture extraction
// (1 preparation, 2 and 4 stage ends, 3 extraction start, 5 status, 6 and 7
// advance, 9 nothing selected). A receiver writes 8 into step to stop the
// extraction, which reads it back after the delivery.
class CtxFaceExtractedNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t kType = kTextureNotifierType;
  static constexpr std::int32_t kSubId = 15300001;
  explicit CtxFaceExtractedNotifier(std::int32_t step = 0) : CdnNotifier(kType, kSubId), step(step) {}
  ~CtxFaceExtractedNotifier() override;
  std::int32_t step;
  std::int32_t groupCount = 0;
  std::int32_t groupIndex = 0;
  CdnString name;  // mapping group or material
  std::int32_t sizeA = 0, sizeB = 0;
  std::int32_t advance = 0;
};

// Base of the texture kernel's actions: an action that may publish.
class CtxKernelAction : public CdnAction, public CdnPublisher {
public:
  ~CtxKernelAction() override;
};

class CtxChangeTextureImageAction : public CtxKernelAction {
public:
  // replacement (may be null, owned from here on) becomes the texture's
  // image when the action is done. The texture is the material's when it is
  // a file texture; else none, and the action changes nothing.
  CtxChangeTextureImageAction(CsgMaterial* material, CdnImage* replacement, bool notify = true);
  ~CtxChangeTextureImageAction() override;

  void Execute() override;
  void Undo() override;
  void Redo() override;

  // The replacement image for the first do, handed over to the caller; null
  // when there is none.
  virtual CdnImage* NewImage();
  // Publishes the change when the notify flag is set.
  virtual void Notify();
  // Writes the texture's image to its file.
  virtual void Store();

  CsgFileTexture* GetTexture() const { return m_texture; }
  CsgMaterial* GetMaterial() const { return m_material; }
  bool IsReload() const { return m_reload; }
  const CdnImage* GetUndoImage() const { return m_undoImage; }
  const CdnImage* GetRedoImage() const { return m_redoImage; }

  // A copy of the image (same pixel type, size and pixels); null for none.
  static CdnImage* CopyImage(const CdnImage* image);

protected:
  CtxChangeTextureImageAction(CsgMaterial* material, CdnImage* replacement, bool notify, bool reload);

private:
  // Keeps a copy of the current image in keep, then gives the texture the
  // image from give (null allowed) and clears give.
  void Swap(CdnImage*& keep, CdnImage*& give);

  CsgMaterial* m_material;
  CsgFileTexture* m_texture;
  CdnImage* m_undoImage = nullptr;
  CdnImage* m_redoImage = nullptr;
  CdnImage* m_replacement;
  bool m_notify;
  bool m_reload;
};

// "Reload Texture": the texture's file read again; never writes the file.
class CtxReloadTextureAction : public CtxChangeTextureImageAction {
public:
  explicit CtxReloadTextureAction(CsgMaterial* material);
  CdnString GetName() const override;
  // The image read from the texture's file; null when it cannot be read.
  CdnImage* NewImage() override;
  void Store() override {}
};

// "Replace Texture Image": the texture takes an image read from its own
// file (an outside edit); never writes the file.
class CtxReplaceTextureImageAction : public CtxChangeTextureImageAction {
public:
  // replacement: owned from here on.
  CtxReplaceTextureImageAction(CsgMaterial* material, CdnImage* replacement);
  CdnString GetName() const override;
  void Store() override {}
};

}  // namespace kernels
}  // namespace zp
