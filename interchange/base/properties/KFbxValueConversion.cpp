/*
 * Converts raw property values from one type code to another, compares two values of one code, and
 * keeps reference-counted cells that own a value buffer along with its code. KFbxConvertValue
 * reads the source by its code and passes it to the helper for its family (integers, floating
 * point, text, rows of doubles) or converts it in place; the destination code then picks how it is
 * written, and false means the pair is not supported. The pointers are untyped, so each code must
 * match the storage behind it. Cells use the same table, with their buffer as source for Read and
 * destination for Write.
 */
#include "interchange/base/properties/KFbxValueConversion.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/strings/KTextNumbers.h"
#include "interchange/base/time/KTime.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
// Copies bytes instead of assigning through a cast pointer, so the destination needs no particular
// alignment. It must have room for sizeof(T) bytes, which is why callers spell out T.
template <typename T> void Put(void* destination, T value) { std::memcpy(destination, &value, sizeof(T)); }

template <typename T> T Get(const void* source) {
  T value;
  std::memcpy(&value, source, sizeof(T));
  return value;
}

// Truncation toward zero that stays defined for NaN and out-of-range values.
int64_t TruncateToInt64(double value) {
  // NaN fails both range tests below, so it has to be caught before the cast, which is undefined
  // for it.
  if (std::isnan(value)) return 0;
  // The literal rounds to 2^63 as a double, one above the largest int64, so >= catches the first
  // value the cast could not represent.
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(value);
}

