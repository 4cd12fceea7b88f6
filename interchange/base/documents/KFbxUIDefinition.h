#pragma once
// User-interface definitions: a KFbxUIDefinition per option page holding a
// tree of widget objects (KFbxUIWidgetDefinition under per-kind class names
// such as "KFbxUIWidgetFloat") whose settings are text properties, and the
// reader that builds such a tree from a "tvlui" XML document.

#include "interchange/base/documents/KFbxXml.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/strings/KString.h"

class KFbxUIObject : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxUIObject* Create(KFbxKitManager* manager, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KFbxUIObject(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
};

class KFbxUIDefinition : public KFbxUIObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxUIDefinition* Create(KFbxKitManager* manager, const char* name);
  static KFbxUIDefinition* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KFbxUIDefinition(KFbxKitManager* manager, const char* name) : KFbxUIObject(manager, name) {}
};

class KFbxUIWidgetDefinition : public KFbxUIObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxUIWidgetDefinition* Create(KFbxKitManager* manager, const char* name);
  static KFbxUIWidgetDefinition* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KFbxUIWidgetDefinition(KFbxKitManager* manager, const char* name) : KFbxUIObject(manager, name) {}
};

// The widget kinds, each registered as "KFbxUIWidget" + kind.
constexpr int kKFbxUIWidgetKindCount = 38;
extern const char* const kKFbxUIWidgetKinds[kKFbxUIWidgetKindCount];

// Builds UI definitions from "tvlui" documents in one manager.
class KFbxUIDefinitionReader {
public:
  explicit KFbxUIDefinitionReader(KFbxKitManager* manager) : mManager(manager) {}

  // A definition named after the file name without extension, in the
  // container's manager (and connected to it) or in this reader's; null when
  // the file cannot be read (reported on the standard output) or holds no page.
  KFbxUIDefinition* ImportFile(const char* path, KFbxObject* container = nullptr);
  // The same from a parsed node, named after the file-name part of name.
  KFbxUIDefinition* ImportNode(KFbxXmlNodePtr node, const char* name, KFbxObject* container = nullptr);
  // "tvlui" is the node or its first child of that name; true when it has
  // "PageInfo" or "Fields".
  bool Fill(KFbxXmlNodePtr node, KFbxUIDefinition* definition);
  void ReadPageInfo(KFbxXmlNodePtr pageInfo, KFbxUIDefinition* definition);
  // One widget per element of the sibling list, nested widgets below theirs.
  void CreateWidgets(KFbxXmlNodePtr first, KFbxObject* parent);
  // Named "<parent>::<id>"; a plain KFbxUIWidgetDefinition for an unknown kind.
  KFbxObject* CreateWidget(KFbxXmlNodePtr element, const char* parentName);
  // Every attribute as a "KString" property of that name.
  void SetWidgetAttributes(KFbxXmlNodePtr element, KFbxObject* widget);
  // False when some element at or below the list has no widget class.
  bool CheckWidgetClasses(KFbxXmlNodePtr first) const;
  bool CheckFile(KFbxXmlNodePtr node) const;
  // The element's "id" attribute; empty when absent.
  static KString GetElementId(KFbxXmlNodePtr element);

private:
  KFbxUIDefinition* NewDefinition(const char* name, KFbxObject* container);

  KFbxKitManager* mManager;
};
