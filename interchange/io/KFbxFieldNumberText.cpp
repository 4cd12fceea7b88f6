/*
 * Formats numbers with std::to_chars into a stack buffer and appends the characters written to the
 * caller's string, leaving its earlier text in place.
 */
#include "interchange/io/KFbxFieldNumberText.h"

#include <charconv>
#include <cmath>

void KFbxAppendInteger(std::string& out, int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  // to_chars writes no NUL, so result.ptr marks the end; the longest int64_t text,
  // -9223372036854775808, takes 20 of the 24 characters.
  out.append(buffer, result.ptr);
}

void KFbxAppendUnsigned(std::string& out, uint64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  out.append(buffer, result.ptr);
}

void KFbxAppendGeneral(std::string& out, double value, int precision) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, precision);
  out.append(buffer, result.ptr);
}

void KFbxAppendFloatTrimmed(std::string& out, float value) {
  // "%f" of the largest float has 39 integer digits.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), double(value), std::chars_format::fixed, 6);
  std::string text(buffer, result.ptr);
  // 0.0000001f becomes "0.000000", then "0.", then "0"; "inf" has no point and stays whole.
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0')
      text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  out += text;
}
