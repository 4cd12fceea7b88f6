// The raw TIFF/Exif directory entries of a photo (CdnExifTagList), read from
// a JPEG or TIFF file, with typed getters and setters. Values are kept as
// the file stores them, in the list's byte order (entry TagByteOrder).
// A list belongs to one owner; nothing here is locked.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace zp {
inline namespace imaging {

enum CdnExifTagNumber {
  TagMake = 0x010F,
  TagModel = 0x0110,
  TagExifIfd = 0x8769,
  TagGpsIfd = 0x8825,
  TagFocalLength = 0x920A,
  TagMakerNote = 0x927C,
  TagPixelXDimension = 0xA002,
  TagPixelYDimension = 0xA003,
  TagFocalPlaneXResolution = 0xA20E,  // Exif FocalPlaneXResolution (0xA20F is Y)
  TagFocalPlaneResolutionUnit = 0xA210,
  TagFocalLengthIn35mmFilm = 0xA405,
  // Private: no value; count 1 for little-endian data, 0 for big-endian.
  TagByteOrder = 0xFFFF,
  // Private: RATIONAL, the estimated 35 mm equivalent focal length.
  TagFocal35 = 0xFFFE
};

enum CdnExifType {
  ExifByte = 1,
  ExifAscii,
  ExifShort,
  ExifLong,
  ExifRational,
  ExifSByte,
  ExifUndefined,
  ExifSShort,
  ExifSLong,
  ExifSRational,
  ExifFloat,
  ExifDouble
};

struct CdnExifTag {
  int tag = 0;
  int type = 0;
  int count = 0;
  std::vector<std::uint8_t> value;  // as stored, in the list's byte order
};

struct CdnExifTagList {
  std::vector<CdnExifTag> entries;  // reading order; lookups take the first match
};

// Largest out-of-line value accepted from a file (also bounded by the file size).
constexpr std::int64_t kMaxExifValueBytes = 16 * 1024 * 1024;

// Byte size of one value of a TIFF field type, 0 for an unknown type.
int ExifTypeSize(int type);

std::int32_t DecodeUnsigned(bool littleEndian, int bytes, const std::uint8_t* data);
std::int32_t DecodeSigned(bool littleEndian, int bytes, const std::uint8_t* data);
void EncodeInteger(int bytes, std::uint8_t* buffer, bool littleEndian, std::uint32_t value);
// One integer of the given size from file; -1 when the read comes up short.
std::int64_t ReadUnsigned(int bytes, std::FILE* file, bool littleEndian);

// Appends TagByteOrder, IFD0, the Exif directory, IFD1 and the GPS directory
// of a JPEG (Exif segment right after the start of image or after a JFIF
// segment without thumbnail) or TIFF file. Counts and offsets that point
// outside the file fail the read. False on failure; the list may then hold
// what was read before.
bool ReadExifTags(const CdnString& path, CdnExifTagList& list);

void InitExifTagList(CdnExifTagList& list);
void ClearExifTagList(CdnExifTagList& list);
const CdnExifTag* FindExifTag(const CdnExifTagList& list, int tag);

// Getters: false (out unchanged) without TagByteOrder, without the tag, on
// a type they do not take or a count of 0.
bool GetExifString(const CdnExifTagList& list, int tag, CdnString& out);
bool GetExifInt(const CdnExifTagList& list, int tag, int& out);
bool GetExifReal(const CdnExifTagList& list, int tag, double& out);

// Setters: nothing without TagByteOrder; an existing entry is replaced.
void SetExifRational(CdnExifTagList& list, int tag, int type, int numerator, int denominator);
void SetExifShort(CdnExifTagList& list, int tag, int type, int value);               // type 3 only
void SetExifString(CdnExifTagList& list, int tag, int type, const CdnString& text);  // type 2 only
void SetExifReal(CdnExifTagList& list, int tag, int type, double value);

}  // namespace imaging
}  // namespace zp
