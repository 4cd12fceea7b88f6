/*
 * Creates, binds, resizes and releases OpenGL textures through one registry keyed by GL name.
 * Creating from an image uploads at once, while creating from a file only notes the name and
 * leaves loading to the first bind. Each bind compares the wanted size limit with the one in the
 * entry and uploads again if they differ. The registry and the compression setting are shared by
 * all ports, but m_textureBytes belongs to the port. The GL calls need a current context, and only
 * ReleaseTexture makes it current itself.
 */
#include "framework/qt/CdnQglPort.h"

#include "framework/qt/CdnImageServices.h"

#include <QtGui/QOpenGLContext>
#include <QtGui/qopengl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif
#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif
#ifndef GL_RGBA16
#define GL_RGBA16 0x805B
#endif
#ifndef GL_COMPRESSED_LUMINANCE_ARB
#define GL_COMPRESSED_LUMINANCE_ARB 0x84EA
#endif
#ifndef GL_COMPRESSED_RGB_ARB
#define GL_COMPRESSED_RGB_ARB 0x84ED
#endif
#ifndef GL_COMPRESSED_RGBA_ARB
#define GL_COMPRESSED_RGBA_ARB 0x84EE
#endif
#ifndef GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB
#define GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB 0x86A0
#endif
#ifndef GL_TEXTURE_COMPRESSED_ARB
#define GL_TEXTURE_COMPRESSED_ARB 0x86A1
#endif

namespace {
using Registry = std::map<std::uint32_t, std::unique_ptr<CdnTextureEntry>>;

// The local static is built on first use, so callers do not depend on the initialization order of
// other globals.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The application's texture-compression preference (SetCompression), for
// every view.
bool g_compression = false;

// Rounds up: 0 gives 1, 5 gives 8 and 8 stays 8. The cap at 2^31 matters because one more shift
// would give 0 and the loop would never end for larger values.
std::uint32_t NextPowerOfTwo(std::uint32_t value) {
  std::uint32_t power = 1;
  while (power < value && power < (1u << 31))
    power <<= 1;
  return power;
}
}  // namespace

CdnQglPort::CdnQglPort() : m_font(QStringLiteral("Times"), 12, QFont::Bold) {
  m_font.setStyleStrategy(QFont::PreferOutline);
}

CdnQglPort::~CdnQglPort() = default;

// Affects later uploads only; a texture already uploaded keeps its format until it is uploaded
// again.
void CdnQglPort::SetCompression(bool compress) { g_compression = compress; }
bool CdnQglPort::GetCompression() { return g_compression; }
const Registry& CdnQglPort::GetRegistry() { return TheRegistry(); }

bool CdnQglPort::IsCurrent() { return QOpenGLContext::currentContext() == GetGLContext(); }

bool CdnQglPort::IsValid() {
  QOpenGLContext* context = GetGLContext();
  return context && context->isValid();
}

void CdnQglPort::SetDrawColour(const double* rgb) { glColor3d(rgb[0], rgb[1], rgb[2]); }
// The bytes are stored blue first, so the indices are reversed for glColor3ub.
void CdnQglPort::SetDrawColourBytes(const std::uint8_t* bgr) { glColor3ub(bgr[2], bgr[1], bgr[0]); }

bool CdnQglPort::IsTexture(std::uint32_t textureName) { return glIsTexture(textureName) == GL_TRUE; }

// A QFont has either a pixel or a point size and reports -1 for the other, so the unit of the
// result depends on how the font was set. The constructor's font gives 12, in points.
int CdnQglPort::GetFontSize() {
  if (m_font.pixelSize() > 0) return m_font.pixelSize();
  if (m_font.pointSize() > 0) return m_font.pointSize();
  if (m_font.pointSizeF() > 0) return static_cast<int>(m_font.pointSizeF());
  return -1;
}

// The pointer is valid until the entry is released or another one is stored under the same name.
CdnTextureEntry* CdnQglPort::FindTexture(std::uint32_t textureName) {
  const auto it = TheRegistry().find(textureName);
  return it == TheRegistry().end() ? nullptr : it->second.get();
}

