/*
 * Decodes layered documents into grey or blue, green, red rasters: the colour of the layer where
 * there is exactly one and it can be read, else the composite picture behind the layer section.
 * The steps share the stream, info, layers and currentLayer and rely on the file position, so
 * their order matters: ReadHeader first, then CountLayers, ReadLayerRecords and a layer reader, or
 * SkipToComposite and DecodeComposite. Samples pass through 16-bit Planes, which Compose turns
 * into pixels. CdnPSDLoader runs the same steps on a path to fetch a layer mask.
 */
#include "imaging/files/readers/PSDLoader.h"

#include "imaging/files/CdnFileOpen.h"
#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/model/CdnImageT.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

constexpr int kMaxSide = 300000;  // the format's own limit
constexpr int kMaxChannels = 56;
constexpr int kMaxLayers = 10000;
constexpr int kUserMask = 65534, kTransparency = 65535;

// Big-endian reading with a sticky failure flag: after one short read the further ones return 0
// without touching the file, so a group of reads can be checked once at its end.
struct Reader {
  std::FILE* f;
  bool ok = true;
  std::uint64_t Read(int bytes) {
    unsigned char b[8] = {};
    if (!ok || std::fread(b, 1, static_cast<std::size_t>(bytes), f) != static_cast<std::size_t>(bytes)) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v = v << 8 | b[i];
    return v;
  }
  int U16() { return static_cast<int>(Read(2)); }
  int S32() { return static_cast<int>(static_cast<std::int32_t>(Read(4))); }
  // A section length: 8 bytes in a large document, of which only values
  // below 2^31 are supported (taken from the low 4 bytes).
  int Length(bool large) {
    const std::uint64_t v = Read(large ? 8 : 4);
    return static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
  }
  bool Skip(std::int64_t bytes) {
    if (bytes < 0 || fseeko(f, bytes, SEEK_CUR) != 0) ok = false;
    return ok;
  }
};

// The layer count is a signed 16-bit value whose sign is dropped: 0xFFFE is -2 and gives 2.
int Absolute(int count) { return count >= 0x8000 ? 0x10000 - count : count; }

struct Rect {
  int top, left, bottom, right;
  // In 64 bits: the corners come from the file and may lie far apart.
  std::int64_t Width() const { return std::int64_t{right} - left; }
  std::int64_t Height() const { return std::int64_t{bottom} - top; }
  bool Valid() const {
    // The sides are bounded before they are multiplied. Half the storage limit applies because a
    // Plane takes two bytes per sample.
    return Width() > 0 && Height() > 0 && Width() <= kMaxSide && Height() <= kMaxSide &&
           Width() * Height() <= CdnImage::MaxStorageBytes / 2;
  }
};

// One channel at the size of its rectangle, 16-bit samples (8-bit documents
// use the low byte).
struct Plane {
  Rect rect;
  std::vector<std::uint16_t> samples;
  Plane(const Rect& r, int fill)
      : rect(r), samples(static_cast<std::size_t>(r.Width()) * r.Height(), static_cast<std::uint16_t>(fill)) {}
  // Takes document coordinates and drops what falls outside the rectangle, which clips mask data
  // to the plane; At counts from the rectangle's corner and does not check. With top 10 and left
  // 20, Put(10, 20, v) is read back by At(0, 0).
  void Put(int row, int col, std::uint16_t v) {
    const std::int64_t y = std::int64_t{row} - rect.top, x = std::int64_t{col} - rect.left;
    if (y >= 0 && y < rect.Height() && x >= 0 && x < rect.Width())
      samples[static_cast<std::size_t>(y) * rect.Width() + x] = v;
  }
  std::uint16_t At(int x, int y) const { return samples[static_cast<std::size_t>(y) * rect.Width() + x]; }
};

// Decodes one row's samples (raw bytes) into the plane.
void PlaceRow(Plane& plane, const std::vector<std::uint8_t>& bytes, int row, const Rect& data, int depth) {
  const int step = depth / 8;
  for (int i = 0; i < data.Width(); ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * step;
    const std::uint16_t v = step == 2 ? static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]) : bytes[at];
    plane.Put(row, data.left + i, v);
  }
}

