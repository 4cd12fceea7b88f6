#pragma once
// KFbxIOSettings: the option tree that steers every import and export. Options
// and groups are properties of this object under its root property, addressed
// by paths of names joined with "|" (for example
// "Export|AdvOptGrp|Fbx|Compress_Level"; a leading "IOSRoot|" is dropped). A new
// tree holds the "Import" and "Export" roots with their groups and the options
// common to every format (KFbxIOSettingsSkeleton.h), then every registered
// format's groups.
//
// Not here yet: the label tables in six languages, XML preset files and the
// motion options.

#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/properties/KFbxDataType.h"

class KFbxIOSettings : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxIOSettings* Create(KFbxKitManager* manager, const char* name);
  // Created in the container's manager and connected to it as a source.
  static KFbxIOSettings* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  // Builds the tree: root flags, the skeleton, then the registry's formats.
  // Each tree keeps its own options (answers false: no class template).
  bool ConstructProperties(bool firstOfClass) override;

  // "IOSRoot" gives the root; an invalid property when the path names nothing.
  KFbxProperty FindOption(const char* path) const;

  // Groups are KString properties with the group flag. visible, saved and
  // enabled false give the hidden, not-saved and disabled flags. An existing
  // child of that name is answered as it is.
  KFbxProperty AddRootGroup(const char* name, const char* label);
  KFbxProperty AddGroup(const KFbxProperty& parent, const char* name, const char* label, bool visible = true,
                        bool saved = true, bool enabled = true);
  // value (may be null: the type's zero value) is read as valueType.
  KFbxProperty AddOption(const KFbxProperty& parent, const char* name, const KFbxDataType& type, const char* label,
                         const void* value, int valueType, bool visible = true, bool saved = true, bool enabled = true);

  // Getters answer the default for a missing option or a failed conversion;
  // setters answer false (SetStringOption does nothing) then.
  bool GetBoolOption(const char* path, bool defaultValue) const;
  bool SetBoolOption(const char* path, bool value);
  int GetIntOption(const char* path, int defaultValue) const;
  bool SetIntOption(const char* path, int value);
  double GetDoubleOption(const char* path, double defaultValue) const;
  bool SetDoubleOption(const char* path, double value);
  KString GetStringOption(const char* path, const char* defaultValue) const;
  void SetStringOption(const char* path, const char* value);
  int GetEnumIndex(const char* path, int defaultValue) const;
  bool SetEnumIndex(const char* path, int index);
  // Sets or clears flag bits; false when the option is missing.
  bool SetOptionFlag(const char* path, uint32_t flags, bool on);

  // XML preset files (KFbxIOSettingsXml.cpp). Writing saves the whole tree
  // (root element "IOSRoot") or the subtree of one option, leaving out what
  // carries the not-saved flag and every option whose name holds "Password";
  // a failed write leaves no file. Reading applies a file to this tree:
  // elements naming no option are ignored, nothing is created; no network
  // access, no entity substitution, no DTD loading.
  virtual bool WriteXmlFile(const char* path);
  bool WriteXmlFile(const char* path, const char* optionPath);
  virtual bool ReadXmlFile(const char* path);

  KFbxIOSettings(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

private:
  template <typename T> T GetOption(const char* path, int code, T defaultValue) const;
  template <typename T> bool SetOption(const char* path, int code, const T& value);
};
