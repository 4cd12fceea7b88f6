// CxmlParser: reads an XML file or buffer into the element tree of a
// CxmlDocument through the SAX parser of Xerces-C.
//
// For each start tag the parser asks the virtual AttachElement (or its faster
// form AttachStartTag, which sees the tag without a generic element being
// built first) what to make of it. The base keeps every element as a generic
// CxmlElement; typed readers override these to build typed elements.
//
// The input is outside data: DOCTYPE declarations are refused (the system
// never writes them, and refusing them rules out external entities and
// entity expansion), elements nested deeper than kMaxDepth levels and files
// larger than kMaxFileSize are refused. Every problem is kept as a diagnostic
// with its line; ParseFile returns false when an error or a fatal error was
// counted. Warnings (such as a number that did not read) never fail a parse.
#pragma once

#include "documents/xml/CxmlDocument.h"
#include "documents/xml/CxmlTranscoder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zp {
inline namespace documents {

struct CxmlAttributeView {
  std::u16string_view name;
  std::u16string_view value;
};

// The start tag being read: its name and attributes in document order. Views
// stay valid during the AttachStartTag call only.
class CxmlStartTag {
public:
  virtual ~CxmlStartTag() = default;
  virtual std::u16string_view GetTag() const = 0;
  virtual std::size_t GetAttributeCount() const = 0;
  virtual CxmlAttributeView GetAttribute(std::size_t index) const = 0;
};

// A generic element seen as a start tag.
class CxmlElementStartTag final : public CxmlStartTag {
public:
  explicit CxmlElementStartTag(const CxmlElement& e) : m_element(e) {}
  std::u16string_view GetTag() const override { return m_element.GetTag(); }
  std::size_t GetAttributeCount() const override { return m_element.GetAttributeCount(); }
  CxmlAttributeView GetAttribute(std::size_t i) const override {
    const CxmlAttribute* a = m_element.GetAttribute(i);
    return {a->GetName().Text(), a->GetValue().Text()};
  }

private:
  const CxmlElement& m_element;
};

struct CxmlDiagnostic {
  enum class Kind { Warning, Error, FatalError };
  Kind kind;
  unsigned line;  // 0 when the problem has no place in the text
  CdnString message;
  // Character on the line (from 1) where the XML parser stood; 0 when not known.
  unsigned column = 0;
};

class CxmlParser : public CxmlTranscoder {
public:
  static constexpr int kMaxDepth = 1000;
  static constexpr std::uint64_t kMaxFileSize = std::uint64_t(1) << 31;
  static constexpr std::size_t kMaxDiagnostics = 100;

  CxmlParser() = default;
  ~CxmlParser() override;

  // Parses the file into the document (not owned). A document that already
  // has a root keeps it and takes no top-level element. Returns true when no
  // error was counted; elements built before a failure stay in the document.
  bool ParseFile(const CdnString& path, CxmlDocument* document);
  // The same for XML held in memory (any encoding the declaration or a
  // byte-order mark names; UTF-16 without BOM is recognised by its "<?").
  bool ParseMemory(const void* data, std::size_t size, CxmlDocument* document);

  // Problems of the last parse, in order (at most kMaxDiagnostics).
  const std::vector<CxmlDiagnostic>& GetDiagnostics() const { return m_diagnostics; }
  // The first error or fatal error as "line N: message"; empty when none.
  CdnString GetErrorText() const;

  // Decides what becomes of a parsed generic element (parent null at top
  // level): returns the element to place on the element stack (it receives
  // the content and becomes the parent of nested elements), or null to refuse
  // it with its subtree. When another element is returned the caller deletes
  // the given one. Base: appended to the parent, or made the document's root
  // when there is no root yet.
  virtual CxmlElement* AttachElement(CxmlElement* element, CxmlElement* parent);
  // Same decision from the start tag itself. Base: builds the generic element
  // and calls AttachElement.
  virtual CxmlElement* AttachStartTag(const CxmlStartTag& tag, CxmlElement* parent);

  // Message hooks, called besides the diagnostics being kept.
  virtual void OnWarning(unsigned line, const CdnString& message);
  virtual void OnError(unsigned line, const CdnString& message);
  virtual void OnFatalError(unsigned line, const CdnString& message);
  virtual void OnException(const CdnString& message);

protected:
  // Called once the input has been read, also after a failure, while the
  // document is still set: a reader completes here what needed the whole
  // document. Base: nothing.
  virtual void FinishDocument();

  CxmlDocument* GetDocument() const { return m_document; }
  // Keeps a warning at the line the parser is at.
  void ReportWarning(const CdnString& message);
  // Keeps a warning at the given line (0: no place in the text).
  void ReportWarningAt(unsigned line, const CdnString& message);
  unsigned GetCurrentLine() const;

private:
  friend class CxrsParser;
  // A failure that has no place in the text (no file, empty input).
  void Fail(const CdnString& message);
  void ExplainFirstError(const unsigned char* data, std::size_t size);
  void AddDiagnostic(CxmlDiagnostic::Kind kind, unsigned line, const CdnString& message, unsigned column = 0);

  CxmlDocument* m_document = nullptr;
  const class CxrsParser* m_handler = nullptr;
  std::vector<CxmlDiagnostic> m_diagnostics;
};

}  // namespace documents
}  // namespace zp