// Planes stored one after the other over the data rectangle, raw or
// run-length (all row counts of all planes first, then the rows).
bool DecodePlanes(Reader& r, std::vector<Plane*>& planes, const Rect& data, bool rle, int depth, bool large) {
  // An empty rectangle is no failure: nothing is read and the planes keep their fill.
  if (data.Width() <= 0 || data.Height() <= 0) return r.ok;
  if (!data.Valid()) return false;
  const std::size_t rowBytes = static_cast<std::size_t>(data.Width()) * (depth / 8);
  std::vector<std::uint8_t> row(rowBytes);
  std::vector<std::uint32_t> counts;
  if (rle) {
    counts.resize(planes.size() * static_cast<std::size_t>(data.Height()));
    for (auto& c : counts)
      c = static_cast<std::uint32_t>(r.Read(large ? 4 : 2));
    if (!r.ok) return false;
  }
  std::size_t k = 0;
  for (Plane* plane : planes) {
    for (int y = 0; y < data.Height(); ++y, ++k) {
      // The buffer is shared by all rows; without the clearing a short run-length row would keep
      // samples of the row before.
      std::fill(row.begin(), row.end(), 0);
      if (!rle) {
        if (std::fread(row.data(), 1, rowBytes, r.f) != rowBytes) return false;
      } else {
        std::int64_t left = counts[k];
        std::size_t out = 0;
        // A packet takes at least two bytes. A header of 0 to 127 copies that many bytes plus one,
        // 129 to 255 repeats the next byte 257 minus header times, and 128 does nothing: the bytes
        // 254, 7, 0, 9 give 7, 7, 7, 9. Output past the row's end is dropped while the input is
        // still consumed.
        while (left > 1) {
          const int h = static_cast<int>(r.Read(1));
          --left;
          if (h < 128) {
            for (int i = 0; i <= h && left > 0; ++i, --left) {
              const auto v = static_cast<std::uint8_t>(r.Read(1));
              if (out < rowBytes) row[out++] = v;
            }
          } else if (h > 128) {
            const auto v = static_cast<std::uint8_t>(r.Read(1));
            --left;
            for (int i = 0; i < 257 - h; ++i)
              if (out < rowBytes) row[out++] = v;
          }
          if (!r.ok) return false;
        }
        // A lone leftover byte is consumed too, so that the next row starts where the counts say.
        if (left == 1) r.Read(1);
        if (!r.ok) return false;
      }
      PlaceRow(*plane, row, data.top + y, data, depth);
    }
  }
  return true;
}

// The least the data of one plane over the data rectangle can take, for
// compression 0 (raw), 1 (run-length: the row counts and at least one
// two-byte packet per 128 bytes of a row) or -1 (either). Planes are
// allocated only when the file holds that much, so that a damaged header
// cannot claim gigabytes.
std::int64_t LeastPlaneBytes(const Rect& data, int depth, bool large, int compression) {
  if (!data.Valid()) return 0;  // never decoded
  const std::int64_t rowBytes = std::int64_t{data.Width()} * (depth / 8);
  const std::int64_t raw = rowBytes * data.Height();
  // For 100 by 10 samples of 8 bits in a small document this is (2 + 2) * 10 = 40 bytes, against
  // 1000 raw.
  const std::int64_t rle = ((large ? 4 : 2) + (rowBytes + 127) / 128 * 2) * data.Height();
  return compression == 0 ? raw : compression == 1 ? rle : std::min(raw, rle);
}

// Each layer channel opens with its own compression word, unlike the composite, where one word
// serves all planes. On success the file is left after the channel's data, ready for the next one.
bool DecodeChannel(Reader& r, Plane& plane, const Rect& data, int depth, bool large) {
  const int compression = r.U16();
  if (!r.ok || (compression != 0 && compression != 1)) return false;
  std::vector<Plane*> one{&plane};
  return DecodePlanes(r, one, data, compression == 1, depth, large);
}

