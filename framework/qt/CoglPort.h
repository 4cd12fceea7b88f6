// CoglPort: the abstract OpenGL port through which the scene drawers reach
// a view's GL context: text drawing, the draw colour and textures. The views
// implement it (CdnQglPort gives the texture and colour half). The interface
// holds no data. Texture names are GL texture names; 0 means none.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>

namespace zp {
inline namespace imaging {
class CdnImage;
}  // namespace imaging
}  // namespace zp
struct CdnTextureEntry;

// Arguments of the record-based text operations (the views define their use).
struct CoglTextRecord {
  double x = 0.0, y = 0.0, z = 0.0;
  CdnString text;
  std::int32_t flags = 0;
};

class CoglPort {
public:
  CoglPort();
  virtual ~CoglPort();
  CoglPort(const CoglPort&) = delete;
  CoglPort& operator=(const CoglPort&) = delete;

  // Every port gets a serial number, never reused, while it exists. Holders
  // of a port pointer that may outlive the view (textures bound through it)
  // keep the serial and ask before calling the port: LiveSerial answers 0
  // once the port is gone.
  static std::uint64_t LiveSerial(const CoglPort* port);
  std::uint64_t GetSerial() const { return LiveSerial(this); }

  virtual void MakeCurrent() = 0;
  virtual bool IsCurrent() = 0;
  virtual bool IsValid() = 0;
  virtual void DrawTextRecord(const CoglTextRecord& record);
  virtual void DrawTextRecord3D(const CoglTextRecord& record);
  virtual void DrawTextAt(int x, int y, const CdnString& text);
  virtual void DrawTextAt3D(double x, double y, double z, const CdnString& text, int first, int second);
  // Red, green, blue in 0 to 1.
  virtual void SetDrawColour(const double* rgb);
  // Three bytes kept blue, green, red.
  virtual void SetDrawColourBytes(const std::uint8_t* bgr);
  // The drawing code's names: a text at a point of the current model-view
  // frame, and the draw colour from a colour record of blue, green and red
  // bytes (the imaging layer's CdnColor).
  void DrawText(double x, double y, double z, const CdnString& text) { DrawTextAt3D(x, y, z, text, 0, 0); }
  template <class Colour> void SetColor(const Colour& c) {
    const std::uint8_t bgr[3] = {c.blue, c.green, c.red};
    SetDrawColourBytes(bgr);
  }
  virtual bool IsTexture(std::uint32_t textureName);
  virtual std::uint32_t CreateTextureFromFile(const CdnString& fileName, std::uint32_t textureName, std::uint8_t flag,
                                              std::uint32_t sizeLimit);
  virtual bool BindTexture(std::uint32_t textureName, std::uint32_t sizeHint, int mode, int wrap, int filter);
  virtual int GetFontSize() = 0;
  virtual CdnTextureEntry* FindTexture(std::uint32_t textureName);
  virtual bool ReleaseTexture(std::uint32_t textureName);
  virtual std::uint32_t CreateTextureFromImage(zp::CdnImage* image, std::uint32_t textureName, std::uint8_t flag,
                                               std::uint32_t sizeLimit);
  virtual void Reserved();
  virtual bool BindTextureFull(std::uint32_t textureName, int mode, int wrap, int filter);
  virtual void RegisterTexture(std::uint32_t textureName, zp::CdnImage* image, std::int32_t byteSize,
                               std::uint8_t flag) = 0;
  virtual void ChooseTextureSize(int width, int height, std::uint32_t sizeLimit, int* outWidth, int* outHeight) = 0;
};
