// CxmlElement: the base of every element of the system's XML documents (scene
// documents, translator descriptions, preferences). An element has a tag, an
// ordered list of generic attribute records, an ordered list of owned children
// and a text. Typed element classes keep their values in members and write
// them in WriteAttributes; the generic records hold what a reader did not
// recognise, so that reading and writing again keeps it.
#pragma once

#include "framework/CdnString.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace zp {
inline namespace documents {

class CxmlFormatter;

// A generic attribute: a name and a value, both as read (entities resolved).
class CxmlAttribute {
public:
  CxmlAttribute(CdnString name, CdnString value) : m_name(std::move(name)), m_value(std::move(value)) {}
  const CdnString& GetName() const { return m_name; }
  const CdnString& GetValue() const { return m_value; }

private:
  CdnString m_name;
  CdnString m_value;
};

class CxmlElement {
public:
  // A tag that lives as long as the program (the typed classes' kTag) is
  // referred to; any other is copied.
  explicit CxmlElement(std::u16string_view tag, bool staticTag = false);
  // Deletes every attribute record and the whole subtree.
  virtual ~CxmlElement();
  CxmlElement(const CxmlElement&) = delete;
  CxmlElement& operator=(const CxmlElement&) = delete;

  // True when the formatter must write nothing for this element nor its subtree.
  virtual bool IsOmitted() const { return false; }
  // Writes the typed attributes in the class's fixed order; the base writes none.
  virtual void WriteAttributes(CxmlFormatter& formatter) const;
  virtual bool HasText() const { return m_content && !m_content->text.IsEmpty(); }
  // Writes the text, escaped as XML character data.
  virtual void WriteText(CxmlFormatter& formatter) const;
  // Appends the characters of one piece of content after normalising white
  // space: leading white space dropped, runs of white space made one blank,
  // a line feed instead of a blank once 80 characters were appended.
  virtual void AddText(std::u16string_view text);

  std::u16string_view GetTag() const { return m_tag; }
  const CdnString& GetText() const;

  std::size_t GetAttributeCount() const { return m_content ? m_content->attributes.size() : 0; }
  // Null when the index is not below GetAttributeCount().
  const CxmlAttribute* GetAttribute(std::size_t index) const {
    return index < GetAttributeCount() ? &m_content->attributes[index] : nullptr;
  }
  void AddAttribute(CdnString name, CdnString value);
  void AddAttribute(const CxmlAttribute& attribute);

  std::size_t GetChildCount() const { return m_content ? m_content->children.size() : 0; }
  // Null when the index is not below GetChildCount().
  CxmlElement* GetChild(std::size_t index) const {
    return index < GetChildCount() ? m_content->children[index].get() : nullptr;
  }
  // Takes ownership; a null child is ignored.
  void AddChild(CxmlElement* child);

  // Identifies the typed class of an element without RTTI; 0 for a generic
  // element. Each typed family numbers its own classes.
  virtual int GetTypeCode() const { return 0; }

protected:
  bool HasGenericAttributes() const { return GetAttributeCount() != 0; }
  // True when every child is omitted (also when there is none).
  bool AllChildrenOmitted() const;

private:
  // What most elements (the leaves of large documents: vertices, markers,
  // faces) never have, kept apart to keep them small.
  struct Content {
    std::vector<CxmlAttribute> attributes;
    std::vector<std::unique_ptr<CxmlElement>> children;
    CdnString text;
  };
  Content& MutableContent();

  std::u16string_view m_tag;
  std::unique_ptr<char16_t[]> m_ownedTag;  // storage of a tag that is not static
  std::unique_ptr<Content> m_content;      // null until something is added
};

}  // namespace documents
}  // namespace zp
