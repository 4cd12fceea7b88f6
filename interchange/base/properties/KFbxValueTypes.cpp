/*
 * Implements the storage behind the type codes: how many bytes a value takes, how its buffer is
 * built, copied and destroyed, and the value types that need more than plain bytes. One buffer
 * must see the same code in KFbxAllocateValue, KFbxCopyValue and KFbxFreeValue, since the code
 * alone decides whether constructors, assignments and destructors run. Byte blocks share one
 * counted allocation between copies and split it before a write. Unit lookups rest on tables whose
 * rows refer to each other by position. Half floats are converted by moving the bit fields from
 * one format to the other.
 */
#include "interchange/base/properties/KFbxValueTypes.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/time/KTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

namespace {
// Indexed by EKFbxType, so the entries must follow the order of the enum. KFbxTypeSize reports
// these counts; the buffers of the class types are sized by BufferSize instead, because a C++
// object need not be as large as its stored form.
constexpr int kTypeSizes[eKFbxTypeCount] = {0, 1,  1,  2,  2,   4, 8,  8, 2, 1,  4,  4,
                                            8, 16, 24, 32, 128, 4, 32, 8, 1, 12, 24, 10};

// Bytes of the in-memory buffer of a code.
size_t BufferSize(int code) {
  switch (code) {
    case eKFbxString: return sizeof(KString);
    case eKFbxTime: return sizeof(KTime);
    case eKFbxBlob: return sizeof(KFbxByteBlock);
    case eKFbxDistance: return sizeof(KFbxDistance);
    case eKFbxDateTime: return sizeof(KFbxDateRecord);
    // A result of 0 is how KFbxAllocateValue and KFbxCopyValue recognise a code that has no
    // buffer.
    default: return code > 0 && code < eKFbxTypeCount ? size_t(kTypeSizes[code]) : 0;
  }
}

struct UnitName {
  double scale;
  const char* abbreviation;
  const char* name;
};
// Row u here and row u of kUnitAliases must describe the same unit: the KFbxDistance constructor
// finds the name there and takes the scale from here.
constexpr UnitName kUnits[] = {
    {0.1, "mm", "millimeter"}, {1.0, "cm", "centimeter"},     {10.0, "dm", "decimeter"},
    {100.0, "m", "meter"},     {100000.0, "km", "kilometer"}, {2.54, "in", "inch"},
    {30.48, "ft", "foot"},     {91.44, "yd", "yard"},         {160934.4, "mi", "mile"},
};

// Every name a distance's unit may be written with, in kUnits order.
constexpr const char* kUnitAliases[][5] = {{"mm", "millimeter", "millimetre", "millimeters", "millimetres"},
                                           {"cm", "centimeter", "centimetre", "centimeters", "centimetres"},
                                           {"dm", "decimeter", "decimetre", "decimeters", "decimetres"},
                                           {"m", "meter", "metre", "meters", "metres"},
                                           {"km", "kilometer", "kilometre", "kilometers", "kilometres"},
                                           {"in", "inch", "\"", "inches", nullptr},
                                           {"ft", "foot", "'", "feet", nullptr},
                                           {"yd", "yard", "yards", nullptr, nullptr},
                                           {"mi", "mile", "miles", nullptr, nullptr}};
// Compares only the number of rows. Two swapped rows would still compile and give a unit name the
// wrong scale.
static_assert(sizeof(kUnitAliases) / sizeof(kUnitAliases[0]) == sizeof(kUnits) / sizeof(kUnits[0]));
}  // namespace

int KFbxTypeSize(int code) { return code >= 0 && code < eKFbxTypeCount ? kTypeSizes[code] : 0; }

// ---- KFbxByteBlock ----

KFbxByteBlock::KFbxByteBlock(int size) {
  if (size <= 0) return;
  // One allocation holds both parts: the count in the first four bytes and the data from offset 8,
  // so a block of 5 bytes allocates 13. If it fails, the members keep their empty defaults, and
  // SetBytes and WritableBytes detect that by the null mBytes.
  auto* block = static_cast<uint8_t*>(KFbxAllocateZeroed(1, sizeof(int64_t) + size_t(size)));
  if (!block) return;
  mCount = reinterpret_cast<int32_t*>(block);
  *mCount = 1;
  mBytes = block + sizeof(int64_t);
  mSize = size;
}

KFbxByteBlock::KFbxByteBlock(const KFbxByteBlock& other)
    : mCount(other.mCount), mBytes(other.mBytes), mSize(other.mSize) {
  if (mCount) ++*mCount;
}

