/*
 * Collects output in m_buffer and passes it on in blocks. Numbers become ASCII text and go through
 * the virtual WriteAscii, so one conversion serves both character widths; the string writers first
 * call Reserve, which flushes when the new bytes would overfill the buffer.
 */
#include "documents/xml/CdualStream.h"

#include <charconv>

namespace zp {
inline namespace documents {

// Flush is not virtual and uses only base members, so it still works after the derived part is
// gone; the caller's stream must outlive this object.
CdualStream::~CdualStream() { Flush(); }

void CdualStream::Flush() {
  if (m_buffer.empty()) return;
  m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
  m_buffer.clear();
}

CdualStream& CdualStream::WriteDouble(double value) {
  char buf[64];
  // Precision 6 turns 0.1234567 into 0.123457 and 1000000 into 1e+06.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  return WriteAscii(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

CdualStream& CdualStream::WriteInt(int value) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return WriteAscii(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

CdualStream& CdualStream::WriteUnsigned(unsigned value) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return WriteAscii(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

CdualStream& CdualStreamT<char16_t>::WriteString(std::u16string_view text) {
  Reserve(text.size() * 2);
  // Taken after Reserve, since a flush there empties the buffer and moves the write position to 0.
  const std::size_t at = m_buffer.size();
  m_buffer.resize(at + text.size() * 2);
  char* p = m_buffer.data() + at;
  for (char16_t c : text) {
    *p++ = static_cast<char>(c & 0xFF);
    *p++ = static_cast<char>(c >> 8);
  }
  return *this;
}

CdualStream& CdualStreamT<char16_t>::WriteAscii(std::string_view text) {
  Reserve(text.size() * 2);
  const std::size_t at = m_buffer.size();
  m_buffer.resize(at + text.size() * 2);
  char* p = m_buffer.data() + at;
  for (char c : text) {
    *p++ = c;
    *p++ = 0;
  }
  return *this;
}

CdualStream& CdualStreamT<char>::WriteString(std::u16string_view text) {
  Reserve(text.size());
  // Keeps the low byte, so U+0141 would come out as 0x41; callers must encode such characters
  // beforehand.
  for (char16_t c : text)
    m_buffer.push_back(static_cast<char>(c & 0xFF));
  return *this;
}

CdualStream& CdualStreamT<char>::WriteAscii(std::string_view text) {
  Reserve(text.size());
  m_buffer.append(text);
  return *this;
}

}  // namespace documents
}  // namespace zp
