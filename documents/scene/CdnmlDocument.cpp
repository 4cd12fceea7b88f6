#include "documents/scene/CdnmlDocument.h"

CdnmlDocument::~CdnmlDocument() = default;

CdnmlProject* CdnmlDocument::CreateProject() {
  if (GetRoot()) return nullptr;
  auto* project = new CdnmlProject;
  SetRoot(project);
  m_project = project;
  return project;
}
