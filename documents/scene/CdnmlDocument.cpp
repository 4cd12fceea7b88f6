/*
 * Gives a scene document its project, kept both as the owned root and as a typed pointer, and
 * words the reason when there is none.
 */
#include "documents/scene/CdnmlDocument.h"

namespace zp {
inline namespace documents {

CdnmlDocument::~CdnmlDocument() = default;

CdnmlProject* CdnmlDocument::CreateProject() {
  auto* project = new CdnmlProject;
  // A document holds one project: another one stays the caller's.
  if (GetRoot()) return project;
  SetRoot(project);
  m_project = project;
  return project;
}

// Takes a bare tag because the parser calls it while the document still has no root to ask.
CdnString CdnmlDocument::DescribeRoot(std::u16string_view rootTag) {
  CdnString text;
  text.Format(
      u"the root element is \"%s\", not \"%s\": the document is no scene document and has no "
      u"project",
      std::u16string(rootTag), std::u16string(CdnmlProject::kTag));
  return text;
}

CdnString CdnmlDocument::GetProjectProblem() const {
  if (m_project) return CdnString();
  if (!GetRoot()) return CdnString(u"the document has no root element");
  return DescribeRoot(GetRoot()->GetTag());
}

}  // namespace documents
}  // namespace zp