// Works without GL, so the caller passes the driver's maximum. Both sides are rounded up to powers
// of two and capped, and then the full size competes with versions halved in one or both
// directions. For 130 x 130 the full size is 256 x 256 with score 252, while 128 x 128 scores 4
// and wins.
CdnTextureSize CdnQglPort::ComputeTextureSize(int width, int height, std::uint32_t sizeLimit, int maxTextureSize) {
  const std::uint32_t maxSize = static_cast<std::uint32_t>(std::max(1, maxTextureSize));
  std::uint32_t pw = std::min(NextPowerOfTwo(static_cast<std::uint32_t>(std::max(1, width))), maxSize);
  std::uint32_t ph = std::min(NextPowerOfTwo(static_cast<std::uint32_t>(std::max(1, height))), maxSize);
  CdnTextureSize result;
  result.naturalSize = static_cast<std::int32_t>(std::max(pw, ph));
  if (sizeLimit != 0) {
    // A limit that would not shrink anything becomes 0, meaning full size. BindTexture reduces its
    // limit the same way, so the two compare equal and no needless upload follows.
    if (sizeLimit >= static_cast<std::uint32_t>(result.naturalSize)) {
      sizeLimit = 0;
    } else {
      pw = std::min(pw, sizeLimit);
      ph = std::min(ph, sizeLimit);
    }
  }
  result.effectiveLimit = sizeLimit;
  // The image size is clipped to the limited size, so candidates are measured against what can be
  // kept. 300 x 200 with limit 256 has natural size 512, is compared as 256 x 200 and becomes 256
  // x 256.
  const long long cw = std::min<long long>(width, pw), ch = std::min<long long>(height, ph);
  const long long candidates[4][2] = {{pw, ph}, {pw / 2, ph / 2}, {pw, ph / 2}, {pw / 2, ph}};
  long long best = std::numeric_limits<long long>::max();
  for (const auto& candidate : candidates) {
    // The differences are added with their signs, so extra width can offset missing height: 100 x
    // 60 scores 32 for 128 x 64 but 0 for 128 x 32. On a tie the earlier candidate stays.
    const long long score = std::llabs((candidate[0] - cw) + (candidate[1] - ch));
    if (score < best) {
      best = score;
      result.width = static_cast<int>(candidate[0]);
      result.height = static_cast<int>(candidate[1]);
    }
  }
  return result;
}

void CdnQglPort::ChooseTextureSize(int width, int height, std::uint32_t sizeLimit, int* outWidth, int* outHeight) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  const CdnTextureSize size = ComputeTextureSize(width, height, sizeLimit, maxSize);
  if (outWidth) *outWidth = size.width;
  if (outHeight) *outHeight = size.height;
}

std::int32_t CdnQglPort::TextureBytes(int width, int height, int components, int bitsPerComponent) {
  // Float images are stored as 16-bit RGBA: 8 bytes a texel whatever their
  // own component count.
  const long long perTexel = bitsPerComponent == 32 ? 8 : components;
  // Computed in 64 bits and clamped to the 32-bit range. 256 x 128 with three components counts as
  // 98304 bytes, as a float image as 262144.
  const long long bytes = static_cast<long long>(width) * height * perTexel;
  return static_cast<std::int32_t>(std::min<long long>(bytes, std::numeric_limits<std::int32_t>::max()));
}

// Scales the image to the chosen size and specifies it as level 0 of the entry's texture.
// Everything that can fail comes before the first change to the entry, so a refused image (two
// channels, for example) leaves the entry and the byte total untouched. The source image stays
// with the caller; only the resized copy is deleted.
bool CdnQglPort::UploadTexture(CdnTextureEntry& entry, const zp::CdnImage& image, std::uint32_t sizeLimit) {
  const CdnImageServices* services = CdnImageServices::Get();
  if (!services) return false;
  const int components = services->GetChannelCount(image);
  const int bits = services->GetBitsPerChannel(image);
  GLenum format = 0;
  switch (components) {
    case 1: format = GL_LUMINANCE; break;
    case 3: format = GL_BGR_EXT; break;
    case 4: format = GL_BGRA_EXT; break;
    default: return false;
  }
  GLenum type = 0;
  switch (bits) {
    case 8: type = GL_UNSIGNED_BYTE; break;
    case 16: type = GL_UNSIGNED_SHORT; break;
    case 32: type = GL_FLOAT; break;
    default: return false;
  }
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  const CdnTextureSize size =
      ComputeTextureSize(services->GetWidth(image), services->GetHeight(image), sizeLimit, maxSize);
  zp::CdnImage* copy = services->Resize(image, size.width, size.height);
  if (!copy) return false;
  entry.naturalSize = size.naturalSize;
  entry.sizeLimit = size.effectiveLimit;
  // An existing name is kept, so a repeated upload replaces the picture under the same registry
  // key.
  if (entry.glName == 0) glGenTextures(1, &entry.glName);
  glBindTexture(GL_TEXTURE_2D, entry.glName);

  entry.byteSize = TextureBytes(size.width, size.height, components, bits);
  // Only adds; BindEntry has to take off the old size before uploading again.
  m_textureBytes += entry.byteSize;
  const std::uint8_t* pixels = services->GetPixels(*copy);
  if (bits == 32) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, size.width, size.height, 0, format, GL_FLOAT, pixels);
  } else if (g_compression && IsExtensionSupported("GL_ARB_texture_compression")) {
    const GLenum compressed = components == 4   ? GL_COMPRESSED_RGBA_ARB
                              : components == 3 ? GL_COMPRESSED_RGB_ARB
                                                : GL_COMPRESSED_LUMINANCE_ARB;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(compressed), size.width, size.height, 0, format, type, pixels);
    GLint isCompressed = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &isCompressed);
    // The driver may decline to compress, and then the estimate stands. Otherwise the estimate is
    // swapped for the real size in both the entry and the total.
    if (isCompressed == 1) {
      GLint compressedSize = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &compressedSize);
      m_textureBytes -= entry.byteSize;
      entry.byteSize = compressedSize;
      m_textureBytes += entry.byteSize;
    }
  } else {
    // The component count 1, 3 or 4 serves as the internal format, which legacy OpenGL accepts.
    glTexImage2D(GL_TEXTURE_2D, 0, components, size.width, size.height, 0, format, type, pixels);
  }
  glFinish();
  services->Delete(copy);
  entry.scaleS = entry.scaleT = 1.0;
  entry.uploaded = true;
  return true;
}

