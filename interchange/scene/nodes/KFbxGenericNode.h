#pragma once
// KFbxGenericNode: an object without fixed content that carries only
// dynamic (user) properties. KFbxContainerTemplate: the template a container
// is built from, with the template names it extends read from a template
// description file.

#include "interchange/base/documents/KFbxXml.h"
#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/objects/KFbxObject.h"

#include <vector>

class KFbxGenericNode : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxGenericNode* Create(KFbxKitManager* manager, const char* name);
  static KFbxGenericNode* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // "GenericNode".
  KStringList GetTypeFlags() const override;

  KFbxError& GetError() { return mError; }
  int GetLastErrorID() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorString() const { return mError.GetLastErrorText(); }

  KFbxGenericNode(KFbxKitManager* manager, const char* name);

private:
  KFbxError mError;
};

class KFbxContainerTemplate : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxContainerTemplate* Create(KFbxKitManager* manager, const char* name);
  static KFbxContainerTemplate* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // The four "KString" properties, then the object's construction.
  bool ConstructProperties(bool firstOfClass) override;

  // Replaces the kept document by the file's; for each "template" child of a
  // "templates" root, ParseExtends into the caller's list. An unreadable file
  // leaves the list unchanged.
  void ParseTemplateFile(const char* path, std::vector<KString>& extensions);
  // The "template" attribute of every "extends" child element, in order.
  void ParseExtends(KFbxXmlNodePtr templateElement, std::vector<KString>& extensions);

  // The template-path list: heap copies kept until the template is destroyed.
  void AddExtension(const char* name);
  void AddTemplatePath(const char* text) { AddExtension(text); }
  int GetExtensionCount() const { return int(mExtensions.size()); }
  // Null outside [0, count).
  const char* GetExtension(int index) const;
  void ClearExtensions();

  // Empty text for a null node or name.
  static KString GetNodeContent(KFbxXmlNodePtr node);
  static KString GetNodeAttribute(KFbxXmlNodePtr node, const char* name);

  KFbxProperty containerTemplateName, containerTemplatePath, containerTemplatePackageName, containerTemplateVersion;

  KFbxContainerTemplate(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
  ~KFbxContainerTemplate() override;

private:
  KFbxXmlDocPtr mDocument = nullptr;
  std::vector<KString> mExtensions;
};
