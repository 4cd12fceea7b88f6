/*
 * Turns start tags into typed scene elements and falls back to the base parser for tags the format
 * does not know. Both attach methods try ReadKnownTag first, with m_tag set so that the value
 * readers can name the element in their warnings. The readers return a usable value even for bad
 * text and report it. Face lists under a mesh are the exception to reading at once: they are
 * queued and resolved in FinishDocument, when the face count is known.
 */
#include "documents/scene/CdnmlParser.h"

#include "documents/scene/generated/CdnmlElements.h"

#include <algorithm>
#include <climits>

namespace zp {
inline namespace documents {

CdnmlParser::~CdnmlParser() = default;

CxmlElement* CdnmlParser::AttachStartTag(const CxmlStartTag& tag, CxmlElement* parent) {
  if (!parent) {
    m_rangeBudget = kRangeBudget;  // a document's first element
    // Entries left by a read that did not reach FinishDocument would point into another document's
    // elements.
    m_pendingFaceLists.clear();
    WarnForeignRoot(tag.GetTag());
  }
  bool known = false;
  m_tag = &tag;
  CxmlElement* e = ReadKnownTag(tag, parent, known);
  // The tag belongs to the caller, so the pointer must not outlive this call; warnings given
  // without it show an empty tag name.
  m_tag = nullptr;
  if (known) return e;
  // Without the flag, an unknown root would be warned about twice, here and in AttachElement.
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
  // Only the element about to become the root matters, so this has to run before anything is
  // attached.
  if (!d || d->GetRoot() || tag == CdnmlProject::kTag) return;
  ReportWarning(CdnmlDocument::DescribeRoot(tag));
}

CdnmlDocument* CdnmlParser::GetSceneDocument() const { return dynamic_cast<CdnmlDocument*>(GetDocument()); }

CdnmlProject* CdnmlParser::CreateRootProject() {
  // CreateProject also records the project pointer; CreateRoot would set the root alone and leave
  // GetProject null.
  if (CdnmlDocument* d = GetSceneDocument()) return d->CreateProject();
  return CreateRoot<CdnmlProject>();
}

void CdnmlParser::WarnValue(std::u16string_view value, std::u16string_view name, const char16_t* what) {
  CdnString message;
  // At most 64 characters of the value are quoted, so a huge attribute cannot swell the message.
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

int CdnmlParser::ReadWord(const CdnmlWordTable& table, std::u16string_view value, std::u16string_view name,
                          int fallback) {
  // Searched here rather than with CdnmlCodeOf, whose result cannot tell a miss from a word whose
  // code equals the fallback.
  for (std::size_t i = 0; i < table.count; ++i)
    if (table.words[i] == value) return static_cast<int>(i + 1);
  // A fallback outside the table, such as 0, has no word and is reported as a number.
  const std::u16string_view word = CdnmlWordOf(table, fallback);
  CdnString reading;
  if (word.empty())
    reading.Format(u"%d", fallback);
  else
    reading.Format(u"\"%s\"", std::u16string(word));
  CdnString message;
  message.Format(u"attribute \"%s\" of \"%s\": \"%s\" is none of its words; read as %s", std::u16string(name),
                 m_tag ? std::u16string(m_tag->GetTag()) : std::u16string(), std::u16string(value.substr(0, 64)),
                 reading);
  ReportWarning(message);
  return fallback;
}

void CdnmlParser::WarnRangeCut(unsigned line, std::u16string_view name, std::u16string_view tag) {
  CdnString message;
  message.Format(u"attribute \"%s\" of \"%s\": a range holds more values than allowed; cut", std::u16string(name),
                 std::u16string(tag));
  ReportWarningAt(line, message);
}

void CdnmlParser::ReadList(std::u16string_view value, std::u16string_view name, std::vector<int>& out) {
  if (!ParseIntRangeList(value, out, &m_rangeBudget))
    WarnRangeCut(GetCurrentLine(), name, m_tag ? m_tag->GetTag() : std::u16string_view());
}

void CdnmlParser::ReadMeshFaceList(std::u16string_view value, std::u16string_view name, std::vector<int>& out,
                                   CxmlElement* parent) {
  if (!parent || parent->GetTypeCode() != kCdnmlTypeMesh) {
    ReadList(value, name, out);
    return;
  }
  // Text and names are copied because the views may be gone by the end of the document, and the
  // line is saved because the reader will have moved on. The element holding out must stay alive
  // and in place until then.
  m_pendingFaceLists.push_back({&out, parent, std::u16string(value), std::u16string(name),
                                m_tag ? std::u16string(m_tag->GetTag()) : std::u16string(), GetCurrentLine()});
}

void CdnmlParser::FinishDocument() {
  std::vector<PendingFaceList> pending;
  // Taking the queue first leaves the member empty for the next document.
  pending.swap(m_pendingFaceLists);
  for (const PendingFaceList& list : pending) {
    // The cast holds because ReadMeshFaceList queues only parents with the mesh type code.
    const std::size_t faces = static_cast<const CdnmlMesh*>(list.mesh)->GetFaceCount();
    const int last = static_cast<int>(std::min<std::size_t>(faces, INT_MAX));
    bool pastLast = false;
    // With 12 faces, "1-2000000000" stops at 12 and sets pastLast; the document's budget still
    // applies, so one list can earn both warnings.
    if (!ParseIntRangeList(list.text, *list.out, &m_rangeBudget, last, &pastLast))
      WarnRangeCut(list.line, list.name, list.tag);
    if (pastLast) {
      CdnString message;
      message.Format(u"attribute \"%s\" of \"%s\": a range goes past the mesh's %d faces; cut at face %d", list.name,
                     list.tag, last, last);
      ReportWarningAt(list.line, message);
    }
  }
}

}  // namespace documents
}  // namespace zp