KFbxByteBlock& KFbxByteBlock::operator=(const KFbxByteBlock& other) {
  // Blocks that already share an allocation need no work, and two empty blocks, both with a null
  // count, also end here. Otherwise the old share is dropped before the new one is counted.
  if (&other != this && other.mCount != mCount) {
    Release();
    mCount = other.mCount;
    mBytes = other.mBytes;
    mSize = other.mSize;
    if (mCount) ++*mCount;
  }
  return *this;
}

KFbxByteBlock::~KFbxByteBlock() { Release(); }

void KFbxByteBlock::Release() {
  // mCount is the start of the allocation, so freeing it frees the bytes as well. The members are
  // cleared even while other owners remain, which makes a second Release harmless.
  if (mCount && --*mCount == 0) KFbxFree(mCount);
  mCount = nullptr;
  mBytes = nullptr;
  mSize = 0;
}

bool KFbxByteBlock::SetBytes(const void* bytes, int size) {
  // The old bytes are let go first, so a failed allocation leaves the block empty and not with its
  // former content. Null bytes or a size below 1 also empty it, but count as success.
  Release();
  if (size <= 0 || !bytes) return true;
  // The assignment below raises the new count to 2, and the end of fresh brings it back to 1,
  // leaving this block the sole owner.
  KFbxByteBlock fresh(size);
  if (!fresh.mBytes) return false;
  std::memcpy(fresh.mBytes, bytes, size_t(size));
  *this = fresh;
  return true;
}

uint8_t* KFbxByteBlock::WritableBytes() {
  // Only a shared block is copied; a sole owner writes in place. The assignment drops this block's
  // share of the old bytes, so the other owners keep them unchanged. When the copy cannot be
  // allocated, the result is null and the block stays shared. An empty block also gives null.
  if (mCount && *mCount > 1) {
    KFbxByteBlock copy(mSize);
    if (!copy.mBytes) return nullptr;
    std::memcpy(copy.mBytes, mBytes, size_t(mSize));
    *this = copy;
  }
  return mBytes;
}

bool KFbxByteBlock::operator==(const KFbxByteBlock& other) const {
  // Empty blocks have null pointers, so the size test comes before memcmp.
  return mSize == other.mSize && (mSize == 0 || std::memcmp(mBytes, other.mBytes, size_t(mSize)) == 0);
}

// ---- KFbxDateRecord ----

void KFbxDateRecord::Set(int dayOfMonth, int monthOfYear, int fullYear, int hours, int minutes, int seconds,
                         int milliseconds) {
  SetDate(dayOfMonth, monthOfYear, fullYear);
  SetTime(hours, minutes, seconds, milliseconds);
}

void KFbxDateRecord::SetDate(int dayOfMonth, int monthOfYear, int fullYear) {
  // The casts narrow without a check: a month of 257 is stored as 1 and then passes IsValid. Parse
  // therefore tests its numbers before relying on the stored record.
  day = uint8_t(dayOfMonth);
  month = uint8_t(monthOfYear);
  year = uint16_t(fullYear);
}

void KFbxDateRecord::SetTime(int hours, int minutes, int seconds, int milliseconds) {
  hour = uint8_t(hours);
  minute = uint8_t(minutes);
  second = uint8_t(seconds);
  millisecond = uint16_t(milliseconds);
}

// Field by field: the record's padding byte is never set.
bool KFbxDateRecord::operator==(const KFbxDateRecord& other) const {
  return millisecond == other.millisecond && year == other.year && month == other.month && day == other.day &&
         hour == other.hour && minute == other.minute && second == other.second;
}

bool KFbxDateRecord::IsValid() const {
  // The day limit is the same for each month, so 31 February counts as valid. The year is not
  // tested. A default record fails because its month and day are 0.
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 59 &&
         millisecond <= 999;
}

bool KFbxDateRecord::Parse(const char* text) {
  if (!text) return false;
  int d, mo, y, h, mi, s, ms;
  // The widths limit each number to two, four or three characters. Milliseconds are read as a
  // whole number, so ".5" means 5 and not 500. Text after the seventh number is ignored.
  if (std::sscanf(text, "%02d/%02d/%04d %02d:%02d:%02d.%03d", &d, &mo, &y, &h, &mi, &s, &ms) != 7) return false;
  if (d < 0 || mo < 0 || h < 0 || mi < 0 || s < 0 || ms < 0 || y < 0 || y > 65535) return false;
  // Filled apart from this record, so that a rejected text cannot leave it half changed.
  KFbxDateRecord parsed;
  parsed.Set(d, mo, y, h, mi, s, ms);
  if (d > 255 || mo > 255 || !parsed.IsValid()) return false;
  *this = parsed;
  return true;
}

KString KFbxDateRecord::ToText() const {
  if (!IsValid()) return KString();
  char text[40];
  std::snprintf(text, sizeof(text), "%02d/%02d/%04d %02d:%02d:%02d.%03d", day, month, year, hour, minute, second,
                millisecond);
  return KString(text);
}

