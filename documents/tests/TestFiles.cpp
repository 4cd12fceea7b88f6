/*
 * Writes element trees to bytes through a CxmlFormatter on an in-memory stream and converts
 * between text and bytes for comparison: Utf16Bytes produces little-endian pairs, and AsUtf8 turns
 * written bytes back into readable text.
 */
#include "TestFiles.h"

#include <fstream>
#include <sstream>

using namespace zp;

std::string WriteDocumentBytes(const CxmlDocument& document, CxmlEncoding encoding) {
  std::ostringstream out(std::ios::binary);
  {
    // The inner scope destroys the formatter before out.str() is read, because its output stays
    // buffered until the destructor flushes it.
    CxmlFormatter formatter(out, encoding);
    formatter.WriteDocument(document);
  }
  return out.str();
}

std::string WriteElementBytes(const CxmlElement& element, CxmlEncoding encoding) {
  std::ostringstream out(std::ios::binary);
  {
    CxmlFormatter formatter(out, encoding);
    formatter.WriteElement(element);
  }
  return out.str();
}

std::string Utf16Bytes(std::string_view latin1) {
  std::string out;
  for (char c : latin1) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

std::string Utf16Bytes(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string TestDataPath(const std::string& name) { return std::string(DN_TEST_DATA_DIR) + "/" + name; }

std::string AsUtf8(const std::string& bytes, CxmlEncoding encoding) {
  std::u16string text;
  if (encoding == CxmlEncoding::Utf16) {
    // Joins pairs low byte first, so 41 00 becomes U+0041; an odd last byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  } else {
    // Latin-1 byte values equal their code points; the unsigned cast keeps 0xE9 from
    // sign-extending to U+FFE9.
    for (char c : bytes)
      text.push_back(static_cast<unsigned char>(c));
  }
  return CdnString(text).ToUtf8();
}
