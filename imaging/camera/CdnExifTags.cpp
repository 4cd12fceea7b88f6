/*
 * Reads Exif directories from a TIFF-style or JPEG file into a flat list of raw values, and
 * decodes or encodes single entries of that list. Reading locates the header, walks the first
 * directory and then the directories it points to, appending everything in that order. The list
 * also carries a made-up entry that records the byte order; getters fail and setters do nothing
 * without it. Values stay in the byte order of the file and are converted at each access, and
 * since searches return the first match, the order of appending decides which duplicate is seen.
 */
#include "imaging/camera/CdnExifTags.h"

#include "imaging/files/CdnFileOpen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zp {
inline namespace imaging {

namespace {

// Bytes per element, indexed by Exif type 1 to 12; index 0 is a filler. Code that indexes it must
// check the type first.
constexpr int kTypeSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

struct TiffHeader {
  // Offsets stored in the directories count from the TIFF header, so this file position must be
  // added to each of them.
  long base = 0;
  bool littleEndian = false;
  std::int64_t fileSize = 0;
  std::int64_t valueBytes = 0;  // out-of-line value bytes loaded so far
};

bool ReadExact(std::FILE* f, void* data, std::size_t n) { return std::fread(data, 1, n, f) == n; }

// On success the file is positioned at the first directory. A bare TIFF header starts at 0. In a
// JPEG the Exif mark is expected at byte 6, which puts the header at 12, or, behind a standard
// JFIF segment, at byte 24, which puts it at 30.
bool FindTiffHeader(std::FILE* f, TiffHeader& h) {
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  h.fileSize = std::ftell(f);
  if (h.fileSize < 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
  std::uint8_t two[2];
  if (!ReadExact(f, two, 2)) return false;
  if ((two[0] == 'I' && two[1] == 'I') || (two[0] == 'M' && two[1] == 'M')) {
    h.base = 0;
    // Going back lets the shared code below read the byte-order mark itself, as it does for a
    // JPEG.
    std::fseek(f, 0, SEEK_SET);
  } else if (two[0] == 0xFF && two[1] == 0xD8) {
    std::uint8_t six[6];
    if (std::fseek(f, 6, SEEK_SET) != 0 || !ReadExact(f, six, 6)) return false;
    h.base = 12;
    // Only five bytes are compared, because the sixth already belongs to the JFIF version number.
    if (std::memcmp(six, "JFIF\0", 5) == 0) {
      if (std::fseek(f, 24, SEEK_SET) != 0 || !ReadExact(f, six, 6)) return false;
      h.base = 30;
    }
    if (std::memcmp(six, "Exif\0\0", 6) != 0) return false;
  } else {
    return false;
  }
  if (!ReadExact(f, two, 2)) return false;
  if (two[0] == 'I' && two[1] == 'I')
    h.littleEndian = true;
  else if (two[0] == 'M' && two[1] == 'M')
    h.littleEndian = false;
  else
    return false;
  // The number 42 read in the announced byte order confirms the header. A short read gives -1 and
  // fails the same test.
  if (ReadUnsigned(2, f, h.littleEndian) != 42) return false;
  const std::int64_t ifd0 = ReadUnsigned(4, f, h.littleEndian);
  if (ifd0 < 0 || ifd0 == 0xFFFFFFFF || h.base + ifd0 >= h.fileSize) return false;
  return std::fseek(f, h.base + static_cast<long>(ifd0), SEEK_SET) == 0;
}

// Appends the entries of the directory at the file position. A short read
// empties the list (directory failed); false then.
bool ReadIfd(std::FILE* f, TiffHeader& h, CdnExifTagList& list) {
  auto fail = [&list] {
    list.entries.clear();
    return false;
  };
  const std::int64_t count = ReadUnsigned(2, f, h.littleEndian);
  if (count < 0) return fail();
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t tag = ReadUnsigned(2, f, h.littleEndian);
    const std::int64_t type = ReadUnsigned(2, f, h.littleEndian);
    if (tag < 0 || type < 0) return fail();
    // An entry is 12 bytes long and 4 have been read, so skipping 8 brings the reader to the next
    // entry and an unknown type costs only that entry.
    if (type < 1 || type > 12) {
      std::uint8_t skip[8];
      if (!ReadExact(f, skip, 8)) return fail();
      continue;
    }
    const std::int64_t n = ReadUnsigned(4, f, h.littleEndian);
    std::uint8_t field[4];
    if (n < 0 || !ReadExact(f, field, 4)) return fail();
    CdnExifTag entry;
    entry.tag = static_cast<int>(tag);
    entry.type = static_cast<int>(type);
    entry.count = static_cast<int>(n);
    // The product is formed in 64 bits, because a 32-bit count times 8 would overflow a 32-bit
    // integer.
    const std::int64_t bytes = n * kTypeSizes[type];
    // Up to 4 bytes sit in the entry itself; a longer value is replaced there by its offset. Three
    // SHORT values take 6 bytes and are stored elsewhere. A maker note keeps only the 4 field
    // bytes, so its data is never loaded.
    if (bytes > 4 && tag != TagMakerNote) {
      const std::int64_t offset = static_cast<std::uint32_t>(DecodeUnsigned(h.littleEndian, 4, field));
      // The value must lie inside the file, and the values of a file never
      // overlap: all of them together hold no more bytes than the file, however
      // many entries point at the same data.
      if (bytes > kMaxExifValueBytes || h.base + offset + bytes > h.fileSize || h.valueBytes + bytes > h.fileSize)
        return fail();
      // The header record is passed to every directory read, so this total covers the whole file
      // and not just one directory.
      h.valueBytes += bytes;
      // Entries follow one another directly, so the position must be restored after fetching a
      // value, or the next entry would be read from the wrong place.
      const long back = std::ftell(f);
      if (std::fseek(f, h.base + static_cast<long>(offset), SEEK_SET) != 0) return false;
      entry.value.resize(static_cast<std::size_t>(bytes));
      if (!ReadExact(f, entry.value.data(), entry.value.size()) || std::fseek(f, back, SEEK_SET) != 0) return fail();
    } else {
      // All four field bytes are kept even for a shorter value, so the vector can be longer than
      // the value and readers must go by type and count.
      entry.value.assign(field, field + 4);
    }
    list.entries.push_back(std::move(entry));
  }
  return true;
}

const CdnExifTag* ByteOrderEntry(const CdnExifTagList& list) { return FindExifTag(list, TagByteOrder); }

CdnExifTag* FindMutable(CdnExifTagList& list, int tag) {
  for (auto& e : list.entries)
    if (e.tag == tag) return &e;
  return nullptr;
}

void StoreEntry(CdnExifTagList& list, int tag, int type, int count, std::vector<std::uint8_t> value) {
  // Replaces the first entry with this tag, the same one that FindExifTag returns, so a getter
  // sees the new value even if duplicates follow.
  CdnExifTag* e = FindMutable(list, tag);
  if (!e) {
    list.entries.emplace_back();
    e = &list.entries.back();
    e->tag = tag;
  }
  e->type = type;
  e->count = count;
  e->value = std::move(value);
}

// Entry with tag, a byte order and a first value of need bytes, or null.
const CdnExifTag* Usable(const CdnExifTagList& list, int tag, std::size_t need, bool& little) {
  const CdnExifTag* order = ByteOrderEntry(list);
  const CdnExifTag* e = FindExifTag(list, tag);
  if (!order || !e || e->count < 1 || e->value.size() < need) return nullptr;
  little = order->count == 1;
  return e;
}

}  // namespace

int ExifTypeSize(int type) { return type >= 1 && type <= 12 ? kTypeSizes[type] : 0; }

std::int32_t DecodeUnsigned(bool littleEndian, int bytes, const std::uint8_t* data) {
  std::uint32_t v = 0;
  // The bytes 01 02 give 0x0201 = 513 in little-endian order and 0x0102 = 258 in big-endian order.
  for (int i = 0; i < bytes; ++i)
    v |= std::uint32_t{data[i]} << (8 * (littleEndian ? i : bytes - 1 - i));
  // Four-byte values from 2^31 upwards come out negative, so callers that need the full range cast
  // the result back to unsigned 32 bits.
  return static_cast<std::int32_t>(v);
}

std::int32_t DecodeSigned(bool littleEndian, int bytes, const std::uint8_t* data) {
  const std::uint32_t v = static_cast<std::uint32_t>(DecodeUnsigned(littleEndian, bytes, data));
  if (bytes >= 4) return static_cast<std::int32_t>(v);
  const std::uint32_t sign = std::uint32_t{1} << (8 * bytes - 1);
  // Flipping the sign bit and subtracting it extends the sign: for two bytes, 0xFFFE becomes
  // 0x7FFE, and minus 0x8000 that is -2.
  return static_cast<std::int32_t>((v ^ sign) - sign);
}

void EncodeInteger(int bytes, std::uint8_t* buffer, bool littleEndian, std::uint32_t value) {
  for (int i = 0; i < bytes; ++i)
    buffer[littleEndian ? i : bytes - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::int64_t ReadUnsigned(int bytes, std::FILE* file, bool littleEndian) {
  std::uint8_t b[4];
  // The 64-bit result keeps -1 for a failure apart from every real value, including 0xFFFFFFFF.
  if (bytes < 1 || bytes > 4 || !ReadExact(file, b, static_cast<std::size_t>(bytes))) return -1;
  return static_cast<std::uint32_t>(DecodeUnsigned(littleEndian, bytes, b));
}

bool ReadExifTags(const CdnString& path, CdnExifTagList& list) {
  CdnFilePtr file(OpenImageFile(path, "rb"));
  if (!file) return false;
  TiffHeader h;
  if (!FindTiffHeader(file.get(), h)) return false;
  CdnExifTag order;
  order.tag = TagByteOrder;
  order.count = h.littleEndian ? 1 : 0;
  // Goes in ahead of the file's own entries, so a search for this tag finds it first.
  list.entries.push_back(order);
  if (!ReadIfd(file.get(), h, list)) return false;
  std::int64_t exif = -1, gps = -1;
  // Searching backwards makes the last pointer with a non-negative offset win if a tag is
  // repeated.
  for (auto it = list.entries.rbegin(); it != list.entries.rend() && (exif < 0 || gps < 0); ++it) {
    if (it->value.size() < 4) continue;
    if (it->tag == TagExifIfd && exif < 0)
      exif = DecodeUnsigned(h.littleEndian, 4, it->value.data());
    else if (it->tag == TagGpsIfd && gps < 0)
      gps = DecodeUnsigned(h.littleEndian, 4, it->value.data());
  }
  // The link to the next directory follows the last entry directly, where ReadIfd left the file
  // position. It must be read before the loop below seeks elsewhere.
  const std::int64_t ifd1Raw = ReadUnsigned(4, file.get(), h.littleEndian);
  if (ifd1Raw < 0 || ifd1Raw == 0xFFFFFFFF) return false;
  const std::int64_t ifd1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(ifd1Raw));
  // Entries of the Exif directory come before those of the linked directory, so for a tag present
  // in both the getters return the former. An offset below 1 means the directory is absent.
  for (std::int64_t offset : {exif, ifd1, gps}) {
    if (offset < 1) continue;
    if (h.base + offset >= h.fileSize) return false;
    if (std::fseek(file.get(), h.base + static_cast<long>(offset), SEEK_SET) != 0 || !ReadIfd(file.get(), h, list))
      return false;
  }
  return true;
}

void InitExifTagList(CdnExifTagList& list) {
  CdnExifTag order;
  order.tag = TagByteOrder;
  // A count other than 1 means big-endian, so values set in a fresh list are encoded with the high
  // byte first.
  order.count = 0;
  list.entries.push_back(order);
}

void ClearExifTagList(CdnExifTagList& list) { list.entries.clear(); }

const CdnExifTag* FindExifTag(const CdnExifTagList& list, int tag) {
  for (const auto& e : list.entries)
    if (e.tag == tag) return &e;
  return nullptr;
}

bool GetExifString(const CdnExifTagList& list, int tag, CdnString& out) {
  bool little = false;
  const CdnExifTag* e = Usable(list, tag, 0, little);
  if (!e || e->type != ExifAscii) return false;
  // Short text is held in a 4-byte field, so the count limits it as well as the terminating zero.
  // The vector size guards against a count larger than the bytes loaded.
  const std::size_t limit = std::min(static_cast<std::size_t>(e->count), e->value.size());
  std::size_t n = 0;
  while (n < limit && e->value[n] != 0)
    ++n;
  out = CdnString(std::string(reinterpret_cast<const char*>(e->value.data()), n));
  return true;
}

bool GetExifInt(const CdnExifTagList& list, int tag, int& out) {
  bool little = false;
  const CdnExifTag* e = Usable(list, tag, 1, little);
  if (!e) return false;
  switch (e->type) {
    case ExifByte: out = e->value[0]; return true;
    case ExifShort:
      if (e->value.size() < 2) return false;
      out = DecodeUnsigned(little, 2, e->value.data());
      return true;
    case ExifLong:
      if (e->value.size() < 4) return false;
      out = DecodeUnsigned(little, 4, e->value.data());
      return true;
    case ExifSShort:
      if (e->value.size() < 2) return false;
      out = DecodeSigned(little, 2, e->value.data());
      return true;
    // Every remaining type yields its first byte as a signed number, without regard to its real
    // size.
    default: out = static_cast<std::int8_t>(e->value[0]); return true;
  }
}

bool GetExifReal(const CdnExifTagList& list, int tag, double& out) {
  bool little = false;
  const CdnExifTag* e = Usable(list, tag, 2, little);
  if (!e) return false;
  if (e->type == ExifRational || e->type == ExifSRational) {
    if (e->value.size() < 8) return false;
    // A zero denominator is not rejected: 0/0 arrives as NaN and 1/0 as infinity, so callers have
    // to test for them.
    if (e->type == ExifRational)
      out = static_cast<double>(static_cast<std::uint32_t>(DecodeUnsigned(little, 4, e->value.data()))) /
            static_cast<double>(static_cast<std::uint32_t>(DecodeUnsigned(little, 4, e->value.data() + 4)));
    else
      out = static_cast<double>(DecodeSigned(little, 4, e->value.data())) /
            static_cast<double>(DecodeSigned(little, 4, e->value.data() + 4));
    return true;
  }
  if (e->type == ExifShort) {
    out = static_cast<std::uint16_t>(DecodeUnsigned(little, 2, e->value.data()));
    return true;
  }
  return false;
}

void SetExifRational(CdnExifTagList& list, int tag, int type, int numerator, int denominator) {
  const CdnExifTag* order = ByteOrderEntry(list);
  if (!order) return;
  const bool little = order->count == 1;
  std::vector<std::uint8_t> v(8);
  EncodeInteger(4, v.data(), little, static_cast<std::uint32_t>(numerator));
  EncodeInteger(4, v.data() + 4, little, static_cast<std::uint32_t>(denominator));
  StoreEntry(list, tag, type, 1, std::move(v));
}

void SetExifShort(CdnExifTagList& list, int tag, int type, int value) {
  const CdnExifTag* order = ByteOrderEntry(list);
  if (!order || type != ExifShort) return;
  std::vector<std::uint8_t> v(2);
  EncodeInteger(2, v.data(), order->count == 1, static_cast<std::uint32_t>(value));
  StoreEntry(list, tag, type, 1, std::move(v));
}

void SetExifString(CdnExifTagList& list, int tag, int type, const CdnString& text) {
  if (!ByteOrderEntry(list) || type != ExifAscii) return;
  const char* narrow = text.ToMultiByte();
  // The stored count includes the terminating zero, so "abc" has count 4. A null conversion result
  // is stored as empty text with count 1.
  const std::size_t n = narrow ? std::strlen(narrow) : 0;
  std::vector<std::uint8_t> v(n + 1, 0);
  if (n) std::memcpy(v.data(), narrow, n);
  StoreEntry(list, tag, type, static_cast<int>(n + 1), std::move(v));
}

namespace {

// Denominator d such that x * d is (nearly) whole.
double RationalDenominator(double x, int depth) {
  const double f = x - std::trunc(x);
  if (std::fabs(f) < 0.00001 || depth > 16) return 1.0;
  const double r = 1.0 / f;
  return r * RationalDenominator(r, depth + 1);
}

int SaturatedInt(double v) {
  // NaN is the only value unequal to itself and becomes 0. Values outside the int range are
  // clamped, since converting them directly is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(std::trunc(v));
}

}  // namespace

void SetExifReal(CdnExifTagList& list, int tag, int type, double value) {
  // The rule can ask for more precision than 32-bit terms hold: take the
  // deepest denominator whose fraction still fits.
  double d = 1.0;
  // A higher start leaves fewer levels before the depth limit, so the denominators get coarser
  // step by step. At 17 the denominator is simply 1, and a value that still does not fit is
  // clamped. For 35.5 the first pass already gives 71/2.
  for (int start = 0; start <= 17; ++start) {
    d = RationalDenominator(value, start);
    if (std::fabs(value * d) < 2147483647.0 && std::fabs(d) < 2147483647.0) break;
  }
  SetExifRational(list, tag, type, SaturatedInt(value * d), SaturatedInt(d));
}

}  // namespace imaging
}  // namespace zp
