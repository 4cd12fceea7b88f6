/*
 * Stores an element's tag, and keeps attributes, children and text in a Content block that
 * MutableContent creates on the first addition; the readers treat a missing block as empty.
 * Children are owned, and the destructor takes the subtree apart with a work list.
 */
#include "documents/xml/CxmlElement.h"

#include "documents/xml/CxmlFormatter.h"

#include <algorithm>

namespace zp {
inline namespace documents {

CxmlElement::CxmlElement(std::u16string_view tag, bool staticTag) {
  if (staticTag) {
    // Only the view is kept, so the characters must outlive the element.
    m_tag = tag;
    return;
  }
  m_ownedTag.reset(new char16_t[tag.size() + 1]);
  std::copy(tag.begin(), tag.end(), m_ownedTag.get());
  m_ownedTag[tag.size()] = u'\0';
  m_tag = std::u16string_view(m_ownedTag.get(), tag.size());
}

CxmlElement::~CxmlElement() {
  if (!m_content || m_content->children.empty()) return;
  // Deep trees (a generic element nested thousands of levels) are taken
  // apart iteratively so that freeing never exhausts the stack.
  std::vector<std::unique_ptr<CxmlElement>> pending = std::move(m_content->children);
  // Each popped element hands its children to pending before it is destroyed, so its own
  // destructor finds an empty list and returns at once.
  while (!pending.empty()) {
    std::unique_ptr<CxmlElement> e = std::move(pending.back());
    pending.pop_back();
    if (!e->m_content) continue;
    for (auto& c : e->m_content->children)
      pending.push_back(std::move(c));
    e->m_content->children.clear();
  }
}

CxmlElement::Content& CxmlElement::MutableContent() {
  if (!m_content) m_content = std::make_unique<Content>();
  return *m_content;
}

void CxmlElement::WriteAttributes(CxmlFormatter&) const {}

const CdnString& CxmlElement::GetText() const {
  // Gives the returned reference something lasting to refer to when there is no content.
  static const CdnString kEmpty;
  return m_content ? m_content->text : kEmpty;
}

void CxmlElement::WriteText(CxmlFormatter& formatter) const { formatter.WriteEscapedText(GetText().Text()); }

void CxmlElement::AddText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  int column = 0;
  // Starting as true drops leading white space; trailing white space still leaves one separator,
  // so "  a \n b " becomes "a b ".
  bool previousWhite = true;
  for (char16_t c : text) {
    if (c == u' ' || c == u'\t' || c == u'\n') {
      if (previousWhite) continue;
      // The count restarts after each line feed and with each call; a long word is not split,
      // since the break replaces a blank.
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
  // White-only input adds nothing and so creates no Content.
  if (!out.empty()) MutableContent().text += CdnString(std::move(out));
}

void CxmlElement::AddAttribute(CdnString name, CdnString value) {
  MutableContent().attributes.emplace_back(std::move(name), std::move(value));
}

void CxmlElement::AddAttribute(const CxmlAttribute& attribute) { MutableContent().attributes.push_back(attribute); }

void CxmlElement::AddChild(CxmlElement* child) {
  if (child) MutableContent().children.emplace_back(child);
}

bool CxmlElement::AllChildrenOmitted() const {
  for (std::size_t i = 0; i < GetChildCount(); ++i)
    if (!m_content->children[i]->IsOmitted()) return false;
  return true;
}

}  // namespace documents
}  // namespace zp
