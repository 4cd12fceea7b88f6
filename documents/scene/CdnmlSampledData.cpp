// Content of the sampled elements: the samples of a function (FUNC) and the
// values of a lookup table (LUT), carried as the element's text.
#include "documents/scene/generated/CdnmlCameraInfos.h"

#include "documents/xml/CxmlFormatter.h"
#include "documents/xml/CxmlTranscoder.h"

#include <charconv>
#include <string>

namespace zp {
inline namespace documents {

namespace {

std::u16string LinePrefix(const CxmlFormatter& formatter) {
  std::u16string prefix(u"\n");
  prefix.append(static_cast<std::size_t>(formatter.GetDepth()), u'\t');
  return prefix;
}

void AppendAscii(std::u16string& out, const char* first, const char* last) {
  for (; first < last; ++first)
    out.push_back(static_cast<char16_t>(*first));
}

// A value right-aligned in a field of `width` blanks.
void AppendPadded(std::u16string& out, const char* first, const char* last, std::size_t width) {
  const auto len = static_cast<std::size_t>(last - first);
  if (len < width) out.append(width - len, u' ');
  AppendAscii(out, first, last);
}

}  // namespace

bool CdnmlFunc::IsOmitted() const {
  return m_dimension == 1 && m_samples.empty() && !HasGenericAttributes() && GetChildCount() == 0;
}

bool CdnmlFunc::HasText() const { return !m_samples.empty(); }

void CdnmlFunc::WriteText(CxmlFormatter& formatter) const {
  const std::u16string prefix = LinePrefix(formatter);
  std::u16string text;
  char buf[400];
  for (std::size_t i = 0; i < m_samples.size(); ++i) {
    if (i % 10 == 0) text += prefix;
    bool first = true;
    for (double v : m_samples[i]) {
      // Fixed notation with six decimals; the field width of 3 applies to the
      // first value of each sample only.
      auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
      if (r.ec != std::errc()) {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
      }
      AppendPadded(text, buf, r.ptr, first ? 3 : 0);
      text.push_back(u' ');
      first = false;
    }
  }
  text += prefix;
  formatter.WriteString(text);
}

void CdnmlFunc::AddText(std::u16string_view text) {
  if (m_dimension <= 0) return;
  std::vector<double> reals;
  CxmlTranscoder::ParseRealList(text, reals);
  const auto dim = static_cast<std::size_t>(m_dimension);
  for (double v : reals) {
    m_partial.push_back(v);
    if (m_partial.size() == dim) {
      m_samples.push_back(std::move(m_partial));
      m_partial.clear();
    }
  }
  // An incomplete last group is not a sample: every writer writes whole
  // samples, and readers expect whole samples only.
}

bool CdnmlLookupTable::IsOmitted() const {
  return m_channel == 1 && m_values.empty() && !HasGenericAttributes() && GetChildCount() == 0;
}

bool CdnmlLookupTable::HasText() const { return !m_values.empty(); }

void CdnmlLookupTable::WriteText(CxmlFormatter& formatter) const {
  const std::u16string prefix = LinePrefix(formatter);
  std::u16string text;
  text.reserve(m_values.size() * 4 + (m_values.size() / 16 + 2) * prefix.size());
  char buf[8];
  for (std::size_t i = 0; i < m_values.size(); ++i) {
    if (i % 16 == 0) text += prefix;
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(m_values[i]));
    AppendPadded(text, buf, r.ptr, 3);
    text.push_back(u' ');
  }
  text += prefix;
  formatter.WriteString(text);
}

void CdnmlLookupTable::AddText(std::u16string_view text) { CxmlTranscoder::ParseIntList(text, m_values); }

}  // namespace documents
}  // namespace zp
