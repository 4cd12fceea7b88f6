#include "documents/scene/CdnmlParser.h"

namespace zp {
inline namespace documents {

CdnmlParser::~CdnmlParser() = default;

CxmlElement* CdnmlParser::AttachStartTag(const CxmlStartTag& tag, CxmlElement* parent) {
  if (!parent) {
    m_rangeBudget = kRangeBudget;  // a document's first element
    WarnForeignRoot(tag.GetTag());
  }
  bool known = false;
  m_tag = &tag;
  CxmlElement* e = ReadKnownTag(tag, parent, known);
  m_tag = nullptr;
  if (known) return e;
  m_inStartTag = true;  // the base comes back through AttachElement
  e = CxmlParser::AttachStartTag(tag, parent);
  m_inStartTag = false;
  return e;
}

CxmlElement* CdnmlParser::AttachElement(CxmlElement* element, CxmlElement* parent) {
  if (!parent && !m_inStartTag) WarnForeignRoot(element->GetTag());
  CxmlElementStartTag tag(*element);
  bool known = false;
  m_tag = &tag;
  CxmlElement* e = ReadKnownTag(tag, parent, known);
  m_tag = nullptr;
  return known ? e : CxmlParser::AttachElement(element, parent);
}

// A file may have any element as its root; it is read, but the caller learns
// that the document has no project.
void CdnmlParser::WarnForeignRoot(std::u16string_view tag) {
  const CxmlDocument* d = GetDocument();
  if (!d || d->GetRoot() || tag == CdnmlProject::kTag) return;
  ReportWarning(CdnmlDocument::DescribeRoot(tag));
}

CdnmlDocument* CdnmlParser::GetSceneDocument() const { return dynamic_cast<CdnmlDocument*>(GetDocument()); }

CdnmlProject* CdnmlParser::CreateRootProject() {
  if (CdnmlDocument* d = GetSceneDocument()) return d->CreateProject();
  return CreateRoot<CdnmlProject>();
}

void CdnmlParser::WarnValue(std::u16string_view value, std::u16string_view name, const char16_t* what) {
  CdnString message;
  message.Format(u"attribute \"%s\" of \"%s\": \"%s\" is not %s; read as its readable part", std::u16string(name),
                 m_tag ? std::u16string(m_tag->GetTag()) : std::u16string(), std::u16string(value.substr(0, 64)), what);
  ReportWarning(message);
}

int CdnmlParser::ReadInt(std::u16string_view value, std::u16string_view name) {
  bool clean = true;
  const int v = ToInt(value, &clean);
  if (!clean) WarnValue(value, name, u"an integer");
  return v;
}

std::uint32_t CdnmlParser::ReadUnsigned(std::u16string_view value, std::u16string_view name) {
  bool clean = true;
  const std::uint32_t v = ToUnsigned32(value, &clean);
  if (!clean) WarnValue(value, name, u"an integer");
  return v;
}

double CdnmlParser::ReadReal(std::u16string_view value, std::u16string_view name) {
  bool clean = true;
  const double v = ToDouble(value, &clean);
  if (!clean) WarnValue(value, name, u"a number");
  return v;
}

bool CdnmlParser::ReadBool(std::u16string_view value, std::u16string_view name) {
  bool clean = true;
  const bool v = ToBool(value, &clean);
  if (!clean) WarnValue(value, name, u"0 or 1");
  return v;
}

void CdnmlParser::ReadList(std::u16string_view value, std::u16string_view name, std::vector<int>& out) {
  if (!ParseIntRangeList(value, out, &m_rangeBudget)) {
    CdnString message;
    message.Format(u"attribute \"%s\" of \"%s\": a range holds more values than allowed; cut", std::u16string(name),
                   m_tag ? std::u16string(m_tag->GetTag()) : std::u16string());
    ReportWarning(message);
  }
}

}  // namespace documents
}  // namespace zp
