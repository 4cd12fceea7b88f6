#pragma once
// Numbers to and from text in the C locale, whatever locale the program runs in,
// with the semantics of the C routines named (prefix parsing, saturation instead
// of undefined behaviour on overflow).

#include <cstddef>
#include <cstdint>

// "%d"
size_t KFbxPrintInt(char* out, size_t size, long long value);
// "%f": six decimals.
size_t KFbxPrintFixed(char* out, size_t size, double value);
// "%g": six significant digits.
size_t KFbxPrintGeneral(char* out, size_t size, double value);

// atoi / atol: leading white space, optional sign, decimal digits; 0 when none;
// saturated at the type's limits.
int KFbxParseInt(const char* text);
int64_t KFbxParseInt64(const char* text);
// Like KFbxParseInt64 but reports whether any digit was read.
bool KFbxParseInt64(const char* text, int64_t& value);
// strtoull base 10 semantics (a leading '-' negates modulo 2^64); false without digits.
bool KFbxParseUInt64(const char* text, uint64_t& value);
// atof: leading white space, then the longest number prefix; 0.0 when none.
double KFbxParseDouble(const char* text);
