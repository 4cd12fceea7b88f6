#include "documents/xml/CxmlParser.h"

#include "documents/xml/CxrsParser.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace zp {
inline namespace documents {

namespace {

// Xerces-C is initialised once per process, at the first parse, and
// terminated at exit.
bool InitialiseXerces(std::u16string& failure) {
  static std::once_flag once;
  static std::u16string error;
  std::call_once(once, [] {
    try {
      xercesc::XMLPlatformUtils::Initialize();
      std::atexit([] { xercesc::XMLPlatformUtils::Terminate(); });
    } catch (const xercesc::XMLException& e) {
      error = e.getMessage() ? std::u16string(e.getMessage()) : u"XML parser initialisation failed";
    }
  });
  failure = error;
  return error.empty();
}

// The SAX parser with DOCTYPE declarations made a fatal error: the system
// never writes them, and without them no external entity can be loaded and no
// entity declared for expansion.
class GuardedSaxParser final : public xercesc::SAXParser {
public:
  GuardedSaxParser() {
    // The scanner is this parser's own; only its getter is const.
    const_cast<xercesc::XMLScanner&>(getScanner()).setDisallowDTD(true);
  }
};

bool ContainsDoctype(const unsigned char* data, std::size_t size) {
  static const char kWord[] = "<!DOCTYPE";
  const std::size_t n = sizeof kWord - 1;
  for (std::size_t step : {std::size_t(1), std::size_t(2)}) {
    for (std::size_t offset = 0; offset < step; ++offset) {
      for (std::size_t i = offset; i + n * step <= size; i += step) {
        std::size_t k = 0;
        while (k < n && data[i + k * step] == static_cast<unsigned char>(kWord[k]))
          ++k;
        if (k == n) return true;
      }
    }
  }
  return false;
}

// Line (from 1) of the first byte sequence that is not UTF-8; 0 when none.
// bytes receives that sequence as far as it reads, as "0xE9 0x74".
unsigned FirstInvalidUtf8Line(const unsigned char* data, std::size_t size, std::string& bytes) {
  const auto name = [&](std::size_t from, std::size_t count) {
    static const char kHex[] = "0123456789ABCDEF";
    for (std::size_t k = from; k < from + count && k < size; ++k) {
      if (!bytes.empty()) bytes += ' ';
      bytes += {'0', 'x', kHex[data[k] >> 4], kHex[data[k] & 15]};
    }
  };
  unsigned line = 1;
  for (std::size_t i = 0; i < size;) {
    const unsigned char c = data[i];
    if (c == '\n') ++line;
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0) {
      name(i, 1);
      return line;
    }
    for (std::size_t k = 1; k < len; ++k)
      if (i + k >= size || (data[i + k] & 0xC0) != 0x80) {
        name(i, k + 1);
        return line;
      }
    i += len;
  }
  return 0;
}

}  // namespace

CxmlParser::~CxmlParser() = default;

bool CxmlParser::ParseFile(const CdnString& path, CxmlDocument* document) {
  m_diagnostics.clear();
  std::unique_ptr<char[]> bytes;
  std::size_t length = 0;
  try {
    const std::filesystem::path p(path.Text());
    // A folder opens as a stream on this platform but has no size.
    std::error_code kind;
    if (std::filesystem::is_directory(p, kind)) {
      Fail(CdnString(u"the path names a folder, not a file"));
      return false;
    }
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      Fail(CdnString(u"cannot open the file"));
      return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) {
      Fail(CdnString(u"cannot read the file"));
      return false;
    }
    if (static_cast<std::uint64_t>(size) > kMaxFileSize) {
      Fail(CdnString(u"the file is larger than the size limit"));
      return false;
    }
    in.seekg(0, std::ios::beg);
    length = static_cast<std::size_t>(size);
    bytes.reset(new char[length + 1]);  // not zero-filled: every byte is read
    if (size > 0 && !in.read(bytes.get(), size)) {
      Fail(CdnString(u"cannot read the file"));
      return false;
    }
  } catch (const std::exception&) {
    Fail(CdnString(u"cannot read the file"));
    return false;
  }
  return ParseMemory(bytes.get(), length, document);
}