bool CdnQglPort::BindEntry(CdnTextureEntry& entry, std::uint32_t sizeLimit, int mode, int wrap, int filter) {
  if (entry.uploaded && sizeLimit != entry.sizeLimit) {
    // The image is specified again into the same GL name, so the name stays
    // the registry key its users hold and keeps its wrap and filter state.
    m_textureBytes -= entry.byteSize;
    // With the size at zero and the flag cleared, a failed upload is tried again at the next bind,
    // and a release does not subtract the old bytes twice.
    entry.byteSize = 0;
    entry.uploaded = false;
  }
  if (!entry.uploaded) {
    if (entry.image) {
      if (!UploadTexture(entry, *entry.image, sizeLimit)) return false;
    } else {
      // A file texture is read at its first bind, whatever the limit.
      const CdnImageServices* services = CdnImageServices::Get();
      zp::CdnImage* loaded = services ? services->Load(entry.fileName) : nullptr;
      if (!loaded) return false;
      const bool ok = UploadTexture(entry, *loaded, sizeLimit);
      // The loaded picture is not kept, so a later change of limit reads the file again.
      services->Delete(loaded);
      if (!ok) return false;
    }
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, entry.glName);
  // The environment mode belongs to the texture unit, not the texture, so it is set at every bind.
  // Wrap and filter are stored in the texture object and are sent only when they change.
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(mode));
  entry.envMode = mode;
  if (wrap != entry.wrapMode) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    entry.wrapMode = wrap;
  }
  if (filter != entry.filter) {
    // The same value serves both filters, and magnification accepts only GL_NEAREST or GL_LINEAR.
    // Mipmap filters would not work anyway, as only level 0 is uploaded.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    entry.filter = filter;
  }
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScaled(entry.scaleS, entry.scaleT, 1.0);
  // Leaves the modelview matrix selected, whatever mode the caller had.
  glMatrixMode(GL_MODELVIEW);
  return true;
}

std::uint32_t CdnQglPort::CreateTexture(std::uint32_t textureName, zp::CdnImage* image, const CdnString* fileName,
                                        std::uint8_t flag, std::uint32_t sizeLimit) {
  // Remembered so that a failed upload deletes only a name made here, never one passed in by the
  // caller.
  const bool generated = textureName == 0;
  if (generated) glGenTextures(1, &textureName);
  if (textureName == 0) return 0;
  auto entry = std::make_unique<CdnTextureEntry>();
  entry->glName = textureName;
  if (!fileName || fileName->IsEmpty()) {
    // The entry keeps this pointer and BindEntry reads it again when the limit changes, so the
    // image must live as long as the entry.
    entry->image = image;
    if (!image || !UploadTexture(*entry, *image, sizeLimit)) {
      if (generated) glDeleteTextures(1, &textureName);
      return 0;
    }
  } else {
    // The file is not opened here; an unreadable one still yields a name, and the failure shows
    // when BindTexture returns false.
    entry->fileName = *fileName;
  }
  entry->flag = flag;
  entry->referenceCount = 1;
  TheRegistry()[textureName] = std::move(entry);
  return textureName;
}

