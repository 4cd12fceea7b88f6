/*
 * Supplies creation and class ids for two object classes and, for the template class, reads an XML
 * description with libxml. A parse walks from the "templates" root through its "template" children
 * to their "extends" elements, and the names found go into the caller's list, not into
 * mExtensions. The parsed document stays with the template until the next parse or its
 * destruction.
 */
#include "interchange/scene/nodes/KFbxGenericNode.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <libxml/tree.h>

#include <cstring>

namespace {
const char* const kGenericNodeErrors[] = {"Error"};

const xmlChar* TemplateXmlText(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
}  // namespace

KFbxClassHandle KFbxGenericNode::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxGenericNode); }

KFbxGenericNode* KFbxGenericNode::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxGenericNode>(ClassId(), manager, name);
}

KFbxGenericNode* KFbxGenericNode::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxGenericNode>(ClassId(), container, name);
}

// The 1 is the number of texts in kGenericNodeErrors, so table and count change together.
KFbxGenericNode::KFbxGenericNode(KFbxKitManager* manager, const char* name)
    : KFbxObject(manager, name), mError(kGenericNodeErrors, 1) {}

KStringList KFbxGenericNode::GetTypeFlags() const {
  KStringList flags;
  flags.Add("GenericNode");
  return flags;
}

KFbxClassHandle KFbxContainerTemplate::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxContainerTemplate); }

KFbxContainerTemplate* KFbxContainerTemplate::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxContainerTemplate>(ClassId(), manager, name);
}

KFbxContainerTemplate* KFbxContainerTemplate::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxContainerTemplate>(ClassId(), container, name);
}

KFbxContainerTemplate::~KFbxContainerTemplate() { KFbxXmlFreeDocument(mDocument); }

bool KFbxContainerTemplate::ConstructProperties(bool firstOfClass) {
  const KString empty;
  const KFbxDataType text = KFbxGetBuiltInDataType(eDTKString);
  KFbxInitProperty(containerTemplateName, this, "containerTemplateName", text, eKFbxString, &empty, firstOfClass, 0);
  KFbxInitProperty(containerTemplatePath, this, "containerTemplatePath", text, eKFbxString, &empty, firstOfClass, 0);
  KFbxInitProperty(containerTemplatePackageName, this, "containerTemplatePackageName", text, eKFbxString, &empty,
                   firstOfClass, 0);
  KFbxInitProperty(containerTemplateVersion, this, "containerTemplateVersion", text, eKFbxString, &empty, firstOfClass,
                   0);
  return KFbxObject::ConstructProperties(firstOfClass);
}

void KFbxContainerTemplate::ParseTemplateFile(const char* path, std::vector<KString>& extensions) {
  // The previous document goes first, so node pointers taken from it must not be used after this
  // call.
  KFbxXmlFreeDocument(mDocument);
  mDocument = KFbxXmlReadFile(path, kKFbxXmlNoBlanks);
  KFbxXmlNodePtr root = KFbxXmlRootElement(mDocument);
  if (!root || xmlStrcmp(root->name, TemplateXmlText("templates")) != 0) return;
  // libxml lists text and comments among the children too, hence the test of the node type before
  // the name. Names are appended, so parsing two files into one list collects both.
  for (xmlNodePtr child = root->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, TemplateXmlText("template")) == 0)
      ParseExtends(child, extensions);
}

void KFbxContainerTemplate::ParseExtends(KFbxXmlNodePtr templateElement, std::vector<KString>& extensions) {
  if (!templateElement) return;
  // An "extends" element without a "template" attribute still adds an entry, an empty one, so the
  // list grows by one for each such element.
  for (xmlNodePtr child = templateElement->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, TemplateXmlText("extends")) == 0)
      extensions.push_back(GetNodeAttribute(child, "template"));
}

// A null name is stored as empty text, which keeps a std::string-like null out of the list and
// still counts as an entry.
void KFbxContainerTemplate::AddExtension(const char* name) { mExtensions.emplace_back(name ? name : ""); }

const char* KFbxContainerTemplate::GetExtension(int index) const {
  if (index < 0 || index >= GetExtensionCount()) return nullptr;
  // The text belongs to the stored entry, so the pointer must not outlive ClearExtensions or the
  // template.
  return mExtensions[size_t(index)].Text();
}

void KFbxContainerTemplate::ClearExtensions() {
  mExtensions.clear();
  // clear() alone keeps the vector's capacity; this asks for that memory back as well.
  mExtensions.shrink_to_fit();
}

KString KFbxContainerTemplate::GetNodeContent(KFbxXmlNodePtr node) {
  if (!node) return KString();
  // libxml returns a newly allocated string that the caller must release with xmlFree, so it is
  // taken over into text first.
  xmlChar* content = xmlNodeGetContent(node);
  KString text(content ? reinterpret_cast<const char*>(content) : "");
  if (content) xmlFree(content);
  return text;
}

KString KFbxContainerTemplate::GetNodeAttribute(KFbxXmlNodePtr node, const char* name) {
  if (!node || !name) return KString();
  // A missing attribute gives null and ends as empty text, so callers cannot tell it from an
  // attribute that is present but empty.
  xmlChar* value = xmlGetProp(node, TemplateXmlText(name));
  KString text(value ? reinterpret_cast<const char*>(value) : "");
  if (value) xmlFree(value);
  return text;
}
