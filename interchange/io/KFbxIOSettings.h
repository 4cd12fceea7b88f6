#pragma once
// KFbxIOSettings: the option tree that steers every import and export. Options
// and groups are properties of this object under its root property, addressed
// by paths of names joined with "|" (for example
// "Export|AdvOptGrp|Fbx|Compress_Level"; a leading "IOSRoot|" is dropped). A new
// tree holds the "Import" and "Export" roots with their groups and the options
// common to every format (KFbxKitManager::AddIOSettingsGroups), then every
// registered format's groups.
//
// Every group and option made through AddRootGroup, AddGroup, AddOption or
// AddRangedOption carries a table of six labels, one per language (ELanguage;
// English is also the property's own label); GetLocalizedLabel answers the
// label of the tree's language. The motion options steer the motion-file
// readers and writers.

#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/time/KTime.h"
#include "interchange/io/KFbxMotionOptions.h"

#include <array>
#include <map>

class KFbxIOSettings : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxIOSettings* Create(KFbxKitManager* manager, const char* name);
  // Created in the container's manager and connected to it as a source.
  static KFbxIOSettings* Create(KFbxObject* container, const char* name);
  enum ELanguage { eEnglish, eGerman, eFrench, eJapanese, eKorean, eChinese, eLanguageCount };

  KFbxClassHandle GetClassId() const override { return ClassId(); }
  // Removes every label table, then the object's step.
  void Destroy(bool recursive, bool dependents) override;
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

  // As AddOption, with a minimum and a maximum (each may be null: none).
  KFbxProperty AddRangedOption(const KFbxProperty& parent, const char* name, const KFbxDataType& type,
                               const char* label, const void* value, int valueType, const double* minimum,
                               const double* maximum, bool visible = true, bool saved = true, bool enabled = true);
  // Sets (visible false) or clears the hidden flag; recursive: on every
  // descendant too.
  void SetOptionVisible(const KFbxProperty& property, bool recursive, bool visible);

  // Label tables. The language (0 to 5) starts as English; others are ignored.
  int GetLanguage() const { return mLanguage; }
  void SetLanguage(int language);
  // The label of the tree's language, the English one when that is empty;
  // the property's own label without a table.
  KString GetLocalizedLabel(const KFbxProperty& property) const;
  // Label 0 of the table and the property's own label.
  void SetEnglishLabel(const KFbxProperty& property, const char* text);
  // One label of the table (a table is made when missing); the English one
  // of the table only, not the property's own label. False outside 0 to 5.
  bool SetLabel(const KFbxProperty& property, int language, const char* text);
  // Empty without a table or outside 0 to 5.
  KString GetLabel(const KFbxProperty& property, int language) const;
  bool HasLabelTable(const KFbxProperty& property) const;

  // Enumerations. FindEnumItem: the first item equal to the text (exactly,
  // or ignoring case), -1 when none; HasEnumItem ignores case.
  static int FindEnumItem(const KFbxProperty& property, const char* text, bool ignoreCase);
  static bool HasEnumItem(const KFbxProperty& property, const char* text);
  // The selected item's text; the default text for a missing option or
  // selection -1 (or one outside the items).
  KString GetEnumText(const char* path, int defaultIndex, const char* defaultText) const;
  // Exact comparison; -1 when none or the option is missing.
  int FindEnumText(const char* path, const char* text) const;
  // Selects the first item equal to the text ignoring case; nothing when none.
  void SelectEnumItem(const char* path, const char* text);
  // Removes the first item equal to the text ignoring case; removing item 0
  // selects item 0; nothing when none.
  void RemoveEnumItem(const char* path, const char* text);
  // Removes every item and selects index 0; false when the option is missing.
  bool ClearEnumItems(const char* path);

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
  KTime GetTimeOption(const char* path, const KTime& defaultValue) const;
  bool SetTimeOption(const char* path, const KTime& value);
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
  // The same in the user's documents folder (KFbxUserFolders.h): that folder,
  // the folder argument as text (no separator added), "//" and the file name.
  // False when the documents folder is unknown.
  bool WriteXmlFileToDocuments(const char* folder, const char* fileName, const char* optionPath);
  bool ReadXmlFileFromDocuments(const char* folder, const char* fileName);
  // The label language of the installed product (0 here, see KFbxUserFolders.h).
  static int DetectInstalledLanguage(const char* productKey);

  KFbxMotionOptions& GetImportMotionOptions() { return mImportMotion; }
  KFbxMotionOptions& GetExportMotionOptions() { return mExportMotion; }

  KFbxIOSettings(KFbxKitManager* manager, const char* name)
      : KFbxObject(manager, name), mImportMotion(this, false), mExportMotion(this, true) {}

private:
  using LabelTable = std::array<KString, eLanguageCount>;
  // A fresh table: six empty labels, then label 0 := the property's label.
  void AddLabelTable(const KFbxProperty& property);
  const LabelTable* FindLabelTable(const KFbxProperty& property) const;

  template <typename T> T GetOption(const char* path, int code, T defaultValue) const;
  template <typename T> bool SetOption(const char* path, int code, const T& value);

  int32_t mLanguage = eEnglish;
  KFbxMotionOptions mImportMotion;
  KFbxMotionOptions mExportMotion;
  // By property id.
  std::map<int, LabelTable> mLabels;
};