std::uint32_t CdnQglPort::CreateTextureFromImage(zp::CdnImage* image, std::uint32_t textureName, std::uint8_t flag,
                                                 std::uint32_t sizeLimit) {
  return CreateTexture(textureName, image, nullptr, flag, sizeLimit);
}

std::uint32_t CdnQglPort::CreateTextureFromFile(const CdnString& fileName, std::uint32_t textureName, std::uint8_t flag,
                                                std::uint32_t sizeLimit) {
  return CreateTexture(textureName, nullptr, &fileName, flag, sizeLimit);
}

bool CdnQglPort::BindTexture(std::uint32_t textureName, std::uint32_t sizeHint, int mode, int wrap, int filter) {
  CdnTextureEntry* entry = FindTexture(textureName);
  if (!entry) return false;
  std::uint32_t limit = 0;
  // Without an image or a file there is nothing to scale again, so the hint is ignored.
  if (sizeHint != 0 && (!entry->fileName.IsEmpty() || entry->image)) {
    limit = NextPowerOfTwo(sizeHint);
    // With natural size 1024, a hint of 300 gives limit 512, while 600 rounds to 1024 and becomes
    // 0, the full size. A natural size of 0 means it is not known yet; ComputeTextureSize then
    // does this reduction during the upload.
    if (entry->naturalSize != 0 && limit >= static_cast<std::uint32_t>(entry->naturalSize)) limit = 0;
  }
  return BindEntry(*entry, limit, mode, wrap, filter);
}

bool CdnQglPort::BindTextureFull(std::uint32_t textureName, int mode, int wrap, int filter) {
  return BindTexture(textureName, 0, mode, wrap, filter);
}

bool CdnQglPort::ReleaseTexture(std::uint32_t textureName) {
  // Must come first, since glIsTexture and glDeleteTextures act on the current context.
  MakeCurrent();
  const bool wasTexture = IsTexture(textureName);
  const auto it = TheRegistry().find(textureName);
  if (it == TheRegistry().end()) {
    // A GL texture unknown to the registry has no reference count and is deleted at once.
    if (!wasTexture) return false;
    glDeleteTextures(1, &textureName);
    return true;
  }
  CdnTextureEntry& entry = *it->second;
  if (--entry.referenceCount > 0) return true;
  if (entry.glName != 0) {
    glDeleteTextures(1, &entry.glName);
    m_textureBytes -= entry.byteSize;
  }
  // Ends the life of entry, so nothing may use that reference afterwards.
  TheRegistry().erase(it);
  return true;
}

// Takes in a texture that already exists in GL. It counts as uploaded, and byteSize is taken from
// the caller as given; ReleaseTexture later subtracts the same amount.
void CdnQglPort::RegisterTexture(std::uint32_t textureName, zp::CdnImage* image, std::int32_t byteSize,
                                 std::uint8_t flag) {
  auto entry = std::make_unique<CdnTextureEntry>();
  entry->glName = textureName;
  entry->image = image;
  entry->byteSize = byteSize;
  entry->flag = flag;
  entry->scaleS = entry->scaleT = 1.0;
  entry->uploaded = true;
  entry->referenceCount = 1;
  m_textureBytes += byteSize;
  TheRegistry()[textureName] = std::move(entry);
}

bool CdnQglPort::HasExtensionWord(const char* extensions, const char* name) {
  // An empty name must be refused: strstr would match it everywhere and the step of length 0 would
  // never advance.
  if (!extensions || !name || !*name || std::strchr(name, ' ')) return false;
  const std::size_t length = std::strlen(name);
  // Looks for a whole word, not just a prefix. Searching GL_ARB_texture in
  // "GL_ARB_texture_compression GL_ARB_texture" rejects the first hit, which is followed by an
  // underscore, and accepts the second, which ends the string.
  for (const char* at = extensions; (at = std::strstr(at, name)) != nullptr; at += length) {
    const bool starts = at == extensions || at[-1] == ' ';
    const bool ends = at[length] == ' ' || at[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

bool CdnQglPort::IsExtensionSupported(const char* name) {
  // glGetString returns null without a current context, and the name then counts as unsupported.
  return HasExtensionWord(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

CdnTexturePool::~CdnTexturePool() = default;

// IsTexture runs before ReleaseTexture switches contexts, so the port's context should already be
// current. The records are dropped even without a port, and a second call finds nothing to
// release.
void CdnTexturePool::ReleaseAll() {
  if (m_port)
    for (const auto& [key, texture] : m_textures)
      if (m_port->IsTexture(texture.glName)) m_port->ReleaseTexture(texture.glName);
  m_textures.clear();
  m_bytes = 0;
}