// Clamps in two stages, through 64 bits and then to 32: 3e9 becomes 2147483647, -3e9 becomes
// -2147483648 and NaN becomes 0.
int32_t TruncateToInt32(double value) {
  int64_t wide = TruncateToInt64(value);
  if (wide > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (wide < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(wide);
}

// Assigns to an existing string, so the destination must already be a constructed KString, not raw
// memory.
bool PutText(void* destination, const KString& text) {
  *static_cast<KString*>(destination) = text;
  return true;
}

// The destination must be a constructed KFbxByteBlock. The result is that of SetBytes, so a
// conversion to a blob can fail even for a supported pair.
bool PutBytes(void* destination, const void* bytes, int size) {
  return static_cast<KFbxByteBlock*>(destination)->SetBytes(bytes, size);
}

// Puts commas without spaces between the elements and none at the ends; a count of 0 gives an
// empty text.
KString JoinElements(const double* elements, int count) {
  KString text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ",";
    text += elements[i];
  }
  return text;
}

// Spreads one number over all elements of a vector, so 2 becomes (2, 2, 2) for a count of 3. The
// local array limits count to 4.
void PutElements(void* destination, int count, double value) {
  double elements[4];
  for (int i = 0; i < count; ++i)
    elements[i] = value;
  std::memcpy(destination, elements, sizeof(double) * size_t(count));
}

// Sources of the integer families: the value sign- or zero-extended to 64 bits.
struct IntegerSource {
  // Holds the bits of an unsigned 64-bit source as well, so a large one looks negative here until
  // isUnsigned is consulted.
  int64_t value;
  // Decides how the value turns into a floating-point number or text: all 64 bits set give -1 when
  // signed and 18446744073709551615 when unsigned. Integer destinations just take the low bits.
  bool isUnsigned;
};

// The destination rules shared by the integer-valued sources. allowed lists the
// destination codes the source's row names.
bool ConvertInteger(void* destination, int destinationCode, IntegerSource source, int sourceCode, uint32_t allowed) {
  // The mask is tested before the switch, so a destination that has a case below is still refused
  // when the source's row leaves it out. The shift relies on KFbxConvertValue having checked the
  // code's range.
  if (!(allowed & (1u << destinationCode))) return false;
  const int64_t v = source.value;
  const double asDouble = source.isUnsigned ? double(uint64_t(v)) : double(v);
  switch (destinationCode) {
    case eKFbxByte:
    // Narrowing keeps the low bits and does not clamp: 300 is stored as 44, and -1 as 255 when
    // read unsigned. Signed and unsigned destinations can share a case because the stored bits are
    // the same.
    case eKFbxUByte: Put<uint8_t>(destination, uint8_t(v)); return true;
    case eKFbxShort:
    case eKFbxUShort: Put<uint16_t>(destination, uint16_t(v)); return true;
    case eKFbxUInteger:
    case eKFbxInteger:
    case eKFbxEnum: Put<uint32_t>(destination, uint32_t(v)); return true;
    case eKFbxLongLong:
    case eKFbxULongLong: Put<int64_t>(destination, v); return true;
    case eKFbxHalfFloat: Put<uint16_t>(destination, HalfFromFloat(float(asDouble))); return true;
    case eKFbxBool: Put<uint8_t>(destination, uint8_t(v != 0)); return true;
    case eKFbxFloat: Put<float>(destination, float(asDouble)); return true;
    case eKFbxNumber: Put<double>(destination, asDouble); return true;
    case eKFbxVector2: PutElements(destination, 2, asDouble); return true;
    case eKFbxVector: PutElements(destination, 3, asDouble); return true;
    case eKFbxString: {
      // The longest 64-bit decimal text has 20 characters with its sign, so 32 leaves room for the
      // terminator.
      char text[32];
      if (source.isUnsigned)
        std::snprintf(text, sizeof(text), "%llu", (unsigned long long)uint64_t(v));
      else
        std::snprintf(text, sizeof(text), "%lld", (long long)v);
      return PutText(destination, KString(text));
    }
    case eKFbxBlob: {
      // The blob gets as many bytes as the source type occupies, not the 8 of the widened value: a
      // 2-byte source holding 258 gives the bytes 2, 1.
      const int size = KFbxTypeSize(sourceCode);
      uint8_t bytes[8];
      std::memcpy(bytes, &v, 8);  // little-endian: the low bytes are the stored value
      return PutBytes(destination, bytes, size);
    }
    default: return false;
  }
}

// Each code becomes one bit of a 32-bit mask, so codes must lie between 0 and 31.
constexpr uint32_t Bits(std::initializer_list<int> codes) {
  uint32_t bits = 0;
  for (int code : codes)
    bits |= 1u << code;
  return bits;
}

// Destinations shared by the integer rows; each row adds or removes codes in KFbxConvertValue. The
// codes are written as plain numbers, so renumbering the type enumeration would change which
// conversions are allowed without a compile error.
constexpr uint32_t kCommonNumeric = Bits({5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 21});

// Float and double sources both arrive as double; fromFloat matters only for blobs, where the
// width of the original value counts.
bool ConvertFloating(void* destination, int destinationCode, double value, bool fromFloat, int sourceCode) {
  switch (destinationCode) {
    case eKFbxByte:
    // Clamps to 32 bits first and then keeps the low bits: 300.7 becomes 300 and is stored as 44,
    // while 1e12 becomes 2147483647 and is stored as 255.
    case eKFbxUByte: Put<uint8_t>(destination, uint8_t(TruncateToInt32(value))); return true;
    case eKFbxShort:
    case eKFbxUShort: Put<uint16_t>(destination, uint16_t(TruncateToInt32(value))); return true;
    // Goes through 64 bits so that values above the int32 range survive: 3e9 is stored exactly,
    // where the 32-bit clamp would give 2147483647. Negative values wrap, so -1.0 gives
    // 4294967295.
    case eKFbxUInteger: Put<uint32_t>(destination, uint32_t(TruncateToInt64(value))); return true;
    case eKFbxLongLong:
    case eKFbxULongLong: Put<int64_t>(destination, TruncateToInt64(value)); return true;
    case eKFbxHalfFloat: Put<uint16_t>(destination, HalfFromFloat(float(value))); return true;
    // NaN counts as true here, although the integer destinations turn it into 0.
    case eKFbxBool: Put<uint8_t>(destination, uint8_t(value != 0.0 || std::isnan(value))); return true;
    case eKFbxInteger:
    case eKFbxEnum: Put<int32_t>(destination, TruncateToInt32(value)); return true;
    case eKFbxFloat: Put<float>(destination, float(value)); return true;
    case eKFbxNumber: Put<double>(destination, value); return true;
    case eKFbxVector2: PutElements(destination, 2, value); return true;
    case eKFbxVector: PutElements(destination, 3, value); return true;
    case eKFbxString: return PutText(destination, KString(value));
    case eKFbxBlob:
      // The value was widened for the call, so it is narrowed back to give the blob the 4 bytes of
      // the float rather than 8 of a double.
      if (fromFloat) {
        float narrow = float(value);
        return PutBytes(destination, &narrow, 4);
      }
      return PutBytes(destination, &value, KFbxTypeSize(sourceCode));
    default: return false;
  }
}

// Float, half-float, vector and time destinations have no case here and are refused. The numeric
// cases answer true whatever the text holds, so true does not prove that the text was a number.
bool ConvertText(void* destination, int destinationCode, const KString& text) {
  const char* t = text.Text();
  switch (destinationCode) {
    case eKFbxByte:
    case eKFbxUByte: Put<uint8_t>(destination, uint8_t(KFbxParseInt(t))); return true;
    case eKFbxShort:
    case eKFbxUShort: Put<uint16_t>(destination, uint16_t(KFbxParseInt(t))); return true;
    case eKFbxUInteger:
    case eKFbxULongLong: {
      // strtoul of a 32-bit unsigned long.
      uint64_t value = 0;
      KFbxParseUInt64(t, value);
      // Without a minus sign, a parsed 5000000000 is held at 4294967295. With one, the clamp is
      // skipped and the casts below keep the low 32 bits.
      if (value > 0xFFFFFFFFull && !(t && std::strchr(t, '-'))) value = 0xFFFFFFFFull;
      if (destinationCode == eKFbxUInteger)
        Put<uint32_t>(destination, uint32_t(value));
      else
        Put<uint64_t>(destination, uint64_t(uint32_t(value)));
      return true;
    }
    case eKFbxLongLong: {
      // strtol of a 32-bit long, sign-extended.
      int64_t value = KFbxParseInt64(t);
      // The destination has 64 bits but takes only the 32-bit range: a parsed 5000000000 is stored
      // as 2147483647.
      if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
      if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
      Put<int64_t>(destination, value);
      return true;
    }
    // Only the text "true" sets the value; "1" stores false, and the conversion still succeeds.
    case eKFbxBool: Put<uint8_t>(destination, uint8_t(text == "true")); return true;
    case eKFbxInteger:
    case eKFbxEnum: Put<int32_t>(destination, KFbxParseInt(t)); return true;
    case eKFbxNumber: Put<double>(destination, KFbxParseDouble(t)); return true;
    case eKFbxString: return PutText(destination, text);
    case eKFbxBlob: return PutBytes(destination, text.Text(), text.GetLen());
    // Hands on the result of Parse, so a supported pair can still answer false because of the text
    // itself.
    case eKFbxDateTime: return static_cast<KFbxDateRecord*>(destination)->Parse(t);
    default: return false;
  }
}

// Handles vectors and matrices as rows of doubles. A single number takes the first element, and
// apart from the text and blob forms only the same type or the Vector/Vector4 pair is accepted.
bool ConvertElements(void* destination, int destinationCode, const double* elements, int count, int sourceCode) {
  switch (destinationCode) {
    case eKFbxNumber: Put<double>(destination, elements[0]); return true;
    // A matrix puts just its first 4 of 16 elements into the text, so that text cannot restore it;
    // the blob form below carries the full value.
    case eKFbxString: return PutText(destination, JoinElements(elements, sourceCode == eKFbxMatrix ? 4 : count));
    case eKFbxBlob: return PutBytes(destination, elements, KFbxTypeSize(sourceCode));
    default: break;
  }
  // Must stay after the switch and before the mixed pairs: it copies all elements when both codes
  // agree, 16 for a matrix.
  if (destinationCode == sourceCode) {
    std::memcpy(destination, elements, sizeof(double) * size_t(count));
    return true;
  }
  if (sourceCode == eKFbxVector && destinationCode == eKFbxVector4) {
    std::memcpy(destination, elements, sizeof(double) * 3);  // the fourth keeps its value
    return true;
  }
  if (sourceCode == eKFbxVector4 && destinationCode == eKFbxVector) {
    std::memcpy(destination, elements, sizeof(double) * 3);
    return true;
  }
  return false;
}
}  // namespace

