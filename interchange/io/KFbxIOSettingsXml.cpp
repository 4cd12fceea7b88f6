// The option tree's XML preset files, through libxml2. An element per
// property: "UIH", "UID", "UIG" (and "UIBG", "UIX", "UIP" where they apply)
// flag attributes, "lbENU" the label, "dt" the data type name and "v" the
// value; enumerations add "enumSelected" and "enumItem_<i>".

#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxUserFolders.h"

#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/base/strings/KTextNumbers.h"
#include "interchange/base/time/KTime.h"
#include "interchange/components/rmUtil/rmFileBeside.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The bit behind the "UIX" attribute. Writing tests it and reading sets or clears it, so both
// sides must use the same value.
constexpr uint32_t kXmlFlagX = 0x0400;

const char* XmlText(const xmlChar* text) { return reinterpret_cast<const char*>(text); }
const xmlChar* XmlName(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

void SetXmlAttribute(xmlNodePtr node, const char* name, const std::string& value) {
  xmlNewProp(node, XmlName(name), XmlName(value.c_str()));
}

// Matches any name that contains "password", whatever its case, so "Old_PassWord2" counts too. The
// writer leaves such an option out together with everything below it. Only ASCII letters are
// folded, which keeps the test independent of the locale.
bool IsPasswordOption(const KFbxProperty& property) {
  const std::string name = property.GetName().Text();
  std::string lower;
  for (char c : name)
    lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.find("password") != std::string::npos;
}

// "%g" keeps six significant digits: 0.5 is written as "0.5" and 1234567 as "1.23457e+06".
// Trailing zeros are dropped, and the longest result fits easily in the buffer.
std::string XmlNumberText(double value) {
  char text[40];
  std::snprintf(text, sizeof(text), "%g", value);
  // The C library prints in the C locale unless the program changed it.
  for (char* c = text; *c; ++c)
    if (*c == ',') *c = '.';
  return text;
}

// Writes the property and then, by recursion, its children. A skipped property takes its whole
// subtree with it. With a null parent the element becomes the document's root, so skipping the
// first property leaves a document with no root at all.
void WritePropertyElement(const KFbxProperty& property, xmlDocPtr document, xmlNodePtr parent, const char* name) {
  if (property.HasFlag(eKFbxSkipOnWrite) || IsPasswordOption(property)) return;
  xmlNodePtr node = xmlNewNode(nullptr, XmlName(name));
  if (parent)
    xmlAddChild(parent, node);
  else
    xmlDocSetRootElement(document, node);
  const bool group = property.HasFlag(eKFbxUiG);
  // A type without a name becomes empty text. It then matches no branch below, so the element gets
  // an empty "dt" and no "v", and reading leaves the property's value alone.
  const std::string type = property.GetDataType().GetName() ? property.GetDataType().GetName() : "";
  SetXmlAttribute(node, "UIH", property.HasFlag(eKFbxUiH) ? "1" : "0");
  SetXmlAttribute(node, "UID", property.HasFlag(eKFbxUiOff) ? "1" : "0");
  SetXmlAttribute(node, "UIG", group ? "1" : "0");
  if (type == "Bool") SetXmlAttribute(node, "UIBG", property.HasFlag(eKFbxUiBG) ? "1" : "0");
  if (group || property.HasFlag(eKFbxUiBG)) SetXmlAttribute(node, "UIX", property.HasFlag(kXmlFlagX) ? "1" : "0");
  if (group) SetXmlAttribute(node, "UIP", property.HasFlag(eKFbxUiP) ? "1" : "0");
  SetXmlAttribute(node, "lbENU", property.GetLabel().Text());
  if (!group) {
    SetXmlAttribute(node, "dt", type);
    if (type == "Bool") {
      bool value = false;
      property.GetValue(&value, eKFbxBool);
      SetXmlAttribute(node, "v", value ? "1" : "0");
    } else if (type == "Integer") {
      int32_t value = 0;
      property.GetValue(&value, eKFbxInteger);
      SetXmlAttribute(node, "v", std::to_string(value));
      // Limits are held as doubles. The cast drops the fraction, so a minimum of 2.9 is written as
      // "2". The 64-bit type leaves room for limits outside the range of int32_t.
      if (property.HasMinLimit()) SetXmlAttribute(node, "min", std::to_string(int64_t(property.GetMinLimit())));
      if (property.HasMaxLimit()) SetXmlAttribute(node, "max", std::to_string(int64_t(property.GetMaxLimit())));
    } else if (type == "Number") {
      double value = 0.0;
      property.GetValue(&value, eKFbxNumber);
      SetXmlAttribute(node, "v", XmlNumberText(value));
      if (property.HasMinLimit()) SetXmlAttribute(node, "min", XmlNumberText(property.GetMinLimit()));
      if (property.HasMaxLimit()) SetXmlAttribute(node, "max", XmlNumberText(property.GetMaxLimit()));
    } else if (type == "Time") {
      KTime value;
      property.GetValue(&value, eKFbxTime);
      char text[KTime::kTimeStringSize];
      SetXmlAttribute(node, "v", value.GetTimeString(text, sizeof(text)));
    } else if (type == "KString" || type == "Warning") {
      KString value;
      property.GetValue(&value, eKFbxString);
      SetXmlAttribute(node, "v", value.Text());
    } else if (type == "Enum" || type == "Vazez") {
      int32_t index = 0;
      property.GetValue(&index, eKFbxEnum);
      // The selection is stored twice, as item text and as an index, because the reader prefers
      // the text. An index outside the list has no text, so "enumSelected" is left out and "v"
      // alone records it.
      if (index >= 0 && index < property.GetEnumCount())
        SetXmlAttribute(node, "enumSelected", property.GetEnumValue(index));
      SetXmlAttribute(node, "v", std::to_string(index));
      for (int i = 0; i < property.GetEnumCount(); ++i)
        SetXmlAttribute(node, ("enumItem_" + std::to_string(i)).c_str(), property.GetEnumValue(i));
    }
  }
  // Children are added after the attributes, under their own property names. ApplyXmlElement
  // passes these names to FindChild, so renaming an option cuts it off from presets already
  // written.
  for (KFbxProperty child = property.GetChild(); child.IsValid(); child = child.GetSibling())
    WritePropertyElement(child, document, node, child.GetName().Text());
}

// libxml2's indent switch is process-wide: set and restored under a lock.
std::mutex& XmlIndentLock() {
  static std::mutex lock;
  return lock;
}

// Written beside the file and renamed over it once whole: a failed write
// keeps the file that was at the name and leaves nothing beside it.
bool SaveXmlDocument(xmlDocPtr document, const char* path) {
  // Another user's link at the name is not written through (in a shared
  // folder it names a file of the user's that nobody asked for).
  struct stat link {};
  // lstat looks at the link itself and not at its target, so the owner tested is the link's. Links
  // owned by the effective user or by root are accepted, as is a path where nothing exists yet.
  if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid != ::geteuid() && link.st_uid != 0)
    return false;
  // When path cannot be replaced by a rename, output is path itself and the document is written
  // straight into it. An empty name means no file could be created beside it, and the save ends
  // before anything is written.
  const bool beside = rmFileReplaceableByRename(path);
  const std::string output = beside ? rmFileCreateBeside(path) : std::string(path);
  if (output.empty()) return false;
  int written = -1;
  {
    std::lock_guard<std::mutex> lock(XmlIndentLock());
    const int indent = xmlIndentTreeOutput;
    xmlIndentTreeOutput = 1;
    // The result is a byte count, or -1 on failure. The last argument asks for formatted output,
    // but libxml2 indents only while xmlIndentTreeOutput is nonzero, hence the switch around this
    // call.
    written = xmlSaveFormatFileEnc(output.c_str(), document, "utf-8", 1);
    xmlIndentTreeOutput = indent;
  }
  if (!beside) return written >= 0;
  if (written < 0) {
    std::remove(output.c_str());
    return false;
  }
  return rmFilePlaceOver(output, path);
}

