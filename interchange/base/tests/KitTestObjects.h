#pragma once
// Test classes of the object-model tests: a recording object that logs every
// connection and property notification it receives and can veto either, and a
// small class family (base, derived, other) registered with a manager.

#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/properties/KFbxDataType.h"

#include <string>
#include <vector>

class KitRecordingObject : public KFbxObject {
public:
  static KFbxClassHandle& Class() {
    static KFbxClassHandle handle;
    return handle;
  }
  static int& ConstructPropertiesCalls() {
    static int calls = 0;
    return calls;
  }
  KFbxClassHandle GetClassId() const override { return Class(); }

  bool ConstructProperties(bool firstOfClass) override {
    ConstructPropertiesCalls() += firstOfClass ? 1 : 0;
    bool found = false;
    Value = KFbxProperty::Create(RootProperty(), KFbxGetBuiltInDataType(eDTNumber), "Value", "", true, &found);
    if (firstOfClass || !found) {
      double zero = 0.0;
      Value.GetRef().SetValue(&zero, eKFbxNumber, false);
    }
    return true;
  }

  bool ConnectNotify(const KFbxConnectNotice& notice) override {
    log.push_back("connect" + std::to_string(notice.kind));
    if ((notice.kind == KFbxConnectNotice::eRequest && vetoConnect) ||
        (notice.kind == KFbxConnectNotice::eDisconnectRequest && vetoDisconnect))
      return false;
    return KFbxObject::ConnectNotify(notice);
  }

  bool PropertyNotify(int code, const KFbxProperty& property) override {
    log.push_back("property" + std::to_string(code));
    if (code == 0 && vetoWrite) return false;
    return KFbxObject::PropertyNotify(code, property);
  }

  KitRecordingObject(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

  KFbxProperty Value;
  std::vector<std::string> log;
  bool vetoConnect = false;
  bool vetoDisconnect = false;
  bool vetoWrite = false;
};

// Registers the recording class under KFbxObject (once per class set).
inline KFbxClassHandle KitRegisterRecordingClass(KFbxKitManager* manager) {
  KFbxClassHandle existing = KFbxKitManager::FindClass("KitRecordingObject");
  if (existing.IsValid()) {
    KitRecordingObject::Class() = existing;
    return existing;
  }
  KitRecordingObject::Class() =
      manager->RegisterClass("KitRecordingObject", KFbxObject::ClassId(), &KFbxCreateObjectOf<KitRecordingObject>);
  return KitRecordingObject::Class();
}

inline KitRecordingObject* KitCreateRecording(KFbxKitManager* manager, const char* name) {
  return static_cast<KitRecordingObject*>(manager->CreateObject(KitRegisterRecordingClass(manager), name));
}

// A writer whose operations all succeed without writing anything.
struct KitNullWriter : KFbxWriter {
  using KFbxWriter::KFbxWriter;
  bool OpenOutput(const char*) override { return true; }
  bool CloseOutput() override { return true; }
  bool IsOutputOpen() override { return true; }
  void TakeOptions() override {}
  bool WriteDocument(KFbxDocument*) override { return true; }
  bool PrepareScene(KFbxDocument*) override { return true; }
  bool FinishScene(KFbxDocument*) override { return true; }
};