// into when it has the kind and size, else a new cleared raster in made.
template <class P> CdnImageT<P>* Reuse(CdnImage* into, int w, int h, std::unique_ptr<CdnImage>& made) {
  return dynamic_cast<CdnImageT<P>*>(TakeOrMakeRaster(into, CdnPixelTraits<P>::kind, w, h, made));
}

template <class P>
void Compose(CdnImageT<P>& out, const std::vector<const Plane*>& channels, const int* order, int count) {
  using C = typename CdnPixelTraits<P>::Channel;
  // order[c] names the plane for raster channel c: with 2, 1, 0 the third plane, blue, lands in
  // channel 0. The planes must cover the raster's size, since At does not check.
  for (int y = 0; y < out.GetHeight(); ++y)
    for (int x = 0; x < out.GetWidth(); ++x) {
      C* p = Channels(out.At(x, y));
      for (int c = 0; c < count; ++c)
        p[c] = static_cast<C>(channels[static_cast<std::size_t>(order[c])]->At(x, y));
    }
}

}  // namespace

PSDLoader::PSDLoader() = default;
PSDLoader::~PSDLoader() = default;

bool PSDLoader::Accept(std::FILE*, const unsigned char* header, CdnString) {
  return std::memcmp(header, "8BPS", 4) == 0;
}

// Leaves the stream just after the length field of the layer section, where ReadLayerRecords
// starts. Resets currentLayer for the new file but keeps the old layers until ReadLayerRecords
// clears them.
bool PSDLoader::ReadHeader(std::FILE* file) {
  stream = file;
  if (!info) info = std::make_unique<CPhotoshopInfo>();
  currentLayer = 0;
  Reader r{file};
  if (fseeko(file, 4, SEEK_SET) != 0) return false;
  info->large = r.U16() == 2;
  if (fseeko(file, 12, SEEK_SET) != 0) return false;
  info->channels = r.U16();
  info->height = r.S32();
  info->width = r.S32();
  info->depth = r.U16();
  r.U16();  // colour mode
  r.Skip(static_cast<std::uint32_t>(r.S32()));
  r.Skip(static_cast<std::uint32_t>(r.S32()));
  info->layerSectionLength = r.Length(info->large);
  layerSectionFieldEnd = ftello(file);
  return r.ok && info->width > 0 && info->height > 0 && info->width <= kMaxSide && info->height <= kMaxSide &&
         info->channels > 0 && info->channels <= kMaxChannels;
}

// Looks ahead from the fixed end of the header and returns the stream to where it was, so
// ReadLayerRecords can follow. Needs info->large from ReadHeader; an unreadable count gives 0.
int PSDLoader::CountLayers() {
  const std::int64_t here = ftello(stream);
  Reader r{stream};
  int count = 0;
  if (fseeko(stream, 26, SEEK_SET) == 0) {
    r.Skip(static_cast<std::uint32_t>(r.S32()));
    r.Skip(static_cast<std::uint32_t>(r.S32()));
    r.Skip(info->large ? 16 : 8);
    count = Absolute(r.U16());
  }
  fseeko(stream, here, SEEK_SET);
  info->layerCount = r.ok ? count : 0;
  return info->layerCount;
}

