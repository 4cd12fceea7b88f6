/*
 * Turns characters that a restricted name may not hold into fixed-width ASCII escapes and back,
 * and adds or strips the suffixes that keep clashing names apart. The encoders build their result
 * in a separate string and write it to the name only when something was escaped, so false means
 * the name is untouched. Decoding takes no mode argument, because it picks byte or UTF-16 escapes
 * from the text it finds. A case suffix may follow a clash number, so removing the number leaves
 * the case masks for the case decoder.
 */
#include "interchange/base/names/KFbxNameEncoding.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/strings/KTextConversion.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool NameAsciiLetter(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool NameAsciiAlnum(unsigned c) { return NameAsciiLetter(c) || (c >= '0' && c <= '9'); }

// Null text counts as empty, and a missing conversion result gives an empty string. The
// converter's buffer is copied before KFbxFree, so callers own no raw memory.
std::u16string NameToWide(const char* text) {
  char16_t* wide = nullptr;
  KConvertUtf8ToWide(text ? text : "", &wide);
  std::u16string out = wide ? std::u16string(wide) : std::u16string();
  KFbxFree(wide);
  return out;
}

std::string NameToUtf8(const std::u16string& text) {
  char* utf8 = nullptr;
  KConvertWideToUtf8(text.c_str(), &utf8);
  std::string out = utf8 ? utf8 : "";
  KFbxFree(utf8);
  return out;
}

// Reads exactly count characters, so callers first check that the text is long enough. It runs
// before atoi and strtoul because those would also take signs, spaces or a shorter number.
bool NameDigits(const char* text, int count, int base) {
  for (int i = 0; i < count; ++i) {
    const char c = text[i];
    const bool digit = (c >= '0' && c <= '9') || (base == 16 && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')));
    if (!digit) return false;
  }
  return true;
}

}  // namespace

bool KFbxEncodeNameBytes(KString& name, bool firstCharacterRule, const KString& allowed) {
  const char* text = name.Text();
  const char* allowedText = allowed.Text();
  std::string out;
  bool changed = false;
  for (size_t i = 0; text[i]; ++i) {
    // Without the unsigned cast, bytes above 127 could be negative and print as far more than
    // three digits.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool isAllowed = std::strchr(allowedText, c) != nullptr;
    // With the first-character rule "1a" becomes "FBXASC049a"; a digit at any later position is
    // kept.
    const bool keep =
        (i == 0 && firstCharacterRule) ? (NameAsciiLetter(c) || isAllowed) : (isAllowed || NameAsciiAlnum(c));
    if (keep) {
      out += char(c);
    } else {
      char escape[16];
      // Zero padding fixes the escape at nine characters, which the decoder relies on: a space
      // (32) becomes "FBXASC032".
      std::snprintf(escape, sizeof escape, "FBXASC%.3u", unsigned(c));
      out += escape;
      changed = true;
    }
  }
  if (changed) name = out.c_str();
  return changed;
}

bool KFbxEncodeName(KString& name, bool firstCharacterRule, const KString& allowed, bool byteMode) {
  if (byteMode) return KFbxEncodeNameBytes(name, firstCharacterRule, allowed);
  const std::u16string wide = NameToWide(name.Text()), allowedWide = NameToWide(allowed.Text());
  std::u16string out;
  bool changed = false;
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    const bool isAllowed = allowedWide.find(c) != std::u16string::npos;
    const bool keep =
        (i == 0 && firstCharacterRule) ? (NameAsciiLetter(c) || isAllowed) : (isAllowed || NameAsciiAlnum(c));
    if (keep) {
      out += c;
    } else {
      char escape[16];
      // A character above U+FFFF is two UTF-16 units and so gets two escapes; decoding puts the
      // units side by side again before the UTF-8 conversion. A '-' (0x2D) becomes "FBXCHR0002D".
      std::snprintf(escape, sizeof escape, "FBXCHR%.5X", unsigned(c));
      for (const char* e = escape; *e; ++e)
        out += char16_t(*e);
      changed = true;
    }
  }
  if (changed) name = NameToUtf8(out).c_str();
  return changed;
}

