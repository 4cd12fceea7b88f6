// Deletion of a project's data from the cloud: the stored objects and file
// records of the project's family (the project, its ancestor and the
// ancestor's other descendants), keeping objects that a project outside the
// family still refers to.
#include "cloud/aws/SDBQueryExpression.h"
#include "processing/CkvProcessingPorts.h"
#include "processing/CkvProgressFeedback.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "cloud/storage/CkvCloudNames.h"
#include "database/elements/CdnDatabase.h"

namespace zp {
inline namespace processing {

namespace {
std::string AttributeOf(const std::map<std::string, std::string>& attributes, const char* name) {
  const auto found = attributes.find(name);
  return found == attributes.end() ? std::string() : found->second;
}
}  // namespace

bool CkvVexholmWebBlackBox::DeleteCloudProject(CkvProgressFeedback* progress) {
  if (m_projectId.isEmpty()) {
    if (CdnDatabase* database = GetProcessingDatabase()) m_projectId = database->GetProjectId().ToQString();
    if (m_projectId.isEmpty()) return true;
  }
  if (!m_storage) return true;
  const std::string project = m_projectId.toStdString();
  const std::string files = cloud::GetFilesDomainName();
  m_storage->PutItemAttributes(project, "deleted", "processing", true, cloud::GetProjectsDomainName());

  const aws::sdb::AttributeNames recordNames{"key", "ancestor"};
  cloud::CkvCloudConnection::SelectResults records;
  bool complete = m_storage->Select(records, aws::sdb::equalsPredicate("projectID", project), recordNames, 0, files);
  if (records.empty()) return true;

  const std::string ancestor = AttributeOf(records.begin()->second, "ancestor");
  // Without an ancestor the family selections would match every project whose
  // id or ancestor is empty: the project's own records are all there is.
  if (!ancestor.empty()) {
    records.clear();
    complete =
        m_storage->Select(records, aws::sdb::equalsPredicate("projectID", project), recordNames, 0, files) && complete;
    complete =
        m_storage->Select(records, aws::sdb::equalsPredicate("projectID", ancestor), recordNames, 0, files) && complete;
    complete =
        m_storage->Select(records, aws::sdb::equalsPredicate("ancestor", ancestor), recordNames, 0, files) && complete;
  }

  const aws::sdb::AttributeNames ownerNames{"ancestor", "projectID"};
  const bool reporting = progress && !records.empty();
  if (reporting) progress->Begin(static_cast<int>(records.size()));
  int index = 0;
  for (const auto& [itemName, attributes] : records) {
    if (progress) progress->Step(index);
    ++index;
    const std::string key = AttributeOf(attributes, "key");
    cloud::CkvCloudConnection::SelectResults owners;
    const bool ownersRead = m_storage->Select(owners, aws::sdb::equalsPredicate("key", key), ownerNames, 0, files);
    bool shared = false;
    for (const auto& [ownerName, owner] : owners) {
      const std::string ownerProject = AttributeOf(owner, "projectID");
      const bool family =
          ownerProject == project ||
          (!ancestor.empty() && (AttributeOf(owner, "ancestor") == ancestor || ownerProject == ancestor));
      if (!family) {
        shared = true;
        break;
      }
    }
    // An unanswered question about the other owners keeps the object.
    if (!ownersRead) complete = false;
    if (ownersRead && !shared && !m_storage->DeleteFile(key)) complete = false;
    if (!m_storage->DeleteItem(itemName, nullptr, files)) complete = false;
  }

  // A deletion that left objects or records behind stays "processing".
  if (complete) m_storage->PutItem(project, {{"deleted", "true", true}}, cloud::GetProjectsDomainName(), true);
  if (reporting) progress->End();
  return true;
}

}  // namespace processing
}  // namespace zp