bool KFbxConvertValue(void* destination, int destinationCode, const void* source, int sourceCode) {
  // The destination code is checked here because ConvertInteger shifts by it. The source code
  // needs no check, since an unknown one reaches the default case.
  if (!destination || !source || destinationCode <= 0 || destinationCode >= eKFbxTypeCount) return false;
  switch (sourceCode) {
    case eKFbxByte:
      // The type read decides the sign: a byte with all bits set widens to -1 here and to 255 in
      // the unsigned row below.
      return ConvertInteger(destination, destinationCode, {Get<int8_t>(source), false}, sourceCode,
                            kCommonNumeric | Bits({1, 2, 3, 4}));
    case eKFbxUByte:
      return ConvertInteger(destination, destinationCode, {Get<uint8_t>(source), true}, sourceCode,
                            kCommonNumeric | Bits({1, 2, 3, 4}));
    case eKFbxShort:
      return ConvertInteger(destination, destinationCode, {Get<int16_t>(source), false}, sourceCode,
                            kCommonNumeric | Bits({3, 4}));
    case eKFbxUShort:
      return ConvertInteger(destination, destinationCode, {Get<uint16_t>(source), true}, sourceCode,
                            kCommonNumeric | Bits({4}));
    case eKFbxUInteger:
      return ConvertInteger(destination, destinationCode, {Get<uint32_t>(source), true}, sourceCode, kCommonNumeric);
    case eKFbxLongLong:
      return ConvertInteger(destination, destinationCode, {Get<int64_t>(source), false}, sourceCode,
                            kCommonNumeric & ~Bits({11}));
    case eKFbxULongLong:
      // Read as signed only to fit IntegerSource; the true flag makes number and text results use
      // the unsigned value.
      return ConvertInteger(destination, destinationCode, {Get<int64_t>(source), true}, sourceCode,
                            kCommonNumeric & ~Bits({11}));
    case eKFbxBool: {
      const uint8_t byte = Get<uint8_t>(source);
      // A stored 2 stays 2 in these destinations, whereas an integer source going to bool is
      // reduced to 0 or 1.
      if (destinationCode == eKFbxByte || destinationCode == eKFbxUByte || destinationCode == eKFbxBool) {
        Put<uint8_t>(destination, byte);  // the byte as stored
        return true;
      }
      // Must come before ConvertInteger, which would write the digits of the byte instead of the
      // words.
      if (destinationCode == eKFbxString) return PutText(destination, KString(byte ? "true" : "false"));
      return ConvertInteger(destination, destinationCode, {byte, true}, sourceCode, kCommonNumeric | Bits({3, 4}));
    }
    case eKFbxInteger:
    case eKFbxEnum:
      return ConvertInteger(destination, destinationCode, {Get<int32_t>(source), false}, sourceCode,
                            kCommonNumeric | Bits({1, 2, 3, 4}));
    case eKFbxHalfFloat: {
      const float value = HalfToFloat(Get<uint16_t>(source));
      switch (destinationCode) {
        // Copies the stored bits instead of going through float and back, so nothing can be
        // rounded. Integer and bool destinations are refused for this source.
        case eKFbxHalfFloat: Put<uint16_t>(destination, Get<uint16_t>(source)); return true;
        case eKFbxFloat:
        case eKFbxNumber:
        case eKFbxVector2:
        case eKFbxVector:
        // Passed on as a float source because the value has already been widened to one.
        case eKFbxString: return ConvertFloating(destination, destinationCode, value, true, eKFbxFloat);
        case eKFbxBlob: return PutBytes(destination, source, 2);
        default: return false;
      }
    }
    case eKFbxFloat: return ConvertFloating(destination, destinationCode, Get<float>(source), true, sourceCode);
    case eKFbxNumber: return ConvertFloating(destination, destinationCode, Get<double>(source), false, sourceCode);
    case eKFbxVector2:
      return ConvertElements(destination, destinationCode, static_cast<const double*>(source), 2, sourceCode);
    case eKFbxVector:
      return ConvertElements(destination, destinationCode, static_cast<const double*>(source), 3, sourceCode);
    case eKFbxVector4:
      return ConvertElements(destination, destinationCode, static_cast<const double*>(source), 4, sourceCode);
    case eKFbxMatrix:
      return ConvertElements(destination, destinationCode, static_cast<const double*>(source), 16, sourceCode);
    case eKFbxString: return ConvertText(destination, destinationCode, *static_cast<const KString*>(source));
    case eKFbxTime: {
      const KTime time = *static_cast<const KTime*>(source);
      switch (destinationCode) {
        case eKFbxNumber: Put<double>(destination, time.GetSeconds()); return true;
        case eKFbxString: {
          char text[KTime::kTimeStringSize];
          return PutText(destination,
                         KString(time.GetTimeString(text, sizeof(text), 5, KTime::Default, KTime::eGlobalFormat)));
        }
        case eKFbxTime: *static_cast<KTime*>(destination) = time; return true;
        case eKFbxBlob: {
          const int64_t ticks = time.Get();
          return PutBytes(destination, &ticks, 8);
        }
        default: return false;
      }
    }
    case eKFbxBlob:
      // A fixed marker, not the contents. Text converted to a blob therefore does not come back as
      // the same text.
      if (destinationCode == eKFbxString) return PutText(destination, KString("<blob>"));
      if (destinationCode == eKFbxBlob) {
        *static_cast<KFbxByteBlock*>(destination) = *static_cast<const KFbxByteBlock*>(source);
        return true;
      }
      return false;
    case eKFbxDistance: {
      const KFbxDistance& distance = *static_cast<const KFbxDistance*>(source);
      // Numeric destinations receive the length in inches, whatever unit the distance carries; the
      // text and same-type cases keep the original value and unit.
      const double inches = double(distance.value) * distance.unit.GetConversionFactorTo(KFbxUnitScale{2.54, 1.0});
      switch (destinationCode) {
        case eKFbxHalfFloat: Put<uint16_t>(destination, HalfFromFloat(float(inches))); return true;
        case eKFbxFloat: Put<float>(destination, float(inches)); return true;
        case eKFbxNumber: Put<double>(destination, inches); return true;
        case eKFbxString: {
          KString text(double(distance.value));
          text += " ";
          text += distance.unit.GetText(true);
          return PutText(destination, text);
        }
        case eKFbxDistance: *static_cast<KFbxDistance*>(destination) = distance; return true;
        default: return false;
      }
    }
    case eKFbxDateTime: {
      const KFbxDateRecord& date = *static_cast<const KFbxDateRecord*>(source);
      if (destinationCode == eKFbxString) return PutText(destination, date.ToText());
      if (destinationCode == eKFbxDateTime) {
        *static_cast<KFbxDateRecord*>(destination) = date;
        return true;
      }
      return false;
    }
    default: return false;  // 0, 20 and unknown codes convert nothing
  }
}

