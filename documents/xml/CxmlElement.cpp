#include "documents/xml/CxmlElement.h"

#include "documents/xml/CxmlFormatter.h"

CxmlElement::CxmlElement(CdnString tag) : m_tag(std::move(tag)) {}

CxmlElement::~CxmlElement() {
  // Deep trees (a generic element nested thousands of levels) are taken
  // apart iteratively so that freeing never exhausts the stack.
  std::vector<std::unique_ptr<CxmlElement>> pending = std::move(m_children);
  while (!pending.empty()) {
    std::unique_ptr<CxmlElement> e = std::move(pending.back());
    pending.pop_back();
    for (auto& c : e->m_children) pending.push_back(std::move(c));
    e->m_children.clear();
  }
}

void CxmlElement::WriteAttributes(CxmlFormatter&) const {}

const CdnString& CxmlElement::GetText() const {
  static const CdnString kEmpty;
  return m_text ? *m_text : kEmpty;
}

void CxmlElement::WriteText(CxmlFormatter& formatter) const {
  formatter.WriteEscapedText(GetText().Text());
}

void CxmlElement::AddText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  int column = 0;
  bool previousWhite = true;
  for (char16_t c : text) {
    if (c == u' ' || c == u'\t' || c == u'\n') {
      if (previousWhite) continue;
      if (column < 80) {
        out.push_back(u' ');
        ++column;
      } else {
        out.push_back(u'\n');
        column = 0;
      }
      previousWhite = true;
    } else {
      out.push_back(c);
      ++column;
      previousWhite = false;
    }
  }
  if (out.empty()) return;
  if (!m_text) m_text = std::make_unique<CdnString>();
  *m_text += CdnString(std::move(out));
}

void CxmlElement::AddAttribute(CdnString name, CdnString value) {
  m_attributes.emplace_back(std::move(name), std::move(value));
}

void CxmlElement::AddChild(CxmlElement* child) {
  if (child) m_children.emplace_back(child);
}

bool CxmlElement::AllChildrenOmitted() const {
  for (const auto& c : m_children)
    if (!c->IsOmitted()) return false;
  return true;
}