bool CxmlParser::ParseMemory(const void* data, std::size_t size, CxmlDocument* document) {
  m_diagnostics.clear();
  m_document = document;
  std::u16string failure;
  if (!InitialiseXerces(failure)) {
    Fail(CdnString(failure));
    return false;
  }
  if (size == 0) {
    Fail(CdnString(u"the document is empty"));
    return false;
  }
  CxrsParser handler(*this);
  m_handler = &handler;
  {
    xercesc::SecurityManager security;
    security.setEntityExpansionLimit(1000);
    GuardedSaxParser parser;
    parser.setValidationScheme(xercesc::SAXParser::Val_Never);
    parser.setDoNamespaces(false);
    parser.setDoSchema(false);
    parser.setLoadExternalDTD(false);
    parser.setDisableDefaultEntityResolution(true);
    parser.setSecurityManager(&security);
    parser.setDocumentHandler(&handler);
    parser.setErrorHandler(&handler);
    xercesc::MemBufInputSource source(static_cast<const XMLByte*>(data), size, "document");
    source.setCopyBufToStream(false);  // the caller's buffer outlives the parse
    try {
      parser.parse(source);
    } catch (const CxrsAbort&) {
      // already counted and reported
    } catch (const xercesc::XMLException& e) {
      handler.OnParseException(e);
    }
  }
  m_handler = nullptr;
  FinishDocument();
  ExplainFirstError(static_cast<const unsigned char*>(data), size);
  return handler.GetErrorCount() == 0;
}

// Some messages of the XML parser are vague or carry the line where it was
// decoding ahead; make the first error name what is wrong and where.
void CxmlParser::ExplainFirstError(const unsigned char* data, std::size_t size) {
  for (CxmlDiagnostic& d : m_diagnostics) {
    if (d.kind == CxmlDiagnostic::Kind::Warning) continue;
    const std::string text = d.message.ToUtf8();
    if (text.find("invalid document structure") != std::string::npos && ContainsDoctype(data, size)) {
      d.message = CdnString(u"DOCTYPE declarations are not accepted");
    } else if (text.rfind("invalid byte", 0) == 0) {
      // The parser's own text quotes the byte as a character, which shows as
      // a replacement mark or a raw byte: name it by its value instead.
      std::string bytes;
      if (const unsigned line = FirstInvalidUtf8Line(data, size, bytes)) {
        d.line = line;
        d.message = CdnString::FromUtf8(
            "the text is not in the encoding its declaration names (UTF-8 unless declared otherwise): " +
            std::string(bytes.find(' ') == std::string::npos ? "the byte " : "the bytes ") + bytes +
            (bytes.find(' ') == std::string::npos ? " is" : " are") + " not UTF-8 text");
      }
    }
    return;
  }
}

CdnString CxmlParser::GetErrorText() const {
  for (const CxmlDiagnostic& d : m_diagnostics) {
    if (d.kind == CxmlDiagnostic::Kind::Warning) continue;
    if (d.line == 0) return d.message;
    CdnString text;
    text.Format(u"line %d: %s", static_cast<int>(d.line), d.message);
    return text;
  }
  return CdnString();
}

CxmlElement* CxmlParser::AttachElement(CxmlElement* element, CxmlElement* parent) {
  if (parent) {
    parent->AddChild(element);
    return element;
  }
  if (!m_document || !m_document->SetRoot(element)) return nullptr;
  return element;
}

CxmlElement* CxmlParser::AttachStartTag(const CxmlStartTag& tag, CxmlElement* parent) {
  auto* element = new CxmlElement(tag.GetTag());
  const std::size_t n = tag.GetAttributeCount();
  for (std::size_t i = 0; i < n; ++i) {
    const CxmlAttributeView a = tag.GetAttribute(i);
    element->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  CxmlElement* result = AttachElement(element, parent);
  if (result != element) delete element;
  return result;
}

void CxmlParser::OnWarning(unsigned, const CdnString&) {}
void CxmlParser::OnError(unsigned, const CdnString&) {}
void CxmlParser::OnFatalError(unsigned, const CdnString&) {}
void CxmlParser::OnException(const CdnString&) {}

void CxmlParser::FinishDocument() {}

void CxmlParser::ReportWarning(const CdnString& message) { ReportWarningAt(GetCurrentLine(), message); }

void CxmlParser::ReportWarningAt(unsigned line, const CdnString& message) {
  AddDiagnostic(CxmlDiagnostic::Kind::Warning, line, message);
  OnWarning(line, message);
}

unsigned CxmlParser::GetCurrentLine() const { return m_handler ? m_handler->GetLine() : 0; }

void CxmlParser::Fail(const CdnString& message) {
  AddDiagnostic(CxmlDiagnostic::Kind::FatalError, 0, message);
  OnException(message);
}

void CxmlParser::AddDiagnostic(CxmlDiagnostic::Kind kind, unsigned line, const CdnString& message, unsigned column) {
  if (m_diagnostics.size() < kMaxDiagnostics) m_diagnostics.push_back({kind, line, message, column});
}

}  // namespace documents
}  // namespace zp