// Compares two values of the same code and converts nothing. A null on either side gives false,
// even when both are null, and so does a code without a case.
bool KFbxValuesEqual(const void* a, const void* b, int code) {
  if (!a || !b) return false;
  switch (code) {
    case eKFbxByte:
    case eKFbxUByte:
    // Compares stored bytes, so two bools holding 1 and 2 differ although both mean true.
    case eKFbxBool: return Get<uint8_t>(a) == Get<uint8_t>(b);
    case eKFbxShort:
    case eKFbxUShort:
    // Half floats are compared by their bits: 0 and -0 differ, and a NaN equals an identical NaN.
    // The float and double cases below behave the other way round.
    case eKFbxHalfFloat: return Get<uint16_t>(a) == Get<uint16_t>(b);
    case eKFbxUInteger:
    case eKFbxInteger:
    case eKFbxEnum: return Get<uint32_t>(a) == Get<uint32_t>(b);
    case eKFbxLongLong:
    case eKFbxULongLong: return Get<uint64_t>(a) == Get<uint64_t>(b);
    case eKFbxFloat: return Get<float>(a) == Get<float>(b);
    case eKFbxNumber: return Get<double>(a) == Get<double>(b);
    case eKFbxVector2:
    case eKFbxVector:
    case eKFbxVector4:
    case eKFbxMatrix: {
      const int count = code == eKFbxVector2 ? 2 : code == eKFbxVector ? 3 : code == eKFbxVector4 ? 4 : 16;
      for (int i = 0; i < count; ++i)
        if (static_cast<const double*>(a)[i] != static_cast<const double*>(b)[i]) return false;
      return true;
    }
    case eKFbxString: return *static_cast<const KString*>(a) == *static_cast<const KString*>(b);
    case eKFbxTime: return *static_cast<const KTime*>(a) == *static_cast<const KTime*>(b);
    case eKFbxBlob: return *static_cast<const KFbxByteBlock*>(a) == *static_cast<const KFbxByteBlock*>(b);
    case eKFbxDistance: {
      const auto& x = *static_cast<const KFbxDistance*>(a);
      const auto& y = *static_cast<const KFbxDistance*>(b);
      // No unit conversion takes place, so 1 inch and 2.54 centimetres are not equal.
      return x.value == y.value && x.unit == y.unit;
    }
    case eKFbxDateTime: return *static_cast<const KFbxDateRecord*>(a) == *static_cast<const KFbxDateRecord*>(b);
    default: return false;
  }
}