void KFbxDateRecord::SetToNow() {
  *this = KFbxDateRecord();
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto sinceEpoch = now.time_since_epoch();
  // What is left after the whole seconds are taken away. Both casts truncate toward zero, so a
  // clock before 1970 gives a negative rest: -250 becomes 750 in the call to Set below.
  const long long milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() -
                                 std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count() * 1000;
  std::tm utc{};
  // On failure the record keeps the all-zero state set above, which IsValid rejects.
  if (!gmtime_r(&seconds, &utc)) return;
  // std::tm counts months from 0 and years from 1900. Its seconds can reach 60 for a leap second,
  // which IsValid would refuse, hence the limit of 59.
  Set(utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900, utc.tm_hour, utc.tm_min, std::min(utc.tm_sec, 59),
      int(milliseconds < 0 ? milliseconds + 1000 : milliseconds));
}

// ---- units ----

double KFbxUnitScale::GetConversionFactorTo(const KFbxUnitScale& other) const {
  // The guard keeps the divisor away from zero while preserving the sign of small scales; exactly
  // 0 takes the negative bound. For ordinary units it changes nothing: metre to inch is 100 /
  // 2.54, about 39.37.
  const double tiny = std::ldexp(1.0, -52);
  auto guard = [tiny](double s) { return std::fabs(s) <= tiny ? (s > 0.0 ? tiny : -tiny) : s; };
  return guard(scaleFactor) / guard(other.scaleFactor);
}

bool KFbxUnitScale::operator==(const KFbxUnitScale& other) const {
  return std::fabs(scaleFactor - other.scaleFactor) <= 1e-6 && std::fabs(multiplier - other.multiplier) <= 1e-6;
}

// The unit numbers in kUnitLabels index this array, so reordering it would attach names to the
// wrong units.
const KFbxUnitScale KFbxUnitScale::PredefinedUnits[9] = {{0.1, 1.0},   {1.0, 1.0},      {10.0, 1.0},
                                                         {100.0, 1.0}, {100000.0, 1.0}, {2.54, 1.0},
                                                         {30.48, 1.0}, {91.44, 1.0},    {160934.4, 1.0}};

namespace {

struct UnitLabel {
  int unit;  // index into PredefinedUnits
  const char* name;
  const char* abbreviation;
  const char* label;
};
// The comparison order of the names and labels.
constexpr UnitLabel kUnitLabels[] = {{0, "millimeter", "mm", "Millimeters"},
                                     {1, "centimeter", "cm", "Centimeters"},
                                     {3, "meter", "m", "Meters"},
                                     {4, "kilometer", "km", "Kilometers"},
                                     {5, "inch", "in", "Inches"},
                                     {6, "foot", "ft", "Feet"},
                                     {7, "yard", "yd", "Yards"},
                                     {8, "mile", "mi", "Miles"},
                                     {2, "decimeter", "dm", "Decimeters"}};

const UnitLabel* FindUnitLabel(const KFbxUnitScale& unit) {
  // The multiplier is compared too, so a scale of 100 with a multiplier of 2 finds no label.
  for (const UnitLabel& label : kUnitLabels)
    if (KFbxUnitScale::PredefinedUnits[label.unit] == unit) return &label;
  return nullptr;
}

}  // namespace

KString KFbxUnitScale::GetUnitName(bool abbreviated) const {
  const UnitLabel* label = FindUnitLabel(*this);
  return KString(label ? (abbreviated ? label->abbreviation : label->name) : "custom unit");
}

KString KFbxUnitScale::GetUnitLabel() const {
  const UnitLabel* label = FindUnitLabel(*this);
  return KString(label ? label->label : "Custom unit");
}

const char* KFbxUnitScale::GetText(bool abbreviated) const {
  // The tolerance is relative here and the multiplier is ignored, unlike in operator==. A scale of
  // 100000.05 is within 0.1 of the kilometre and gives "km", while GetUnitName calls it a custom
  // unit.
  for (const UnitName& unit : kUnits)
    if (std::fabs(unit.scale - scaleFactor) <= 1e-6 * unit.scale) return abbreviated ? unit.abbreviation : unit.name;
  return "";
}

KFbxDistance::KFbxDistance(float distance, const char* unitName) : value(distance) {
  if (!unitName) return;
  // The null entries that fill up the shorter alias rows are skipped. With no match, unit keeps
  // its default scale of 1.0.
  for (size_t u = 0; u < sizeof(kUnits) / sizeof(kUnits[0]); ++u)
    for (const char* alias : kUnitAliases[u])
      if (alias && strcasecmp(alias, unitName) == 0) {
        unit.scaleFactor = kUnits[u].scale;
        return;
      }
}

