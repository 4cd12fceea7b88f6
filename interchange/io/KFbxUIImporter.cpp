/*
 * Presents definition reading as an importer object. Each reading method passes its arguments
 * unchanged to the reader held by value, so parsing rules and failure results are the reader's
 * own. Besides whole-file import, the single steps (page info, widgets, attributes, checks) can be
 * called separately.
 */
#include "interchange/io/KFbxUIImporter.h"

#include "interchange/base/objects/KFbxKitManager.h"

KFbxClassHandle KFbxUIImporter::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxUIImporter); }

KFbxUIImporter* KFbxUIImporter::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxUIImporter>(ClassId(), manager, name);
}

KFbxUIImporter* KFbxUIImporter::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxUIImporter>(ClassId(), container, name);
}

// Base and reader get the same manager, which keeps the importer and what its reader creates
// together.
KFbxUIImporter::KFbxUIImporter(KFbxKitManager* manager, const char* name)
    : KFbxImporter(manager, name), mDefinitionReader(manager) {}

// The importer keeps no pointer to the result itself; it hands back what the reader answers, null
// included.
KFbxUIDefinition* KFbxUIImporter::ImportFile(const char* path, KFbxObject* container) {
  return mDefinitionReader.ImportFile(path, container);
}

KFbxUIDefinition* KFbxUIImporter::ImportNode(KFbxXmlNodePtr node, const char* name, KFbxObject* container) {
  return mDefinitionReader.ImportNode(node, name, container);
}

bool KFbxUIImporter::Fill(KFbxXmlNodePtr node, KFbxUIDefinition* definition) {
  return mDefinitionReader.Fill(node, definition);
}

void KFbxUIImporter::ReadPageInfo(KFbxXmlNodePtr pageInfo, KFbxUIDefinition* definition) {
  mDefinitionReader.ReadPageInfo(pageInfo, definition);
}

void KFbxUIImporter::CreateWidgets(KFbxXmlNodePtr first, KFbxObject* parent) {
  mDefinitionReader.CreateWidgets(first, parent);
}

KFbxObject* KFbxUIImporter::CreateWidget(KFbxXmlNodePtr element, const char* parentName) {
  return mDefinitionReader.CreateWidget(element, parentName);
}

void KFbxUIImporter::SetWidgetAttributes(KFbxXmlNodePtr element, KFbxObject* widget) {
  mDefinitionReader.SetWidgetAttributes(element, widget);
}

bool KFbxUIImporter::CheckWidgetClasses(KFbxXmlNodePtr first) const {
  return mDefinitionReader.CheckWidgetClasses(first);
}

bool KFbxUIImporter::CheckFile(KFbxXmlNodePtr node) const { return mDefinitionReader.CheckFile(node); }

// Static, and so calls the reader's class function: an id can be read without an importer.
KString KFbxUIImporter::GetElementId(KFbxXmlNodePtr element) { return KFbxUIDefinitionReader::GetElementId(element); }