// xmlGetProp hands back an allocated copy, which is freed here once its text is in out. A missing
// attribute gives false and leaves out as it was; an empty one gives true and empty text.
bool XmlAttribute(xmlNodePtr node, const char* name, std::string& out) {
  xmlChar* value = xmlGetProp(node, XmlName(name));
  if (!value) return false;
  out = XmlText(value);
  xmlFree(value);
  return true;
}

// A missing attribute leaves the flag alone, so a preset may state just some of them. When it is
// present, "1" sets the flag and any other text clears it.
void ApplyXmlFlag(xmlNodePtr node, KFbxProperty& property, const char* name, uint32_t flag) {
  std::string value;
  if (XmlAttribute(node, name, value)) property.ModifyFlag(flag, value == "1");
}

// The loop ends where the shorter text ends. The last comparison then holds only if both ended
// there: "Mesh" against "mesh" is equal, while "Mesh" against "Mesh2" compares the terminator with
// '2' and fails.
bool SameTextIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// Applies one element to a property that already exists, then descends. No properties are created,
// and those the file does not mention keep their flags and values.
void ApplyXmlElement(KFbxIOSettings& settings, xmlNodePtr node, KFbxProperty& property) {
  std::string label;
  // The label table's English label; the property's own label stays.
  if (XmlAttribute(node, "lbENU", label)) settings.SetLabel(property, KFbxIOSettings::eEnglish, label.c_str());
  ApplyXmlFlag(node, property, "UIG", eKFbxUiG);
  ApplyXmlFlag(node, property, "UIBG", eKFbxUiBG);
  ApplyXmlFlag(node, property, "UID", eKFbxUiOff);
  ApplyXmlFlag(node, property, "UIH", eKFbxUiH);
  ApplyXmlFlag(node, property, "UIX", kXmlFlagX);
  ApplyXmlFlag(node, property, "UIP", eKFbxUiP);
  std::string type, value, text;
  // The value is parsed by the type the file names, not by the property's own type. Without "dt"
  // the type stays empty and a "v" is handed over as a string by the last branch.
  XmlAttribute(node, "dt", type);
  if (XmlAttribute(node, "v", value)) {
    if (type == "Bool") {
      const bool flag = value == "1";
      property.SetValue(&flag, eKFbxBool);
    } else if (type == "Integer") {
      // strtol stops at the first character that is not part of a number: "12abc" gives 12 and
      // "abc" gives 0.
      const int32_t number = int32_t(std::strtol(value.c_str(), nullptr, 10));
      property.SetValue(&number, eKFbxInteger);
      if (XmlAttribute(node, "min", text)) property.SetMinLimit(double(std::strtol(text.c_str(), nullptr, 10)));
      if (XmlAttribute(node, "max", text)) property.SetMaxLimit(double(std::strtol(text.c_str(), nullptr, 10)));
    } else if (type == "Number") {
      const double number = KFbxParseDouble(value.c_str());
      property.SetValue(&number, eKFbxNumber);
      if (XmlAttribute(node, "min", text)) property.SetMinLimit(KFbxParseDouble(text.c_str()));
      if (XmlAttribute(node, "max", text)) property.SetMaxLimit(KFbxParseDouble(text.c_str()));
    } else if (type == "Time") {
      KTime time;
      time.SetTimeString(value.c_str());
      property.SetValue(&time, eKFbxTime);
    } else if (type == "Enum" || type == "Vazez") {
      // Reading stops at the first missing index, so with items 0, 1 and 3 the last is not seen.
      // Items new to the property are appended and existing ones are neither removed nor moved,
      // which keeps current indices valid.
      for (int i = 0; XmlAttribute(node, ("enumItem_" + std::to_string(i)).c_str(), text); ++i) {
        bool present = false;
        for (int k = 0; k < property.GetEnumCount() && !present; ++k)
          present = SameTextIgnoringCase(property.GetEnumValue(k), text.c_str());
        if (!present) property.AddEnumValue(text.c_str());
      }
      // The selection is set in rising order of preference: 0, then the index in "v", then the
      // item whose text equals "enumSelected". With items mm, m, cm, a file holding v="1" and
      // enumSelected="cm" sets 0, 1 and finally 2, so a reordered list still selects the right
      // item. This match is case-sensitive; without a match the index stands.
      int32_t index = 0;
      property.SetValue(&index, eKFbxEnum);
      index = int32_t(std::strtol(value.c_str(), nullptr, 10));
      property.SetValue(&index, eKFbxEnum);
      if (XmlAttribute(node, "enumSelected", text))
        for (int k = 0; k < property.GetEnumCount(); ++k)
          if (std::strcmp(property.GetEnumValue(k), text.c_str()) == 0) {
            property.SetValue(&k, eKFbxEnum);
            break;
          }
    } else if (type == "Presets" || type == "Statistics" || type == "Units") {
      // Values of the registered types are not kept in files.
    } else {
      const KString string(value.c_str());
      property.SetValue(&string, eKFbxString);
    }
  }
  for (xmlNodePtr child = node->children; child; child = child->next) {
    // The indentation the writer adds comes back as text nodes between the elements, and these are
    // passed over.
    if (child->type != XML_ELEMENT_NODE) continue;
    KFbxProperty target = property.FindChild(XmlText(child->name));
    if (target.IsValid()) ApplyXmlElement(settings, child, target);
  }
}

}  // namespace