// ---- KFbxValueCell ----

bool KFbxValueFromText(const char* text, void* value, int code) {
  if (!text || !value) return false;
  // Parsing stops at the first character that does not fit: "12abc" gives 12, and a text without
  // digits gives 0 and still succeeds. Codes without a case below answer false and leave the value
  // untouched.
  const long integer = std::strtol(text, nullptr, 10);
  switch (code) {
    case eKFbxByte:
    case eKFbxUByte: *static_cast<uint8_t*>(value) = uint8_t(integer); return true;
    case eKFbxShort:
    case eKFbxUShort: *static_cast<uint16_t*>(value) = uint16_t(integer); return true;
    case eKFbxUInteger: *static_cast<uint32_t*>(value) = uint32_t(std::strtoul(text, nullptr, 10)); return true;
    // Cut to 32 bits and sign-extended, so the 64-bit result always lies within the int32 range.
    case eKFbxLongLong: *static_cast<int64_t*>(value) = int64_t(int32_t(integer)); return true;
    case eKFbxULongLong: *static_cast<uint64_t*>(value) = uint64_t(uint32_t(std::strtoul(text, nullptr, 10))); return true;
    case eKFbxBool: *static_cast<bool*>(value) = std::strcmp(text, "true") == 0; return true;
    case eKFbxInteger:
    case eKFbxEnum: *static_cast<int32_t*>(value) = int32_t(integer); return true;
    case eKFbxNumber: *static_cast<double*>(value) = KFbxParseDouble(text); return true;
    default: return false;
  }
}

