#pragma once
// KFbxProcessor: a kit object that walks the members of a collection and does
// one job on each. The base does nothing with an object; derived processors
// replace ProcessObject and, when they need set-up and clean-up around a walk,
// BeginProcess and EndProcess.

#include "interchange/base/objects/KFbxObject.h"

class KFbxProcessor : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxProcessor* Create(KFbxKitManager* manager, const char* name);
  static KFbxProcessor* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  virtual bool BeginProcess(KFbxObject*) { return true; }
  virtual bool EndProcess(KFbxObject*) { return true; }
  virtual bool ProcessObject(KFbxObject*) { return false; }
  // ProcessObject on every source object of the collection's root property,
  // in index order; true.
  virtual bool ProcessCollection(KFbxObject* collection);

  // False (EndProcess not called) unless BeginProcess agrees; otherwise
  // ProcessCollection's answer, EndProcess following.
  bool Process(KFbxObject* collection);
  bool ProcessOne(KFbxObject* object) { return ProcessObject(object); }

  KFbxProcessor(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
};
