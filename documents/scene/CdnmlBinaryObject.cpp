// Content of the binary object (VBLOB): base64 (RFC 4648) in a CDATA section,
// lines of 60 characters.
#include "documents/scene/generated/CdnmlValues.h"

#include "documents/xml/CxmlFormatter.h"
#include "framework/CdnBase64.h"

#include <string>

namespace zp {
inline namespace documents {

namespace {

char16_t Digit(unsigned value) { return static_cast<char16_t>(CdnBase64Digit(value)); }

}  // namespace

// Bytes alone do not keep the element: with m_size still 0 it is left out even when m_data is
// filled.
bool CdnmlBinaryObject::IsOmitted() const { return m_data.empty() || m_size == 0; }

bool CdnmlBinaryObject::HasText() const { return !m_data.empty(); }

// Each three bytes become four digits. A lone last byte 0x4D gives the values 19 and 16, written
// as "TQ==": absent bytes count as 0 in the shifts, and '=' stands for digits that would carry no
// data.
void CdnmlBinaryObject::WriteText(CxmlFormatter& formatter) const {
  std::u16string lineStart(u"\n");
  lineStart.append(static_cast<std::size_t>(formatter.GetDepth()), u'\t');
  std::u16string text = lineStart + u"<![CDATA[";
  const std::size_t n = m_data.size();
  text.reserve(text.size() + n * 4 / 3 + (n / 45 + 2) * lineStart.size() + 16);
  for (std::size_t i = 0; i < n; i += 3) {
    // 45 bytes make 15 groups, hence 60 digits; i moves by 3, so a line never breaks inside a
    // group.
    if (i % 45 == 0) text += lineStart;
    const unsigned b0 = m_data[i];
    const unsigned b1 = i + 1 < n ? m_data[i + 1] : 0;
    const unsigned b2 = i + 2 < n ? m_data[i + 2] : 0;
    text.push_back(Digit(b0 >> 2));
    text.push_back(Digit(((b0 & 3) << 4) | (b1 >> 4)));
    text.push_back(i + 1 < n ? Digit(((b1 & 15) << 2) | (b2 >> 6)) : u'=');
    text.push_back(i + 2 < n ? Digit(b2 & 63) : u'=');
  }
  text += lineStart + u"]]>" + lineStart;
  formatter.WriteString(text);
}

// State and leftover bits are members, so a group split between two calls still decodes. For
// "TQ==", T leaves 76 in the accumulator and Q (16) completes the byte 76 | 1 = 77.
void CdnmlBinaryObject::AddText(std::u16string_view text) {
  m_data.reserve(m_data.size() + text.size() * 3 / 4);
  for (char16_t c : text) {
    const int digit = CdnBase64Value(c);
    if (digit < 0) continue;  // blanks, line ends, padding, anything else
    const auto v = static_cast<std::uint8_t>(digit);
    switch (m_decoderState) {
      case 0:
        m_accumulator = static_cast<std::uint8_t>(v << 2);
        m_decoderState = 1;
        break;
      case 1:
        m_data.push_back(static_cast<std::uint8_t>(m_accumulator | (v >> 4)));
        // The narrowing drops the bits of v just used and leaves the others at the top.
        m_accumulator = static_cast<std::uint8_t>(v << 4);
        m_decoderState = 2;
        break;
      case 2:
        m_data.push_back(static_cast<std::uint8_t>(m_accumulator | (v >> 2)));
        m_accumulator = static_cast<std::uint8_t>(v << 6);
        m_decoderState = 3;
        break;
      default:
        m_data.push_back(static_cast<std::uint8_t>(m_accumulator | v));
        m_decoderState = 0;
        break;
    }
  }
}

}  // namespace documents
}  // namespace zp
