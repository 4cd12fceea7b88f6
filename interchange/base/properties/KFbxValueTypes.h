#pragma once
// The value layouts behind the kit's 24 type codes: codes, sizes, the byte
// block, the date record, units and distances, half floats, and the value buffer
// allocator of every code.

#include "interchange/base/strings/KString.h"

#include <cstdint>

enum EKFbxType {
  eKFbxUndefined = 0,
  eKFbxByte = 1,
  eKFbxUByte = 2,
  eKFbxShort = 3,
  eKFbxUShort = 4,
  eKFbxUInteger = 5,
  eKFbxLongLong = 6,
  eKFbxULongLong = 7,
  eKFbxHalfFloat = 8,
  eKFbxBool = 9,
  eKFbxInteger = 10,
  eKFbxFloat = 11,
  eKFbxNumber = 12,
  eKFbxVector2 = 13,
  eKFbxVector = 14,
  eKFbxVector4 = 15,
  eKFbxMatrix = 16,
  eKFbxEnum = 17,
  eKFbxString = 18,
  eKFbxTime = 19,
  eKFbxReference = 20,
  eKFbxBlob = 21,
  eKFbxDistance = 22,
  eKFbxDateTime = 23,
  eKFbxTypeCount = 24
};

// Bytes of a stored value as the file layer counts them (0 outside 0..23).
int KFbxTypeSize(int code);

// Shared bytes: copies share them and count; writing through WritableBytes makes
// a private copy first while the bytes are shared.
class KFbxByteBlock {
public:
  KFbxByteBlock() = default;
  // size bytes (zeroed) with a shared count of 1; nothing for size 0.
  explicit KFbxByteBlock(int size);
  KFbxByteBlock(const KFbxByteBlock& other);
  KFbxByteBlock& operator=(const KFbxByteBlock& other);
  ~KFbxByteBlock();

  void Release();
  // Releases, then holds a private copy of the bytes (nothing for size 0).
  bool SetBytes(const void* bytes, int size);
  const uint8_t* GetBytes() const { return mBytes; }
  uint8_t* WritableBytes();
  int GetSize() const { return mSize; }
  int GetShareCount() const { return mCount ? *mCount : 0; }
  // Equal sizes and bytes.
  bool operator==(const KFbxByteBlock& other) const;

private:
  int32_t* mCount = nullptr;  // allocated with the bytes
  uint8_t* mBytes = nullptr;
  int32_t mSize = 0;
};

struct KFbxDateRecord {
  uint16_t millisecond = 0;
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;

  KFbxDateRecord() = default;
  // The seven fields as Set stores them.
  KFbxDateRecord(int dayOfMonth, int monthOfYear, int fullYear, int hours, int minutes, int seconds,
                 int milliseconds) {
    Set(dayOfMonth, monthOfYear, fullYear, hours, minutes, seconds, milliseconds);
  }
  void Set(int dayOfMonth, int monthOfYear, int fullYear, int hours, int minutes, int seconds, int milliseconds);
  void SetDate(int dayOfMonth, int monthOfYear, int fullYear);
  void SetTime(int hours, int minutes, int seconds, int milliseconds);
  bool operator==(const KFbxDateRecord& other) const;
  // Month 1-12, day 1-31, hour 0-23, minute 0-59, second 0-59, millisecond 0-999.
  bool IsValid() const;
  // "dd/mm/yyyy hh:mm:ss.mmm"; false (nothing changed) unless seven numbers give a valid record.
  bool Parse(const char* text);
  bool FromString(const char* text) { return Parse(text); }
  // "" when invalid.
  KString ToText() const;
  // Every field from the system clock in coordinated universal time, to the millisecond.
  void SetToNow();
};
static_assert(sizeof(KFbxDateRecord) == 10);

// A unit: scale factor in centimetres and a multiplier.
struct KFbxUnitScale {
  double scaleFactor = 1.0;
  double multiplier = 1.0;

  // mm, cm, dm, m, km, inch, foot, yard, mile (multiplier 1).
  static const KFbxUnitScale PredefinedUnits[9];

  double GetScaleFactor() const { return scaleFactor; }
  double GetMultiplier() const { return multiplier; }
  // This scale divided by the other's; a scale within +-2^-52 counts as +-2^-52.
  double GetConversionFactorTo(const KFbxUnitScale& other) const;
  // The other's scale divided by this one's, with the same guard.
  double GetConversionFactorFrom(const KFbxUnitScale& other) const { return other.GetConversionFactorTo(*this); }
  // The first predefined unit equal to this one (the order mm, cm, m, km,
  // inch, foot, yard, mile, dm): "meter" or "m"; "custom unit" for none.
  KString GetUnitName(bool abbreviated = false) const;
  // "Meters", "Decimeters", ...; "Custom unit" for none.
  KString GetUnitLabel() const;
  // Both doubles within 1e-6.
  bool operator==(const KFbxUnitScale& other) const;
  // "cm" or "centimeter" for the known units; "" for others.
  const char* GetText(bool abbreviated) const;
};

struct KFbxDistance {
  KFbxDistance() = default;
  KFbxDistance(float distance, const KFbxUnitScale& unitScale) : value(distance), unit(unitScale) {}
  // The unit named (any letter case) "mm", "cm", "meters", "in", "'" ...; a
  // null, empty or unknown name gives the centimetre.
  KFbxDistance(float distance, const char* unitName);

  float value = 0.0f;
  KFbxUnitScale unit;
  // value x (unit scale / 2.54); a scale within +-2^-52 counts as +-2^-52
  // (-2^-52 for 0), the multiplier is not used.
  float GetInches() const;
  // The IO services' name of GetInches.
  float ValueInInches() const { return GetInches(); }
  const KFbxUnitScale& GetUnit() const { return unit; }
  // value x the conversion factor from its unit to the given one.
  float ValueIn(const KFbxUnitScale& target) const { return float(value * unit.GetConversionFactorTo(target)); }
};

// Truncating rounding, overflow to infinity; a NaN becomes 0x7FFF with its
// sign.
uint16_t HalfFromFloat(float value);
// Subnormals normalised, infinities kept; a NaN becomes the float NaN with
// every fraction bit set.
float HalfToFloat(uint16_t half);

// One default value of a code (zero numbers, the zero matrix, empty text and
// blob, 0.0 cm, all-zero date) from the kit's allocate hook; null for code 0,
// codes outside 0..23 or a failed allocation.
void* KFbxAllocateValue(int code);
// Destroys and frees a buffer of KFbxAllocateValue; false for code 0 or outside 1..23.
bool KFbxFreeValue(int code, void* buffer);
// The property system's names of the blob, the date-time and the cell
// operations.
using KFbxBlobValue = KFbxByteBlock;
using KFbxDateTime = KFbxDateRecord;
inline void* NewValueCell(int typeCode) { return KFbxAllocateValue(typeCode); }
inline bool FreeValueCell(int typeCode, void* cell) { return KFbxFreeValue(typeCode, cell); }
// Copies a value of one code into a buffer of the same code (every code, Reference included).
bool KFbxCopyValue(int code, void* destination, const void* source);
