/*
 * Builds the option tree and gives typed access to it by path. Construction flags the root, has
 * the manager add the import and export skeletons, then lets the registered readers and writers
 * add their own settings. AddGroup and AddOption set up an entry only when it is new, and give it
 * the label table that the label methods work on. The typed getters and setters go through
 * GetOption and SetOption, which resolve the path with FindOption and hand the property a type
 * code together with the address of a value.
 */
#include "interchange/io/KFbxIOSettings.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxPropertyStore.h"

#include <cstring>

namespace {

constexpr char kRootName[] = "IOSRoot";

// Only switches flags on: a true argument leaves its flag as it is, so this suits a property just
// created and can't show, save or enable one again.
void SetSwitchFlags(KFbxProperty& property, bool visible, bool saved, bool enabled) {
  if (!visible) property.ModifyFlag(eKFbxUiH, true);
  if (!saved) property.ModifyFlag(eKFbxSkipOnWrite, true);
  if (!enabled) property.ModifyFlag(eKFbxUiOff, true);
}

}  // namespace

KFbxClassHandle KFbxIOSettings::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxIOSettings); }

KFbxIOSettings* KFbxIOSettings::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxIOSettings>(ClassId(), manager, name);
}

KFbxIOSettings* KFbxIOSettings::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxIOSettings>(ClassId(), container, name);
}

bool KFbxIOSettings::ConstructProperties(bool firstOfClass) {
  KFbxObject::ConstructProperties(firstOfClass);
  KFbxProperty root = RootProperty();
  root.ModifyFlag(eKFbxUiG, true);
  root.ModifyFlag(eKFbxUiH, true);
  if (KFbxKitManager* manager = GetManager()) {
    // Both skeletons come first, so that readers and writers find the common groups in place when
    // they fill in theirs.
    manager->AddIOSettingsGroups(*this, true);
    manager->AddIOSettingsGroups(*this, false);
    manager->FillReaderIOSettings(this);
    manager->FillWriterIOSettings(this);
  }
  return false;
}

KFbxProperty KFbxIOSettings::FindOption(const char* path) const {
  if (!path) return KFbxProperty();
  if (std::strcmp(path, kRootName) == 0) return RootProperty();
  // The length must exceed 8 (seven letters and the end mark), so at least one character has to
  // follow the bar: "IOSRoot|Import" becomes "Import", while "IOSRoot|" alone stays whole and is
  // looked up as a child name.
  if (std::strlen(path) > sizeof(kRootName) && std::strncmp(path, kRootName, sizeof(kRootName) - 1) == 0 &&
      path[sizeof(kRootName) - 1] == '|')
    path += sizeof(kRootName);
  KFbxProperty property = RootProperty();
  const char* start = path;
  // Each turn goes down one level: "Import|PlugInGrp" looks up "Import" below the root, then
  // "PlugInGrp" below that. A name that isn't found makes the property invalid, which ends the
  // loop and becomes the answer.
  while (property.IsValid()) {
    const char* end = std::strchr(start, '|');
    KString name = end ? KString(start, int(end - start)) : KString(start);
    property = property.FindChild(name.Text());
    if (!end) break;
    start = end + 1;
  }
  return property;
}

KFbxProperty KFbxIOSettings::AddRootGroup(const char* name, const char* label) {
  return AddGroup(RootProperty(), name, label);
}

KFbxProperty KFbxIOSettings::AddGroup(const KFbxProperty& parent, const char* name, const char* label, bool visible,
                                      bool saved, bool enabled) {
  bool found = false;
  KFbxProperty group = KFbxProperty::Create(parent, KFbxGetBuiltInDataType(eDTKString), name, label, true, &found);
  // An existing group keeps its flags and labels, so adding it twice doesn't undo later changes.
  if (group.IsValid() && !found) {
    group.ModifyFlag(eKFbxUiG, true);
    SetSwitchFlags(group, visible, saved, enabled);
    AddLabelTable(group);
  }
  return group;
}

KFbxProperty KFbxIOSettings::AddOption(const KFbxProperty& parent, const char* name, const KFbxDataType& type,
                                       const char* label, const void* value, int valueType, bool visible, bool saved,
                                       bool enabled) {
  bool found = false;
  KFbxProperty option = KFbxProperty::Create(parent, type, name, label, true, &found);
  if (option.IsValid() && !found) {
    // With a null value the property keeps what it was created with, and valueType isn't used.
    if (value) option.SetValue(value, valueType, false);
    SetSwitchFlags(option, visible, saved, enabled);
    AddLabelTable(option);
  }
  return option;
}

// T must be the type that code stands for, because the value is written through its address; hence
// the integer and enumeration callers name int32_t.
template <typename T> T KFbxIOSettings::GetOption(const char* path, int code, T defaultValue) const {
  KFbxProperty option = FindOption(path);
  T value{};
  return option.IsValid() && option.GetValue(&value, code) ? value : defaultValue;
}

template <typename T> bool KFbxIOSettings::SetOption(const char* path, int code, const T& value) {
  KFbxProperty option = FindOption(path);
  return option.IsValid() && option.SetValue(&value, code);
}

bool KFbxIOSettings::GetBoolOption(const char* path, bool defaultValue) const {
  return GetOption(path, eKFbxBool, defaultValue);
}

bool KFbxIOSettings::SetBoolOption(const char* path, bool value) { return SetOption(path, eKFbxBool, value); }

int KFbxIOSettings::GetIntOption(const char* path, int defaultValue) const {
  return GetOption<int32_t>(path, eKFbxInteger, defaultValue);
}

bool KFbxIOSettings::SetIntOption(const char* path, int value) { return SetOption<int32_t>(path, eKFbxInteger, value); }

double KFbxIOSettings::GetDoubleOption(const char* path, double defaultValue) const {
  return GetOption(path, eKFbxNumber, defaultValue);
}

bool KFbxIOSettings::SetDoubleOption(const char* path, double value) { return SetOption(path, eKFbxNumber, value); }

KString KFbxIOSettings::GetStringOption(const char* path, const char* defaultValue) const {
  return GetOption(path, eKFbxString, KString(defaultValue));
}

void KFbxIOSettings::SetStringOption(const char* path, const char* value) {
  SetOption(path, eKFbxString, KString(value));
}

// The index isn't checked against the items: a stored -1 is answered as -1, not as the default.
int KFbxIOSettings::GetEnumIndex(const char* path, int defaultValue) const {
  return GetOption<int32_t>(path, eKFbxEnum, defaultValue);
}

bool KFbxIOSettings::SetEnumIndex(const char* path, int index) { return SetOption<int32_t>(path, eKFbxEnum, index); }

KTime KFbxIOSettings::GetTimeOption(const char* path, const KTime& defaultValue) const {
  return GetOption(path, eKFbxTime, defaultValue);
}

bool KFbxIOSettings::SetTimeOption(const char* path, const KTime& value) { return SetOption(path, eKFbxTime, value); }

bool KFbxIOSettings::SetOptionFlag(const char* path, uint32_t flags, bool on) {
  KFbxProperty option = FindOption(path);
  return option.IsValid() && option.ModifyFlag(flags, on);
}
