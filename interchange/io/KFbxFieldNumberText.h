#pragma once
// Number texts of the ASCII FBX form, always in the C locale (std::to_chars,
// never printf): the process locale must not change a file's bytes.

#include <cstdint>
#include <string>

// Appends the decimal text of an integer.
void KFbxAppendInteger(std::string& out, int64_t value);
void KFbxAppendUnsigned(std::string& out, uint64_t value);
// Appends the "%.<precision>g" text of a value (15 for doubles, 7 for float
// array elements).
void KFbxAppendGeneral(std::string& out, double value, int precision);
// Appends the "%f" text of a float without trailing zeros and then without a
// trailing decimal point: 1.5 gives "1.5", 2 gives "2", 0 gives "0".
void KFbxAppendFloatTrimmed(std::string& out, float value);