// Expects the stream where ReadHeader left it and, on success, leaves it at the first layer's
// channel data, which follows the last record.
bool PSDLoader::ReadLayerRecords() {
  layers.clear();
  Reader r{stream};
  r.Length(info->large);
  const int count = Absolute(r.U16());
  if (!r.ok || count > kMaxLayers) return false;
  for (int i = 0; i < count; ++i) {
    auto layer = std::make_unique<CPhotoshopLayerInfo>();
    layer->top = r.S32();
    layer->left = r.S32();
    layer->bottom = r.S32();
    layer->right = r.S32();
    layer->channelCount = r.U16();
    if (!r.ok || layer->channelCount > kMaxChannels) return false;
    for (int c = 0; c < layer->channelCount; ++c) {
      const int id = r.U16();
      const std::int64_t length = static_cast<std::int64_t>(r.Read(info->large ? 8 : 4));
      layer->channels[c][id] = length;
    }
    r.Skip(12);
    r.S32();  // extra data length, not used
    const std::int64_t maskLength = static_cast<std::uint32_t>(r.S32());
    // 20 bytes hold the four edges, the default colour, the flags and 2 more; a block of 36 leaves
    // 16 to skip. A shorter block leaves the mask fields as they were made.
    if (maskLength >= 20) {
      layer->maskTop = r.S32();
      layer->maskLeft = r.S32();
      layer->maskBottom = r.S32();
      layer->maskRight = r.S32();
      layer->maskDefaultColor = static_cast<int>(r.Read(1));
      r.Read(1);  // flags
      r.Skip(2);
      r.Skip(maskLength - 20);
    } else {
      r.Skip(maskLength);
    }
    r.Skip(static_cast<std::uint32_t>(r.S32()));  // blending ranges
    const int nameLength = static_cast<int>(r.Read(1));
    // The name with its length byte is padded to a multiple of 4: length 5 takes 6 bytes, so 2 are
    // added and 7 are skipped here.
    r.Skip(nameLength + (4 - (1 + nameLength) % 4) % 4);
    // Additional information blocks.
    for (;;) {
      // The blocks carry no count; four bytes that are not the tag belong to what follows and are
      // given back.
      const std::int64_t at = ftello(stream);
      char tag[4] = {};
      if (std::fread(tag, 1, 4, stream) != 4 || std::memcmp(tag, "8BIM", 4) != 0) {
        fseeko(stream, at, SEEK_SET);
        break;
      }
      r.Skip(4);
      r.Skip(static_cast<std::uint32_t>(r.S32()));
      if (!r.ok) return false;
    }
    if (!r.ok) return false;
    layers[i] = std::move(layer);
  }
  return true;
}

// Seeks from the remembered field end, so it works wherever a failed layer attempt left the
// stream. A length with its top bit set comes out of Length negative and is refused.
bool PSDLoader::SkipToComposite() {
  return info->layerSectionLength >= 0 &&
         fseeko(stream, layerSectionFieldEnd + info->layerSectionLength, SEEK_SET) == 0;
}

CdnImage* PSDLoader::DecodeComposite(CdnImage* into) {
  Reader r{stream};
  const int compression = r.U16();
  const int depth = info->depth, n = info->channels;
  if (!r.ok) return Refuse("truncated");
  if (depth != 8 && depth != 16) return Refuse("unsupported bit depth " + std::to_string(depth));
  if (compression != 0 && compression != 1) return Refuse("unsupported compression " + std::to_string(compression));
  if (n != 1 && n != 3 && n != 4) return Refuse("unsupported channel count " + std::to_string(n));
  const Rect doc{0, 0, info->height, info->width};
  // Valid is tested first, because LeastPlaneBytes returns 0 for a rectangle that is not valid and
  // the size check would then pass.
  if (!doc.Valid() || FileBytesFrom(stream, ftello(stream)) < n * LeastPlaneBytes(doc, depth, info->large, compression))
    return Refuse("truncated");
  std::unique_ptr<CdnImage> made;
  try {
    std::vector<Plane> planes;
    planes.reserve(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c)
      planes.emplace_back(doc, 0);
    std::vector<Plane*> pointers;
    std::vector<const Plane*> order;
    for (auto& p : planes) {
      pointers.push_back(&p);
      order.push_back(&p);
    }
    if (!DecodePlanes(r, pointers, doc, compression == 1, depth, info->large))
      return Refuse("damaged or truncated pixel data");
    const int grey[] = {0}, colour[] = {2, 1, 0}, rgba[] = {2, 1, 0, 3};
    const int w = info->width, h = info->height;
    // The pixel argument only carries its type. The result is the new raster if one had to be
    // made, else into.
    auto compose = [&](auto pixel, const int* channelOrder, int count) {
      using P = decltype(pixel);
      Compose(*Reuse<P>(into, w, h, made), order, channelOrder, count);
      return made ? made.get() : into;
    };
    CdnImage* out;
    if (depth == 8)
      out = n == 1   ? compose(CdnGrayT<std::uint8_t>{}, grey, 1)
            : n == 3 ? compose(CdnColor{}, colour, 3)
                     : compose(CdnRGBA{}, rgba, 4);
    else
      out = n == 1   ? compose(CdnGrayT<std::uint16_t>{}, grey, 1)
            : n == 3 ? compose(CdnColor16{}, colour, 3)
                     : compose(CdnRGBA16{}, rgba, 4);
    made.release();
    return out;
  } catch (CdnImage::EException) {
    return Refuse("out of memory");
  } catch (const std::bad_alloc&) {
    return Refuse("out of memory");
  }
}

