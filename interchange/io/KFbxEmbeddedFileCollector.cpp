/*
 * Builds a table from absolute file path to the objects, properties and reference indices that
 * name the file. ProcessObject reads an object's properties and, for a nested collection, calls
 * the inherited Process again, with BeginProcess and EndProcess keeping the set of collections
 * being walked. The table is not cleared between walks, so one collector adds up the results of
 * several.
 */
#include "interchange/io/KFbxEmbeddedFileCollector.h"

#include "interchange/base/documents/KFbxCollection.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxXRefManager.h"

#include <cstring>

namespace {

constexpr const char* kCollectorClassName = "KFbxEmbeddedFileCollector";

}  // namespace

KFbxClassHandle KFbxEmbeddedFileCollector::ClassId() { return KFbxKitManager::FindClass(kCollectorClassName); }

KFbxEmbeddedFileCollector* KFbxEmbeddedFileCollector::Create(KFbxKitManager* manager, const char* name,
                                                             const std::set<std::string>& skipped) {
  if (!manager) return nullptr;
  KFbxClassHandle classId = ClassId();
  // The handle stays invalid until the class is registered, so only the first Create for a manager
  // has to register it.
  if (!classId.IsValid())
    classId = manager->RegisterClass(kCollectorClassName, KFbxProcessor::ClassId(),
                                     &KFbxCreateObjectOf<KFbxEmbeddedFileCollector>);
  auto* collector = KFbxCreateOf<KFbxEmbeddedFileCollector>(classId, manager, name);
  if (collector) collector->mSkipped = skipped;
  return collector;
}

bool KFbxEmbeddedFileCollector::BeginProcess(KFbxObject* collection) {
  return collection && mWalking.insert(collection).second;
}

bool KFbxEmbeddedFileCollector::EndProcess(KFbxObject* collection) {
  // Once erased, a collection reached again by another path is walked again; the sets of uses
  // absorb the repeats.
  mWalking.erase(collection);
  return true;
}

KFbxEmbeddedFileCollector::FileRecord& KFbxEmbeddedFileCollector::FindOrAddFile(const KString& path) {
  return mFiles[path.Text()];
}

void KFbxEmbeddedFileCollector::CollectProperty(KFbxObject* object, const KFbxProperty& property) {
  const KString name = property.GetHierarchicalName();
  if (mSkipped.count(name.Text())) return;
  const KFbxXRefManager* table = GetManager() ? GetManager()->GetXRefManager() : nullptr;
  if (!table) return;
  const int count = KFbxXRefManager::CountPathTokens(property);
  // One property may hold several references. With three, of which the second does not resolve,
  // the uses entered are (name, 0) and (name, 2): indices keep their place in the property.
  for (int i = 0; i < count; ++i) {
    KString resolved;
    if (!table->ResolvePropertyPath(property, i, resolved)) continue;
    // The working folder completes a relative answer.
    const KString path = KFbxGetAbsolutePath(resolved.Text());
    if (path.IsEmpty()) continue;
    FileRecord& record = FindOrAddFile(path);
    // When differently written references lead to the same path, the last one collected stays as
    // the url, while the users of all are kept.
    record.url = KFbxXRefManager::GetPathToken(property, i);
    record.users[object].insert(Use(name.Text(), i));
  }
}

bool KFbxEmbeddedFileCollector::ProcessObject(KFbxObject* object) {
  if (!object) return true;
  for (KFbxProperty property = object->GetFirstProperty(); property.IsValid();
       property = object->GetNextProperty(property))
    if (std::strcmp(property.GetDataType().GetName(), "XRefUrl") == 0) CollectProperty(object, property);
  if (object->Is(KFbxCollection::ClassId())) return Process(object);
  return true;
}

std::set<std::string> KFbxEmbeddedSkippedProperties(const KFbxIOSettings* settings) {
  std::set<std::string> names;
  if (!settings) return names;
  const KFbxProperty list = settings->FindOption("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties");
  if (!list.IsValid()) return names;
  for (KFbxProperty item = list.GetChild(); item.IsValid(); item = item.GetSibling()) {
    const KString value = item.GetString();
    // CollectProperty compares skipped names with the whole hierarchical name, so an entry must
    // spell it in full.
    if (!value.IsEmpty()) names.insert(value.Text());
  }
  return names;
}
