#pragma once
// The one conversion table between the kit's type codes (values, limits and
// data-type casts all use it), value equality, and the reference-counted value
// cell that property pages share.

#include "interchange/base/properties/KFbxValueTypes.h"

// Converts a value of sourceCode into a buffer of destinationCode. Pairs the
// table does not list answer false and leave the destination unchanged.
bool KFbxConvertValue(void* destination, int destinationCode, const void* source, int sourceCode);
// A value of code from a text into value (a buffer of the code's type): codes
// 1 and 2 a byte and 3 and 4 a 16-bit int from the decimal integer, 5 the
// unsigned 32-bit conversion, 6 and 7 the signed and unsigned 32-bit
// conversions widened to 64 bits, 9 true exactly for "true", 10 and 17 a
// 32-bit int, 12 a double (C locale); a text that is no number gives 0.
// False for a null text or value and for the other codes (nothing written).
bool KFbxValueFromText(const char* text, void* value, int code);
// Equality in one code; codes 0, 20 and unknown codes are never equal.
bool KFbxValuesEqual(const void* a, const void* b, int code);

class KFbxValueCell {
public:
  // A cell of the code holding its default value, or (code not 20) a copy of source.
  // Null when the buffer cannot be allocated.
  static KFbxValueCell* Create(const void* source, int code);
  // A new cell of the same code holding a copy of the value (every code).
  static KFbxValueCell* Copy(const KFbxValueCell* cell);

  void AddReference() { ++mReferences; }
  // Frees the cell at the last reference.
  void RemoveReference();
  int GetReferenceCount() const { return mReferences; }

  int GetTypeCode() const { return mCode; }
  void* GetBuffer() const { return mBuffer; }
  bool Read(void* destination, int destinationCode) const;
  bool Write(const void* source, int sourceCode);

  ~KFbxValueCell();

private:
  KFbxValueCell() = default;
  int mReferences = 0;
  int mCode = 0;
  void* mBuffer = nullptr;
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
};

// A text read as a decimal number in the C locale (0 without one), narrowed
// to a float and stored as a half float. The value cells' own conversion;
// KFbxConvertValue keeps refusing KString to HalfFloat.
uint16_t KFbxHalfFloatFromText(const KString& text);
