#pragma once
// Shading implementations and binding tables. A KFbxImplementation says how
// an object is rendered by one renderer (shader language, render interface,
// the name of its root binding table and a "Constants" compound); its binding
// tables and binding operators are connected to it as sources. A
// KFbxBindingTable binds the parameters of one shader target (name, type and
// where its code and description live) to scene properties.

#include "interchange/base/documents/KFbxBindingTableBase.h"
#include "interchange/base/objects/KFbxProperty.h"

class KFbxBindingTable;
class KFbxBindingOperator;

class KFbxImplementation : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxImplementation* Create(KFbxKitManager* manager, const char* name);
  static KFbxImplementation* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KFbxImplementation(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
  bool ConstructProperties(bool firstOfClass) override;

  // The "Constants" compound, found by name (invalid when missing).
  KFbxProperty GetConstants() const { return FindPropertyByName("Constants"); }
  KFbxProperty ConstantsProperty() const { return GetConstants(); }

  int GetTableCount() const;
  KFbxBindingTable* GetTable(int index) const;
  // The first source table whose "TargetName" ("TargetType") equals the text exactly.
  KFbxBindingTable* GetTableByTargetName(const char* name) const;
  KFbxBindingTable* GetTableByTargetType(const char* type) const;
  // The table whose target name is the text of "RootBindingName".
  KFbxBindingTable* GetRootTable() const;
  // A table named "<target name> <n>" (n from a process-wide counter), in
  // this implementation's document when it has one, else in its manager,
  // connected as a source of this implementation.
  KFbxBindingTable* AddNewTable(const char* targetName, const char* targetType);

  int GetOperatorCount() const;
  // The first source operator whose "TargetName" equals the text exactly.
  KFbxBindingOperator* FindOperatorByTarget(const char* name) const;
  KFbxBindingOperator* GetOperatorByTargetName(const char* name) const { return FindOperatorByTarget(name); }
  // An operator named "<target name> <n>" (its own process-wide counter),
  // always in the manager (never in the document), connected as a source.
  KFbxBindingOperator* AddNewBindingOperator(const char* targetName, const char* functionName);

  KFbxProperty ShaderLanguage, ShaderLanguageVersion, RenderAPI, RenderAPIVersion, RootBindingName;

private:
  KString mReserved;  // empty; kept for the object's layout
};

class KFbxBindingTable : public KFbxBindingTableBase {
public:
  static KFbxClassHandle ClassId();
  static KFbxBindingTable* Create(KFbxKitManager* manager, const char* name);
  static KFbxBindingTable* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KFbxBindingTable(KFbxKitManager* manager, const char* name) : KFbxBindingTableBase(manager, name) {}
  bool ConstructProperties(bool firstOfClass) override;

  KFbxProperty TargetName, TargetType, CodeAbsoluteURL, CodeRelativeURL, CodeTAG, DescAbsoluteURL, DescRelativeURL,
      DescTAG;
};
