/*
 * Builds shader implementations and their binding tables out of kernel objects: the facts about a
 * shader sit in properties, and tables and operators hang on the implementation as connected
 * sources. ConstructProperties fills the member handles that the other methods read and write.
 * AddNewTable and AddNewBindingOperator make a numbered object, write its target texts and connect
 * it. The lookups walk those connected sources and compare the texts, so no separate list has to
 * be kept in step with the connections.
 */
#include "interchange/base/documents/KFbxImplementation.h"

#include "interchange/base/documents/KFbxBindingOperator.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxDataType.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {

// Shared by all implementations in the process, so two tables get different numbers even under
// different implementations; being atomic, the counter keeps that true across threads.
std::atomic<int> gNextTableNumber{1};
std::atomic<int> gNextOperatorNumber{1};

KFbxProperty ImplementationText(KFbxObject* owner, const char* name, const char* text, bool firstOfClass) {
  return KFbxCreateStringProperty(owner->RootProperty(), name, KFbxGetBuiltInDataType(eDTKString), text, firstOfClass);
}

// Typed as an XRef URL instead of a plain string because the copy processors pick the properties
// they handle by data type.
KFbxProperty ImplementationUrl(KFbxObject* owner, const char* name, bool firstOfClass) {
  return KFbxCreateStringProperty(owner->RootProperty(), name, KFbxGetBuiltInDataType(eDTXRefUrl), "", firstOfClass);
}

// A null text compares as the empty string, so it matches an object whose property is empty; an
// object without the property does not match at all.
bool PropertyTextIs(const KFbxObject* object, const char* property, const char* text) {
  const KFbxProperty found = object->FindPropertyByName(property);
  return found.IsValid() && std::strcmp(found.GetString().Text(), text ? text : "") == 0;
}

// fetch_add answers the value before the increment: with the counter at 1, "Phong" becomes "Phong
// 1" and the next call uses 2. A null base leaves just the space and the number.
std::string NumberedName(const char* base, std::atomic<int>& counter) {
  return std::string(base ? base : "") + " " + std::to_string(counter.fetch_add(1));
}

}  // namespace

// ---- implementation ----

KFbxClassHandle KFbxImplementation::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxImplementation); }

KFbxImplementation* KFbxImplementation::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxImplementation>(ClassId(), manager, name);
}

KFbxImplementation* KFbxImplementation::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxImplementation>(ClassId(), container, name);
}

// The base class builds its own properties first. The text members are handles to properties on
// this object, while "Constants" gets no member and is looked up by name in GetConstants.
bool KFbxImplementation::ConstructProperties(bool firstOfClass) {
  KFbxObject::ConstructProperties(firstOfClass);
  ShaderLanguage = ImplementationText(this, "ShaderLanguage", "MentalRaySL", firstOfClass);
  ShaderLanguageVersion = ImplementationText(this, "ShaderLanguageVersion", "", firstOfClass);
  RenderAPI = ImplementationText(this, "RenderAPI", "MentalRay", firstOfClass);
  RenderAPIVersion = ImplementationText(this, "RenderAPIVersion", "", firstOfClass);
  RootBindingName = ImplementationText(this, "RootBindingName", "", firstOfClass);
  KFbxProperty::CreateOnObject(this, KFbxGetBuiltInDataType(eDTCompound), "Constants", "");
  return true;
}

int KFbxImplementation::GetTableCount() const {
  const KFbxClassHandle kind = KFbxBindingTable::ClassId();
  return GetSrcObjectCount(&kind);
}

// The index is passed on unchecked; the class test guards the cast, and whatever is not a binding
// table comes back as null.
KFbxBindingTable* KFbxImplementation::GetTable(int index) const {
  const KFbxClassHandle kind = KFbxBindingTable::ClassId();
  KFbxObject* found = GetSrcObject(&kind, index);
  return found && found->Is(kind) ? static_cast<KFbxBindingTable*>(found) : nullptr;
}

// With several tables of the same target name, the one connected first in source order wins.
KFbxBindingTable* KFbxImplementation::GetTableByTargetName(const char* name) const {
  for (int i = 0, count = GetTableCount(); i < count; ++i)
    if (KFbxBindingTable* table = GetTable(i); table && PropertyTextIs(table, "TargetName", name)) return table;
  return nullptr;
}