// Answers null when either the cell or a buffer it needs cannot be allocated. A code without a
// size gets a cell with no buffer, on which Read and Write answer false.
KFbxValueCell* KFbxValueCell::Create(const void* source, int code) {
  auto* cell = KFbxNew<KFbxValueCell>();
  if (!cell) return nullptr;
  // Set before the buffer, because the destructor frees the buffer by this code, also on the
  // failure path below.
  cell->mCode = code;
  cell->mBuffer = KFbxAllocateValue(code);
  if (KFbxTypeSize(code) > 0 && !cell->mBuffer) {
    KFbxDelete(cell);
    return nullptr;
  }
  // A reference cell is created without taking over its source.
  if (source && code != eKFbxReference) KFbxCopyValue(code, cell->mBuffer, source);
  return cell;
}

// Gives a separate cell with its own buffer, so writing to one does not show in the other. Null
// comes back for a null cell or when memory runs out.
KFbxValueCell* KFbxValueCell::Copy(const KFbxValueCell* cell) {
  if (!cell) return nullptr;
  KFbxValueCell* copy = Create(nullptr, cell->mCode);
  if (copy && cell->mBuffer) KFbxCopyValue(cell->mCode, copy->mBuffer, cell->mBuffer);
  return copy;
}

KFbxValueCell::~KFbxValueCell() { KFbxFreeValue(mCode, mBuffer); }

void KFbxValueCell::RemoveReference() {
  // May destroy the cell, so the caller must not use its pointer afterwards.
  if (--mReferences <= 0) KFbxDelete(this);
}

bool KFbxValueCell::Read(void* destination, int destinationCode) const {
  return mBuffer && KFbxConvertValue(destination, destinationCode, mBuffer, mCode);
}

bool KFbxValueCell::Write(const void* source, int sourceCode) {
  // Converts into the cell's own type, and its code never changes: writing 2.7 to an integer cell
  // stores 2. Whoever shares this cell sees the new value.
  return mBuffer && KFbxConvertValue(mBuffer, mCode, source, sourceCode);
}

// Covers a type that both ConvertText and KFbxValueFromText refuse. The number is narrowed twice,
// from double to float and then to half.
uint16_t KFbxHalfFloatFromText(const KString& text) { return HalfFromFloat(float(KFbxParseDouble(text.Text()))); }
