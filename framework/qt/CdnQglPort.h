// CdnQglPort: the texture and colour half of the OpenGL port over Qt's GL
// context. It turns framework images (through CdnImageServices) or image
// files into power-of-two GL textures, compressed when the process-wide
// compression flag is set and the driver has GL_ARB_texture_compression,
// keeps the process-wide reference-counted texture registry, re-uploads a
// texture at a lower resolution while it is drawn small (the size hint of
// BindTexture) and at full size again when drawn large, and counts the bytes
// of the textures it uploaded, registered and deleted. The views derive from
// it and supply the context and the text drawing.
//
// Every operation needs the port's GL context current; GUI thread only.
#pragma once

#include "framework/qt/CoglPort.h"

#include <QtGui/QFont>

#include <cstdint>
#include <map>
#include <memory>

class QOpenGLContext;

// One registered texture.
struct CdnTextureEntry {
  std::int32_t referenceCount = 0;
  CdnString fileName;            // empty for textures made from an image
  std::int32_t naturalSize = 0;  // larger side of the power-of-two size before any limit
  std::uint32_t sizeLimit = 0;   // limit used at the last upload, 0 none
  std::uint32_t glName = 0;      // 0 while no GL texture exists
  double scaleS = 0.0, scaleT = 0.0;
  std::uint8_t flag = 0;          // stored for the creator, never read here
  zp::CdnImage* image = nullptr;  // not owned; null for file textures
  std::int32_t wrapMode = -1;     // last set on the GL texture, -1 not yet
  std::int32_t filter = -1;
  std::int32_t envMode = -1;
  std::int32_t byteSize = 0;
  bool uploaded = false;  // the GL texture holds the image
};

// The outcome of choosing a texture size.
struct CdnTextureSize {
  int width = 0, height = 0;
  std::int32_t naturalSize = 0;
  std::uint32_t effectiveLimit = 0;  // 0 when the limit was dropped
};

class CdnQglPort : public CoglPort {
public:
  CdnQglPort();
  ~CdnQglPort() override;

  // The view's GL context.
  virtual QOpenGLContext* GetGLContext() = 0;

  bool IsCurrent() override;
  bool IsValid() override;
  void SetDrawColour(const double* rgb) override;
  void SetDrawColourBytes(const std::uint8_t* bgr) override;
  bool IsTexture(std::uint32_t textureName) override;
  std::uint32_t CreateTextureFromFile(const CdnString& fileName, std::uint32_t textureName, std::uint8_t flag,
                                      std::uint32_t sizeLimit) override;
  bool BindTexture(std::uint32_t textureName, std::uint32_t sizeHint, int mode, int wrap, int filter) override;
  int GetFontSize() override;
  CdnTextureEntry* FindTexture(std::uint32_t textureName) override;
  bool ReleaseTexture(std::uint32_t textureName) override;
  std::uint32_t CreateTextureFromImage(zp::CdnImage* image, std::uint32_t textureName, std::uint8_t flag,
                                       std::uint32_t sizeLimit) override;
  bool BindTextureFull(std::uint32_t textureName, int mode, int wrap, int filter) override;
  void RegisterTexture(std::uint32_t textureName, zp::CdnImage* image, std::int32_t byteSize,
                       std::uint8_t flag) override;
  void ChooseTextureSize(int width, int height, std::uint32_t sizeLimit, int* outWidth, int* outHeight) override;

  bool UploadTexture(CdnTextureEntry& entry, const zp::CdnImage& image, std::uint32_t sizeLimit);
  bool BindEntry(CdnTextureEntry& entry, std::uint32_t sizeLimit, int mode, int wrap, int filter);
  std::uint32_t CreateTexture(std::uint32_t textureName, zp::CdnImage* image, const CdnString* fileName,
                              std::uint8_t flag, std::uint32_t sizeLimit);
  // Whole-word search of the GL extension string.
  bool IsExtensionSupported(const char* name);

  std::int32_t GetTextureBytes() const { return m_textureBytes; }
  const QFont& GetFont() const { return m_font; }

  // The size rule without GL: power-of-two sides lowered to maxTextureSize
  // and to the limit, then the best of four candidates.
  static CdnTextureSize ComputeTextureSize(int width, int height, std::uint32_t sizeLimit, int maxTextureSize);
  // Whole-word search in an extension string.
  static bool HasExtensionWord(const char* extensions, const char* name);
  // Bytes a texture occupies: width x height x components, and 8 bytes a
  // texel for the 16-bit RGBA textures of float images.
  static std::int32_t TextureBytes(int width, int height, int components, int bitsPerComponent);

  // Process-wide compression flag (set from the texture-compression preference).
  static void SetCompression(bool compress);
  static bool GetCompression();
  // The process-wide registry, keyed by the texture name given at creation.
  static const std::map<std::uint32_t, std::unique_ptr<CdnTextureEntry>>& GetRegistry();

private:
  std::int32_t m_textureBytes = 0;
  QFont m_font;
};

// The scene's pool of textures, released through a port. The scene graph
// fills it and decides about eviction against the budget.
class CdnTexturePool {
public:
  struct Texture {
    std::uint32_t glName = 0;
    std::int32_t byteSize = 0;
  };

  CdnTexturePool() = default;
  // Releases nothing.
  ~CdnTexturePool();

  void SetPort(CoglPort* port) { m_port = port; }
  CoglPort* GetPort() const { return m_port; }
  // Budget = megabytes x 1048576.
  void SetBudget(std::int64_t megabytes) { m_budget = megabytes * 1048576; }
  std::int64_t GetBudget() const { return m_budget; }
  // Releases once every texture the port still reports as one, then empties.
  void ReleaseAll();

  std::map<CdnString, Texture>& GetTextures() { return m_textures; }
  std::int64_t& GetByteTotal() { return m_bytes; }

private:
  std::map<CdnString, Texture> m_textures;
  CoglPort* m_port = nullptr;
  std::int64_t m_bytes = 0;
  std::int64_t m_budget = 1073741824;
};