// The colour of the current layer; null when it cannot be loaded (no colour
// channel, another depth or compression, data cut short).
CdnImage* PSDLoader::LoadLayerColour(CdnImage* into) {
  if (currentLayer >= static_cast<int>(layers.size())) return nullptr;
  // Advances currentLayer even when the layer then fails. The result has the layer's size, not the
  // document's.
  const CPhotoshopLayerInfo& layer = *layers[currentLayer++];
  const int depth = info->depth;
  const Rect rect{layer.top, layer.left, layer.bottom, layer.right};
  if ((depth != 8 && depth != 16) || !rect.Valid()) return nullptr;
  const Rect maskRect{layer.maskTop, layer.maskLeft, layer.maskBottom, layer.maskRight};
  // Without red, green and blue there is no colour: nothing to allocate.
  std::int64_t least = 0;
  int colours = 0;
  for (const auto& [position, entry] : layer.channels) {
    const int id = entry.begin()->first;
    colours += id == 0 || id == 1 || id == 2;
    // The 2 is the channel's compression word; -1 is passed because that word has not been read
    // yet.
    least += 2 + LeastPlaneBytes(id == kUserMask ? maskRect : rect, depth, info->large, -1);
  }
  if (colours < 3 || FileBytesFrom(stream, ftello(stream)) < least) return nullptr;
  Reader r{stream};
  std::map<int, std::unique_ptr<Plane>> byId;
  // Mask and transparency planes are decoded too, though the colour does not use them, since their
  // data must be read through to reach the channels behind them.
  for (const auto& [position, entry] : layer.channels) {
    const int id = entry.begin()->first;
    const bool mask = id == kUserMask;
    auto plane = std::make_unique<Plane>(rect, mask ? layer.maskDefaultColor : 0);
    if (!DecodeChannel(r, *plane, mask ? maskRect : rect, depth, info->large)) return nullptr;
    byId[id] = std::move(plane);
  }
  // Needed beside the count above: ids 0, 0, 1 count as three colours but leave no plane 2.
  if (!byId.count(0) || !byId.count(1) || !byId.count(2)) return nullptr;
  std::vector<const Plane*> order{byId[0].get(), byId[1].get(), byId[2].get()};
  const int colour[] = {2, 1, 0};
  std::unique_ptr<CdnImage> made;
  if (depth == 8)
    Compose(*Reuse<CdnColor>(into, static_cast<int>(rect.Width()), static_cast<int>(rect.Height()), made), order,
            colour, 3);
  else
    Compose(*Reuse<CdnColor16>(into, static_cast<int>(rect.Width()), static_cast<int>(rect.Height()), made), order,
            colour, 3);
  return made ? made.release() : into;
}

CdnImage* PSDLoader::Load(std::FILE* file, CdnImage* into) {
  lastError.clear();
  try {
    if (!ReadHeader(file)) {
      if (info && (info->width > kMaxSide || info->height > kMaxSide))
        return Refuse(TooLarge(info->width, info->height));
      return Refuse(info && info->channels > kMaxChannels ? "unsupported channel count" : "damaged header");
    }
    // The layer is an attempt: if its records or channels cannot be used, Load goes on to the
    // composite. A failed attempt has not written to into, which is filled only after the planes
    // are decoded.
    if (CountLayers() == 1) {
      if (ReadLayerRecords())
        if (CdnImage* layer = LoadLayerColour(into)) return layer;
    }
    if (!SkipToComposite()) return Refuse("truncated");
    return DecodeComposite(into);
  } catch (CdnImage::EException) {
    return Refuse("out of memory");
  } catch (const std::bad_alloc&) {
    return Refuse("out of memory");
  }
}