bool KFbxDecodeName(KString& name) {
  const std::string text = name.Text();
  // Byte escapes win when the name holds a complete one.
  bool bytes = false;
  for (size_t at = text.find("FBXASC"); at != std::string::npos; at = text.find("FBXASC", at + 1))
    if (at + 9 <= text.size() && NameDigits(text.c_str() + at + 6, 3, 10)) {
      const int value = std::atoi(text.substr(at + 6, 3).c_str());
      // A value of 0 does not count, so "FBXASC000" alone still leaves the character escapes their
      // turn.
      if (value >= 1 && value <= 255) bytes = true;
    }
  // The two kinds are not mixed: "FBXASC032FBXCHR0002D" becomes a space followed by the literal
  // text "FBXCHR0002D".
  if (bytes) {
    std::string out;
    bool changed = false;
    for (size_t i = 0; i < text.size();) {
      if (text.compare(i, 6, "FBXASC") == 0 && i + 9 <= text.size() && NameDigits(text.c_str() + i + 6, 3, 10)) {
        const int value = std::atoi(text.substr(i + 6, 3).c_str());
        if (value >= 1 && value <= 255) {
          out += char(value);
          i += 9;
          changed = true;
          continue;
        }
      }
      out += text[i++];
    }
    if (changed) name = out.c_str();
    return changed;
  }
  if (text.find("FBXCHR") == std::string::npos) return false;
  const std::u16string wide = NameToWide(text.c_str());
  const std::u16string marker = u"FBXCHR";
  std::u16string out;
  bool changed = false;
  for (size_t i = 0; i < wide.size();) {
    if (wide.compare(i, 6, marker) == 0 && i + 11 <= wide.size()) {
      std::string digits;
      // Units outside ASCII become '?' so that NameDigits rejects them; plain narrowing would turn
      // 0x0130 into the digit '0'.
      for (size_t k = 0; k < 5; ++k)
        digits += wide[i + 6 + k] < 128 ? char(wide[i + 6 + k]) : '?';
      if (NameDigits(digits.c_str(), 5, 16)) {
        const unsigned long value = std::strtoul(digits.c_str(), nullptr, 16);
        // Five digits can reach 0xFFFFF, but one unit ends at 0xFFFF. Larger values stay as text,
        // and so does 0, which would end the string early.
        if (value >= 1 && value <= 0xFFFF) {
          out += char16_t(value);
          i += 11;
          changed = true;
          continue;
        }
      }
    }
    out += wide[i++];
  }
  if (changed) name = NameToUtf8(out).c_str();
  return changed;
}

bool KFbxAppendClashNumber(KString& name, int n) {
  name += "_ncl1_";
  name += n;
  return true;
}

// "Cube_ncl1_3_ncl2_ul1" becomes "Cube_ncl2_ul1", and "Cube(12)" becomes "Cube". The parenthesis
// form is tried only when "_ncl1_" is absent.
bool KFbxRemoveClashSuffix(KString& name) {
  const std::string text = name.Text();
  const size_t c = text.find("_ncl2_");
  size_t p = text.find("_ncl1_");
  if (p == std::string::npos) {
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close <= 1) return false;
    const size_t open = text.rfind('(', close);
    if (open == std::string::npos || open + 1 == close) return false;
    for (size_t i = open + 1; i < close; ++i)
      if (text[i] < '0' || text[i] > '9') return false;
    p = open;
  }
  std::string out = text.substr(0, p);
  // A case suffix before the cut is already part of the kept text, so only a later one is
  // appended.
  if (c != std::string::npos && c > p) out += text.substr(c);
  name = out.c_str();
  return true;
}

// The masks describe the way from the reference back to the name: "cube" against "Cube" differs at
// position 0 and gives "Cube_ncl2_ul1".
bool KFbxEncodeCaseSuffix(KString& name, const KString& reference) {
  const std::string n = name.Text(), r = reference.Text();
  if (n.size() != r.size()) return false;
  uint32_t upperToLower = 0, lowerToUpper = 0;
  for (size_t i = 0; i < n.size(); ++i) {
    if (n[i] == r[i]) continue;
    const unsigned char a = static_cast<unsigned char>(n[i]), b = static_cast<unsigned char>(r[i]);
    const uint32_t bit = 1u << (i % 32);
    if (a >= 'a' && a <= 'z' && char(a - 32) == char(b))
      upperToLower |= bit;
    else if (a >= 'A' && a <= 'Z' && char(a + 32) == char(b))
      lowerToUpper |= bit;
    else
      return false;
  }
  // Equal texts leave both masks 0 and give a bare "_ncl2_", which the decoder simply strips.
  std::string out = r + "_ncl2_";
  if (upperToLower) out += "ul" + std::to_string(upperToLower);
  if (lowerToUpper) out += "lu" + std::to_string(lowerToUpper);
  name = out.c_str();
  return true;
}

bool KFbxDecodeCaseSuffix(KString& name) {
  std::string text = name.Text();
  const size_t at = text.find("_ncl2_");
  if (at == std::string::npos) return false;
  const std::string tail = text.substr(at + 6);
  auto mask = [&](const char* key) -> uint32_t {
    const size_t k = tail.find(key);
    // A mask can reach 4294967295, too large for a 32-bit long, hence strtoll. Parsing stops at
    // the first non-digit, so "ul1lu2" yields 1 and 2.
    return k == std::string::npos ? 0u : uint32_t(std::strtoll(tail.c_str() + k + 2, nullptr, 10));
  };
  const uint32_t upperToLower = mask("ul"), lowerToUpper = mask("lu");
  // With a short name the loop runs on into the suffix; the masks were already read from the copy
  // in tail, and only the text before the suffix is kept.
  for (size_t i = 0; i < 32 && i < text.size(); ++i) {
    const char c = text[i];
    if ((upperToLower >> i) & 1u) {
      if (c >= 'A' && c <= 'Z') text[i] = char(c + 32);
    } else if ((lowerToUpper >> i) & 1u) {
      if (c >= 'a' && c <= 'z') text[i] = char(c - 32);
    }
  }
  name = text.substr(0, at).c_str();
  return true;
}
