/*
 * Turns a "tvlui" XML page into a definition object with a tree of widget objects below it.
 * ImportFile and ImportNode both create the definition first, then let Fill read the page title
 * and hand the "Fields" children to CreateWidgets, which recurses through nested elements. If Fill
 * answers false, the new definition is deleted and the caller gets null. CheckFile walks the same
 * elements but creates nothing.
 */
#include "interchange/base/documents/KFbxUIDefinition.h"

#include "interchange/base/objects/KFbxKitManager.h"

#include <libxml/tree.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const char* UiText(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// The element must not be null, since its name is read directly. A "Float" element gives
// "KFbxUIWidgetFloat", the form under which the kinds are registered.
std::string UiWidgetClassName(KFbxXmlNodePtr element) { return std::string("KFbxUIWidget") + UiText(element->name); }

// The file-name part of a path without its extension.
std::string UiDefinitionName(const char* path) { return std::filesystem::path(path).stem().string(); }

// Null and all-blank text both give an empty string. For "  Skin\n", first is 2 and the last
// non-blank is at 5, so 5 - 2 + 1 = 4 characters are kept.
std::string UiTrimmed(const char* text) {
  std::string value = text ? text : "";
  const char* blanks = " \t\r\n\f\v";
  const size_t first = value.find_first_not_of(blanks);
  // Without this return, substr would be called with npos as its start and throw.
  if (first == std::string::npos) return {};
  return value.substr(first, value.find_last_not_of(blanks) - first + 1);
}

void UiSetTextProperty(KFbxObject* object, const char* name, const std::string& value) {
  KFbxProperty property = KFbxProperty::CreateOnObject(object, KFbxGetBuiltInDataType(eDTKString), name, "");
  const KString text(value.c_str());
  // The eKFbxString tag goes with a pointer to a KString, so the two have to change together.
  property.SetValue(&text, eKFbxString);
}

}  // namespace

// clang-format off
const char* const kKFbxUIWidgetKinds[kKFbxUIWidgetKindCount] = {
    "Angle", "Boolean", "ChooseList", "Color", "MappableColor", "Date", "FileReference", "Float", "FloatMenu",
    "FloatMenuChoice", "MappableFloat", "StackPanel", "ImageFileReference", "Integer", "IllustratedInteger", "Name",
    "Percent", "SampleSize", "Size", "String", "Time", "Choice", "ChoiceDetail", "Dependency", "Vector2", "Vector3",
    "Vector4", "Reference", "Button", "Label", "Presets", "Statistics", "Units", "Warning", "FrameRate", "Web",
    "TextLine", "Vazez"};
// clang-format on

KFbxClassHandle KFbxUIObject::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxUIObject); }
KFbxClassHandle KFbxUIDefinition::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxUIDefinition); }
KFbxClassHandle KFbxUIWidgetDefinition::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxUIWidgetDefinition); }

KFbxUIObject* KFbxUIObject::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxUIObject>(ClassId(), manager, name);
}

KFbxUIDefinition* KFbxUIDefinition::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxUIDefinition>(ClassId(), manager, name);
}

KFbxUIDefinition* KFbxUIDefinition::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxUIDefinition>(ClassId(), container, name);
}

KFbxUIWidgetDefinition* KFbxUIWidgetDefinition::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxUIWidgetDefinition>(ClassId(), manager, name);
}

KFbxUIWidgetDefinition* KFbxUIWidgetDefinition::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxUIWidgetDefinition>(ClassId(), container, name);
}

// The reader's own manager is used only when there is no container.
KFbxUIDefinition* KFbxUIDefinitionReader::NewDefinition(const char* name, KFbxObject* container) {
  return container ? KFbxUIDefinition::Create(container, name) : KFbxUIDefinition::Create(mManager, name);
}

KFbxUIDefinition* KFbxUIDefinitionReader::ImportFile(const char* path, KFbxObject* container) {
  KFbxXmlDocPtr document = KFbxXmlReadFile(path, kKFbxXmlNoBlanks);
  if (!document) {
    std::printf("Error: ");
    std::printf("Cannot read file %s", path ? path : "");
    std::printf("\n");
    return nullptr;
  }
  // A null or empty path has already failed in KFbxXmlReadFile, so path can be used here. Only the
  // last extension is dropped: "ui/Skin.page.xml" names the definition "Skin.page".
  KFbxUIDefinition* definition = NewDefinition(UiDefinitionName(path).c_str(), container);
  if (definition && !Fill(KFbxXmlRootElement(document), definition)) {
    definition->Delete();
    definition = nullptr;
  }
  // The root element belongs to the document, so the document is freed only after Fill has
  // finished with the nodes, whether it succeeded or not.
  KFbxXmlFreeDocument(document);
  return definition;
}