float KFbxDistance::GetInches() const {
  KFbxUnitScale inch{2.54, 1.0};
  return float(double(value) * unit.GetConversionFactorTo(inch));
}

// ---- half floats ----

uint16_t HalfFromFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
  const int exponent = int((bits >> 23) & 0xFF);
  const uint32_t mantissa = bits & 0x7FFFFF;
  // Infinity and NaN share the top exponent; a nonzero fraction marks the NaN.
  if (exponent == 0xFF) return uint16_t(sign | (mantissa ? 0x7FFF : 0x7C00));
  // Changes the exponent bias from 127 to 15. For 1.0f the exponent 127 becomes 15, and the result
  // is 0x3C00.
  const int halfExponent = exponent - 127 + 15;
  // Reached from 65536 upward. 65535 still has half exponent 30 and truncates to 0x7BFF, which is
  // 65504.
  if (halfExponent >= 0x1F) return uint16_t(sign | 0x7C00);
  if (halfExponent <= 0) {
    // Too small for a subnormal half, so a signed zero remains. The test also keeps the shift
    // below at 24 or less; a shift of 32 or more would be undefined.
    if (halfExponent < -10) return sign;
    // A subnormal has no implied leading one, so that bit is made explicit before shifting. 2^-15
    // has half exponent 0, and 0x800000 >> 14 gives 0x200.
    const uint32_t full = mantissa | 0x800000;
    return uint16_t(sign | (full >> (14 - halfExponent)));
  }
  return uint16_t(sign | (halfExponent << 10) | (mantissa >> 13));
}

float HalfToFloat(uint16_t half) {
  const uint32_t sign = uint32_t(half & 0x8000) << 16;
  int exponent = (half >> 10) & 0x1F;
  uint32_t mantissa = half & 0x3FF;
  uint32_t bits;
  if (exponent == 0x1F) {
    bits = sign | 0x7F800000 | (mantissa ? 0x7FFFFF : 0);
  } else if (exponent == 0) {
    if (mantissa == 0) {
      bits = sign;
    } else {
      // Shifts the fraction up until its leading one reaches bit 10, lowering the exponent each
      // time, then drops that bit because a normal float implies it. 0x0200 takes one shift, ends
      // with exponent 0 and gives 2^-15.
      exponent = 1;
      while (!(mantissa & 0x400)) {
        mantissa <<= 1;
        --exponent;
      }
      mantissa &= 0x3FF;
      bits = sign | (uint32_t(exponent - 15 + 127) << 23) | (mantissa << 13);
    }
  } else {
    bits = sign | (uint32_t(exponent - 15 + 127) << 23) | (mantissa << 13);
  }
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// ---- value buffers ----

void* KFbxAllocateValue(int code) {
  const size_t size = BufferSize(code);
  if (size == 0) return nullptr;
  void* buffer = KFbxAllocateZeroed(1, size);
  if (!buffer) return nullptr;
  // Class types are constructed in place, since later assignments and destructors need a live
  // object. For the other codes the zeroed memory already is the default value.
  switch (code) {
    case eKFbxString: new (buffer) KString(); break;
    case eKFbxTime: new (buffer) KTime(); break;
    case eKFbxBlob: new (buffer) KFbxByteBlock(); break;
    case eKFbxDistance: new (buffer) KFbxDistance(); break;
    case eKFbxDateTime: new (buffer) KFbxDateRecord(); break;
    default: break;
  }
  return buffer;
}

bool KFbxFreeValue(int code, void* buffer) {
  if (code <= 0 || code >= eKFbxTypeCount) return false;
  if (!buffer) return true;
  // The code must be the one the buffer was allocated with: text and blobs have to give up what
  // they hold before the memory goes.
  switch (code) {
    case eKFbxString: static_cast<KString*>(buffer)->~KString(); break;
    case eKFbxBlob: static_cast<KFbxByteBlock*>(buffer)->~KFbxByteBlock(); break;
    default: break;  // trivially destructible
  }
  KFbxFree(buffer);
  return true;
}

bool KFbxCopyValue(int code, void* destination, const void* source) {
  if (!destination || !source) return false;
  // Text and blobs go through their assignment operators, so the destination must already hold a
  // constructed value. A copied blob shares its bytes with the source until one side calls
  // WritableBytes. Other codes are copied as raw memory of BufferSize bytes.
  switch (code) {
    case eKFbxString: *static_cast<KString*>(destination) = *static_cast<const KString*>(source); return true;
    case eKFbxBlob: *static_cast<KFbxByteBlock*>(destination) = *static_cast<const KFbxByteBlock*>(source); return true;
    default: {
      const size_t size = BufferSize(code);
      if (size == 0) return false;
      std::memcpy(destination, source, size);
      return true;
    }
  }
}