bool KFbxIOSettings::WriteXmlFile(const char* path) {
  if (!path || !*path) return false;
  xmlDocPtr document = xmlNewDoc(XmlName("1.0"));
  if (!document) return false;
  WritePropertyElement(RootProperty(), document, nullptr, "IOSRoot");
  const bool saved = SaveXmlDocument(document, path);
  xmlFreeDoc(document);
  return saved;
}

bool KFbxIOSettings::WriteXmlFile(const char* path, const char* optionPath) {
  KFbxProperty option = FindOption(optionPath);
  if (!option.IsValid() || !path || !*path) return false;
  xmlDocPtr document = xmlNewDoc(XmlName("1.0"));
  if (!document) return false;
  WritePropertyElement(option, document, nullptr, option.IsRoot() ? "IOSRoot" : option.GetName().Text());
  // An option the writer skips leaves the document without a root. The test then returns false
  // before the file at path is touched.
  const bool saved = xmlDocGetRootElement(document) && SaveXmlDocument(document, path);
  xmlFreeDoc(document);
  return saved;
}

// True means that the file parsed and has a root element, even when that element names no known
// option and nothing was applied. Options are changed in place as the elements are visited.
bool KFbxIOSettings::ReadXmlFile(const char* path) {
  if (!path || !*path) return false;
  // No network, no entity substitution, no DTD loading.
  xmlDocPtr document = xmlReadFile(path, nullptr, XML_PARSE_NONET);
  if (!document) return false;
  xmlNodePtr root = xmlDocGetRootElement(document);
  KFbxProperty option = root ? FindOption(XmlText(root->name)) : KFbxProperty();
  if (option.IsValid()) ApplyXmlElement(*this, root, option);
  xmlFreeDoc(document);
  return root != nullptr;
}

namespace {

// An empty result means there is no documents folder, and both callers then fail without touching
// a file. Null arguments count as empty text. No separator is added before folder; the double
// slash before fileName is read as a single one by the file system.
KString DocumentsPresetPath(const char* folder, const char* fileName) {
  KString documents = KFbxGetUserDocumentsFolder();
  if (documents.IsEmpty()) return documents;
  return documents + KString(folder ? folder : "") + KString("//") + KString(fileName ? fileName : "");
}

}  // namespace

bool KFbxIOSettings::WriteXmlFileToDocuments(const char* folder, const char* fileName, const char* optionPath) {
  KString path = DocumentsPresetPath(folder, fileName);
  return !path.IsEmpty() && WriteXmlFile(path.Text(), optionPath);
}

bool KFbxIOSettings::ReadXmlFileFromDocuments(const char* folder, const char* fileName) {
  KString path = DocumentsPresetPath(folder, fileName);
  return !path.IsEmpty() && ReadXmlFile(path.Text());
}

int KFbxIOSettings::DetectInstalledLanguage(const char* productKey) { return KFbxDetectInstalledLanguage(productKey); }
