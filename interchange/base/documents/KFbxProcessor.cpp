#include "interchange/base/documents/KFbxProcessor.h"

#include "interchange/base/objects/KFbxKitManager.h"

KFbxClassHandle KFbxProcessor::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxProcessor); }

KFbxProcessor* KFbxProcessor::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxProcessor>(ClassId(), manager, name);
}

KFbxProcessor* KFbxProcessor::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxProcessor>(ClassId(), container, name);
}

bool KFbxProcessor::ProcessCollection(KFbxObject* collection) {
  if (!collection) return true;
  const KFbxProperty root = collection->RootProperty();
  // Counted each time: a processor may disconnect what it processed.
  for (int i = 0; i < root.CountSourceObjects(); ++i)
    ProcessObject(root.GetSourceObject(i));
  return true;
}

bool KFbxProcessor::Process(KFbxObject* collection) {
  if (!BeginProcess(collection)) return false;
  bool result = ProcessCollection(collection);
  EndProcess(collection);
  return result;
}
