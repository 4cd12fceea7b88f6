#pragma once
// KFbxUIImporter: the importer of user-interface definitions. It builds a
// KFbxUIDefinition with its widget tree from a "tvlui" XML file or an already
// parsed node (see KFbxUIDefinitionReader, which does the reading). Create it
// through the manager; definitions and widgets are made in its manager, a
// definition in the container's manager when a container is given.

#include "interchange/base/documents/KFbxUIDefinition.h"
#include "interchange/io/KFbxImporter.h"

class KFbxUIImporter : public KFbxImporter {
public:
  static KFbxClassHandle ClassId();
  static KFbxUIImporter* Create(KFbxKitManager* manager, const char* name);
  // Created in the container's manager and connected to it as a source; null
  // for a null container.
  static KFbxUIImporter* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // A definition named after the file name without extension, connected as a
  // source of the container when one is given; null when the file cannot be
  // read (reported on the standard output) or holds no page.
  KFbxUIDefinition* ImportFile(const char* path, KFbxObject* container = nullptr);
  // The same from a parsed node, named after the file-name part of name; null
  // for a null node or name.
  KFbxUIDefinition* ImportNode(KFbxXmlNodePtr node, const char* name, KFbxObject* container = nullptr);
  // Reads the "tvlui" element (the node or its first child of that name) into
  // the definition; true when it has "PageInfo" or "Fields".
  bool Fill(KFbxXmlNodePtr node, KFbxUIDefinition* definition);
  void ReadPageInfo(KFbxXmlNodePtr pageInfo, KFbxUIDefinition* definition);
  void CreateWidgets(KFbxXmlNodePtr first, KFbxObject* parent);
  KFbxObject* CreateWidget(KFbxXmlNodePtr element, const char* parentName);
  void SetWidgetAttributes(KFbxXmlNodePtr element, KFbxObject* widget);
  // False when some element at or below the sibling list has no widget class.
  bool CheckWidgetClasses(KFbxXmlNodePtr first) const;
  // False without a "tvlui" element or when a widget under "Fields" has no class.
  bool CheckFile(KFbxXmlNodePtr node) const;
  // The element's "id" attribute; empty when absent.
  static KString GetElementId(KFbxXmlNodePtr element);

  KFbxUIImporter(KFbxKitManager* manager, const char* name);

private:
  KFbxUIDefinitionReader mDefinitionReader;
};