KFbxBindingTable* KFbxImplementation::GetTableByTargetType(const char* type) const {
  for (int i = 0, count = GetTableCount(); i < count; ++i)
    if (KFbxBindingTable* table = GetTable(i); table && PropertyTextIs(table, "TargetType", type)) return table;
  return nullptr;
}

// RootBindingName starts empty, so until it is set this finds a table whose TargetName is empty
// too, or null when there is none.
KFbxBindingTable* KFbxImplementation::GetRootTable() const {
  return GetTableByTargetName(RootBindingName.GetString().Text());
}

// The number goes into the object's name only; TargetName keeps the text as given, which is what
// GetTableByTargetName and GetRootTable compare.
KFbxBindingTable* KFbxImplementation::AddNewTable(const char* targetName, const char* targetType) {
  const std::string name = NumberedName(targetName, gNextTableNumber);
  KFbxDocument* document = GetDocument();
  KFbxBindingTable* table = document ? KFbxBindingTable::Create(document, name.c_str())
                                     : KFbxBindingTable::Create(GetManager(), name.c_str());
  if (!table) return nullptr;
  // SetValue takes an address and a type code, so the texts must exist as KString objects first;
  // null becomes the empty string.
  const KString target(targetName ? targetName : ""), type(targetType ? targetType : "");
  table->TargetName.SetValue(&target, eKFbxString);
  table->TargetType.SetValue(&type, eKFbxString);
  // Only this connection makes the table visible to GetTableCount and the lookups.
  ConnectSrcObject(table);
  return table;
}

int KFbxImplementation::GetOperatorCount() const {
  const KFbxClassHandle kind = KFbxBindingOperator::ClassId();
  return GetSrcObjectCount(&kind);
}

KFbxBindingOperator* KFbxImplementation::FindOperatorByTarget(const char* name) const {
  const KFbxClassHandle kind = KFbxBindingOperator::ClassId();
  for (int i = 0, count = GetSrcObjectCount(&kind); i < count; ++i) {
    KFbxObject* found = GetSrcObject(&kind, i);
    if (found && found->Is(kind) && PropertyTextIs(found, "TargetName", name))
      return static_cast<KFbxBindingOperator*>(found);
  }
  return nullptr;
}

// Takes the target first and the function second, and draws on a counter of its own, so a table
// and an operator may both carry number 1.
KFbxBindingOperator* KFbxImplementation::AddNewBindingOperator(const char* targetName, const char* functionName) {
  const std::string name = NumberedName(targetName, gNextOperatorNumber);
  KFbxBindingOperator* op = KFbxBindingOperator::Create(GetManager(), name.c_str());
  if (!op) return nullptr;
  const KString function(functionName ? functionName : ""), target(targetName ? targetName : "");
  op->FunctionName.SetValue(&function, eKFbxString);
  op->TargetName.SetValue(&target, eKFbxString);
  ConnectSrcObject(op);
  // Connecting to a document member pulls the source into the document; the
  // operator stays a manager object.
  if (op->GetDocument()) op->SetDocument(nullptr);
  return op;
}

// ---- binding table ----

KFbxClassHandle KFbxBindingTable::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxBindingTable); }

KFbxBindingTable* KFbxBindingTable::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxBindingTable>(ClassId(), manager, name);
}

KFbxBindingTable* KFbxBindingTable::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxBindingTable>(ClassId(), container, name);
}

// The target texts stay empty until AddNewTable or a caller writes them, while both tags start as
// "shader".
bool KFbxBindingTable::ConstructProperties(bool firstOfClass) {
  KFbxBindingTableBase::ConstructProperties(firstOfClass);
  TargetName = ImplementationText(this, "TargetName", "", firstOfClass);
  TargetType = ImplementationText(this, "TargetType", "", firstOfClass);
  CodeAbsoluteURL = ImplementationUrl(this, "CodeAbsoluteURL", firstOfClass);
  CodeRelativeURL = ImplementationUrl(this, "CodeRelativeURL", firstOfClass);
  CodeTAG = ImplementationText(this, "CodeTAG", "shader", firstOfClass);
  DescAbsoluteURL = ImplementationUrl(this, "DescAbsoluteURL", firstOfClass);
  DescRelativeURL = ImplementationUrl(this, "DescRelativeURL", firstOfClass);
  DescTAG = ImplementationText(this, "DescTAG", "shader", firstOfClass);
  return true;
}