// The node stays the caller's: unlike ImportFile, this frees no document.
KFbxUIDefinition* KFbxUIDefinitionReader::ImportNode(KFbxXmlNodePtr node, const char* name, KFbxObject* container) {
  if (!node || !name) return nullptr;
  KFbxUIDefinition* definition = NewDefinition(UiDefinitionName(name).c_str(), container);
  if (definition && !Fill(node, definition)) {
    definition->Delete();
    definition = nullptr;
  }
  return definition;
}

// False means that nothing was added to the definition, because both reading steps depend on the
// same elements as the result. An empty "Fields" element is enough for true.
bool KFbxUIDefinitionReader::Fill(KFbxXmlNodePtr node, KFbxUIDefinition* definition) {
  KFbxXmlNodePtr page = KFbxXmlFindElement(node, "tvlui");
  if (!page || !definition) return false;
  KFbxXmlNodePtr pageInfo = KFbxXmlFindChild(page, "PageInfo");
  KFbxXmlNodePtr fields = KFbxXmlFindChild(page, "Fields");
  if (pageInfo) ReadPageInfo(pageInfo, definition);
  if (fields) CreateWidgets(fields->children, definition);
  return pageInfo || fields;
}

// Without a "Title" element no property is created, while an empty element creates one with empty
// text. Only the first child node of the title is read.
void KFbxUIDefinitionReader::ReadPageInfo(KFbxXmlNodePtr pageInfo, KFbxUIDefinition* definition) {
  KFbxXmlNodePtr title = KFbxXmlFindChild(pageInfo, "Title");
  if (!title) return;
  const xmlNodePtr text = title->children;
  xmlChar* content = text ? xmlNodeGetContent(text) : nullptr;
  UiSetTextProperty(definition, "Title", UiTrimmed(UiText(content)));
  if (content) xmlFree(content);
}

// A parent is connected and given its attributes before its children are created, and its name
// becomes the prefix of theirs.
void KFbxUIDefinitionReader::CreateWidgets(KFbxXmlNodePtr first, KFbxObject* parent) {
  for (xmlNodePtr node = first; node; node = node->next) {
    // Text and comment nodes sit in the same sibling list and make no widgets.
    if (node->type != XML_ELEMENT_NODE) continue;
    KFbxObject* widget = CreateWidget(node, parent->GetName());
    // Skipping here also skips everything nested in the element, since the recursion comes later
    // in the loop.
    if (!widget) continue;
    parent->ConnectSrcObject(widget);
    SetWidgetAttributes(node, widget);
    if (node->children) CreateWidgets(node->children, widget);
  }
}

KFbxObject* KFbxUIDefinitionReader::CreateWidget(KFbxXmlNodePtr element, const char* parentName) {
  // Under the parent "Skin", an element with id "Gain" is named "Skin::Gain". Without an id it
  // becomes "Skin::", so such siblings share one name.
  const std::string name = std::string(parentName ? parentName : "") + "::" + GetElementId(element).Text();
  const KFbxClassHandle kind = KFbxKitManager::FindClass(UiWidgetClassName(element).c_str());
  if (kind.IsValid()) return mManager->CreateObject(kind, name.c_str());
  return KFbxUIWidgetDefinition::Create(mManager, name.c_str());
}

void KFbxUIDefinitionReader::SetWidgetAttributes(KFbxXmlNodePtr element, KFbxObject* widget) {
  for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
    xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
    // An attribute with no text can yield a null value and is stored as an empty string. The "id"
    // attribute is stored like the others, besides being part of the name.
    UiSetTextProperty(widget, UiText(attribute->name), value ? UiText(value) : "");
    if (value) xmlFree(value);
  }
}

// Stricter than CreateWidgets, which falls back to a plain widget for an unknown kind. The walk
// ends at the first element without a class.
bool KFbxUIDefinitionReader::CheckWidgetClasses(KFbxXmlNodePtr first) const {
  for (xmlNodePtr node = first; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (!KFbxKitManager::FindClass(UiWidgetClassName(node).c_str()).IsValid()) return false;
    if (node->children && !CheckWidgetClasses(node->children)) return false;
  }
  return true;
}

bool KFbxUIDefinitionReader::CheckFile(KFbxXmlNodePtr node) const {
  KFbxXmlNodePtr page = KFbxXmlFindElement(node, "tvlui");
  if (!page) return false;
  KFbxXmlNodePtr fields = KFbxXmlFindChild(page, "Fields");
  // A page with no fields passes because there is no widget to check, though Fill also wants
  // "PageInfo" when "Fields" is absent.
  return !fields || !fields->children || CheckWidgetClasses(fields->children);
}

// A missing id and an empty one look the same to the caller.
KString KFbxUIDefinitionReader::GetElementId(KFbxXmlNodePtr element) {
  xmlChar* id = element ? xmlGetProp(element, reinterpret_cast<const xmlChar*>("id")) : nullptr;
  KString text(id ? UiText(id) : "");
  if (id) xmlFree(id);
  return text;
}
