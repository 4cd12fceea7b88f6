/*
 * Runs, undoes and redoes the exchange of a file texture's image. Execute asks the virtual
 * NewImage for the image and keeps a copy of the old one; Undo and Redo then pass the kept copies
 * back and forth through Swap. Each change ends with Store and then Notify, so receivers are told
 * after any file has been written.
 */
#include "kernel/texture/CtxTextureActions.h"

#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnImage.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgTexture.h"

#include <QtCore/QCoreApplication>

namespace zp {
inline namespace kernels {

namespace {

CsgFileTexture* FileTextureOfMaterial(CsgMaterial* material) {
  auto* textured = dynamic_cast<CsgTexturableColorMaterial*>(material);
  return textured ? dynamic_cast<CsgFileTexture*>(textured->GetTexturableColor().GetTexture()) : nullptr;
}

}  // namespace

CtxTextureChangedNotifier::~CtxTextureChangedNotifier() = default;

CtxFaceExtractedNotifier::~CtxFaceExtractedNotifier() = default;

CtxKernelAction::~CtxKernelAction() = default;

CtxChangeTextureImageAction::CtxChangeTextureImageAction(CsgMaterial* material, CdnImage* replacement, bool notify)
    : CtxChangeTextureImageAction(material, replacement, notify, false) {}

// The texture is looked up once, here. Undo and redo therefore act on the same texture even if the
// material is given another one later.
CtxChangeTextureImageAction::CtxChangeTextureImageAction(CsgMaterial* material, CdnImage* replacement, bool notify,
                                                         bool reload)
    : m_material(material),
      m_texture(FileTextureOfMaterial(material)),
      m_replacement(replacement),
      m_notify(notify),
      m_reload(reload) {}

// Pointers handed to the texture were set to null at that moment, so this frees just the images
// still held here.
CtxChangeTextureImageAction::~CtxChangeTextureImageAction() {
  delete m_undoImage;
  delete m_redoImage;
  delete m_replacement;
}

// Every pixel type: a texture read from a grey or 16-bit file would otherwise
// lose its image to the file's current content on undo or redo.
CdnImage* CtxChangeTextureImageAction::CopyImage(const CdnImage* image) { return image ? image->Clone() : nullptr; }

CdnImage* CtxChangeTextureImageAction::NewImage() {
  CdnImage* image = m_replacement;
  m_replacement = nullptr;
  return image;
}

void CtxChangeTextureImageAction::Notify() {
  if (!m_notify) return;
  // The notifier lives on the stack, so a receiver must not keep its address after the delivery.
  CtxTextureChangedNotifier changed(m_texture, m_reload);
  Publish(&changed);
}

void CtxChangeTextureImageAction::Store() {
  if (m_texture) m_texture->SaveImage();
}

// The current image has to be copied before SetImage replaces it. Say A was replaced by B: Undo
// calls this with keep as the redo slot and give as the undo slot, so the texture gets A, the redo
// slot holds a copy of B and the undo slot is null.
void CtxChangeTextureImageAction::Swap(CdnImage*& keep, CdnImage*& give) {
  delete keep;
  keep = CopyImage(m_texture->GetImage());
  m_texture->SetImage(give);
  give = nullptr;
}

void CtxChangeTextureImageAction::Execute() {
  if (!m_texture) return;
  CdnImage* image = NewImage();
  // Leaving before Swap keeps the texture's present image when there is nothing to put in.
  if (!image) return;
  CdnImage* none = nullptr;
  Swap(m_undoImage, none);
  delete m_redoImage;
  m_redoImage = nullptr;
  m_texture->SetImage(image);
  Store();
  Notify();
}

void CtxChangeTextureImageAction::Undo() {
  if (!m_texture) return;
  Swap(m_redoImage, m_undoImage);
  Store();
  Notify();
}

void CtxChangeTextureImageAction::Redo() {
  if (!m_texture) return;
  Swap(m_undoImage, m_redoImage);
  Store();
  Notify();
}

CtxReloadTextureAction::CtxReloadTextureAction(CsgMaterial* material)
    : CtxChangeTextureImageAction(material, nullptr, true, true) {}

CdnString CtxReloadTextureAction::GetName() const {
  return CdnString(QCoreApplication::translate("dnTextureKernel", "Reload Texture"));
}

// Called from Execute alone. Redo uses the kept copy, so later edits of the file do not change
// what redo brings back.
CdnImage* CtxReloadTextureAction::NewImage() {
  CsgFileTexture* texture = GetTexture();
  if (!texture || texture->GetFileName().IsEmpty()) return nullptr;
  CpdnLoaderList loaders;
  return loaders.Load(texture->GetFileName());
}

CtxReplaceTextureImageAction::CtxReplaceTextureImageAction(CsgMaterial* material, CdnImage* replacement)
    : CtxChangeTextureImageAction(material, replacement, true, true) {}

CdnString CtxReplaceTextureImageAction::GetName() const {
  return CdnString(QCoreApplication::translate("dnTextureKernel", "Replace Texture Image"));
}

}  // namespace kernels
}  // namespace zp