// Answers for a one-layer document only, taking the width of the length fields from the last
// ReadHeader; false before any. The file position is put back.
bool PSDLoader::HasLayerMask(std::FILE* file) {
  if (!info) return false;
  const std::int64_t here = ftello(file);
  Reader r{file};
  bool found = false;
  if (fseeko(file, 26, SEEK_SET) == 0) {
    r.Skip(static_cast<std::uint32_t>(r.S32()));
    r.Skip(static_cast<std::uint32_t>(r.S32()));
    r.Skip(info->large ? 16 : 8);
    if (Absolute(r.U16()) == 1) {
      r.Skip(16);
      const int channels = r.U16();
      for (int c = 0; c < channels && c < kMaxChannels && r.ok; ++c) {
        if (r.U16() == kUserMask && r.ok) found = true;
        r.Skip(info->large ? 8 : 4);
      }
    }
  }
  fseeko(file, here, SEEK_SET);
  return found;
}

CdnImage* PSDLoader::LoadLayerMask() {
  // This does not advance currentLayer. Once LoadLayerColour has taken the only layer, there is
  // nothing left here until ReadHeader resets the index.
  if (currentLayer >= static_cast<int>(layers.size())) return nullptr;
  const CPhotoshopLayerInfo& layer = *layers[currentLayer];
  const int depth = info->depth;
  if (depth != 8 && depth != 16) return nullptr;
  Reader r{stream};
  for (const auto& [position, entry] : layer.channels) {
    const auto [id, length] = *entry.begin();
    if (id != kUserMask) {
      // The recorded length spans the whole channel, compression word included; a negative one
      // fails in Skip.
      if (!r.Skip(length)) return nullptr;
      continue;
    }
    // The mask is made at document size: the file must hold at least the
    // composite picture every document ends with.
    const Rect doc{0, 0, info->height, info->width};
    if (!doc.Valid() || FileBytesFrom(stream, 0) < info->channels * LeastPlaneBytes(doc, depth, info->large, -1))
      return nullptr;
    // Samples outside the mask rectangle keep the default colour; an empty rectangle gives a
    // uniform mask.
    Plane plane(doc, layer.maskDefaultColor);
    const Rect maskRect{layer.maskTop, layer.maskLeft, layer.maskBottom, layer.maskRight};
    if (!DecodeChannel(r, plane, maskRect, depth, info->large)) return nullptr;
    const int w = static_cast<int>(doc.Width()), h = static_cast<int>(doc.Height());
    if (depth == 8) {
      auto mask = std::make_unique<CdnImageGray8>(w, h, 0);
      // The mask comes out inverted: a stored 255 becomes 0 and 0 becomes 255. The cast drops the
      // high byte that the complement sets.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          mask->At(x, y).value = static_cast<std::uint8_t>(~plane.At(x, y));
      return mask.release();
    }
    auto mask = std::make_unique<CdnImageGray16>(w, h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        mask->At(x, y).value = static_cast<std::uint16_t>(~plane.At(x, y));
    return mask.release();
  }
  return nullptr;
}

CdnPSDLoader::CdnPSDLoader() : loader(std::make_unique<PSDLoader>()) {}
CdnPSDLoader::~CdnPSDLoader() = default;

// The loader keeps this call's stream pointer, so each use starts with ReadHeader, which replaces
// it. The steps run left to right and stop at the first failure; the caller owns the returned
// mask.
CdnImage* CdnPSDLoader::LoadLayerMask(const CdnString& path) {
  CdnFilePtr file(OpenImageFile(path, "rb"));
  if (!file) return nullptr;
  try {
    // Only a one-layer document has a layer mask to give.
    if (!loader->ReadHeader(file.get()) || loader->CountLayers() != 1 || !loader->ReadLayerRecords()) return nullptr;
    return loader->LoadLayerMask();
  } catch (CdnImage::EException) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace imaging
}  // namespace zp
