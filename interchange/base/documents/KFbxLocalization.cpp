// The localisation manager's operations and the XLIFF files of its tables.

#include "interchange/base/documents/KFbxXml.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/strings/KFbxTranslationTable.h"

#include <libxml/tree.h>

#include <cstring>
#include <iterator>
#include <mutex>

namespace {

using LocalizationGuard = std::lock_guard<std::recursive_mutex>;

// A missing attribute and an empty one both answer the empty string. libxml2 hands out an
// allocated copy, which has to be freed here.
KString XliffAttribute(xmlNodePtr node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  KString text(value ? reinterpret_cast<const char*>(value) : "");
  xmlFree(value);
  return text;
}

// "xml:lang" lives in the XML namespace.
KString XliffLanguageAttribute(xmlNodePtr node) {
  xmlChar* value = xmlGetNsProp(node, reinterpret_cast<const xmlChar*>("lang"), XML_XML_NAMESPACE);
  KString text(value ? reinterpret_cast<const char*>(value) : "");
  xmlFree(value);
  return text;
}

// libxml2 keeps the namespace prefix apart from the name, so an element written with a prefix
// matches as well.
bool XliffIs(xmlNodePtr node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The text of the node's first child when that child is a text node.
bool XliffFirstText(xmlNodePtr node, KString& out) {
  // A node that starts with markup answers false and leaves out untouched; text after the first
  // child is not read.
  xmlNodePtr child = node->children;
  if (!child || (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE)) return false;
  out = reinterpret_cast<const char*>(child->content ? child->content : reinterpret_cast<const xmlChar*>(""));
  return true;
}

// Walks the tree in document order and carries the latest id and source text along, so that a
// "target" met later can be stored under them. The source therefore has to stand before its target
// in the file.
struct XliffWalk {
  KFbxTranslationTable* table;
  KString id;
  KString source;

  // Answers whether the element's children are visited.
  bool Step(xmlNodePtr node) {
    if (XliffIs(node, "file")) {
      // Only files translated from English count. For a table named "fr", a target language of
      // "fr" or none at all is entered, while "de" skips the whole element.
      if (XliffAttribute(node, "source-language") != "en") return false;
      const KString target = XliffAttribute(node, "target-language");
      return target.IsEmpty() || target == table->GetName();
    }
    if (XliffIs(node, "trans-unit")) {
      id = XliffAttribute(node, "id");
    } else if (XliffIs(node, "source")) {
      const KString language = XliffLanguageAttribute(node);
      // Source text marked as another language is dropped, since entries are keyed by the English
      // text.
      if (!language.IsEmpty() && language != "en")
        source.Clear();
      else
        XliffFirstText(node, source);
    } else if (XliffIs(node, "target")) {
      // Without an id or a source there is no key to store the translation under.
      if (id.IsEmpty() && source.IsEmpty()) return true;
      const KString language = XliffLanguageAttribute(node);
      KString target;
      if ((language.IsEmpty() || language == table->GetName()) && XliffFirstText(node, target))
        table->AddEntry(id.Text(), source.Text(), target.Text());
    }
    return true;
  }

  // Recurses into children but loops over siblings, so the recursion goes only as deep as the
  // nesting. A refused element loses its subtree, and its siblings are still visited.
  void Walk(xmlNodePtr node) {
    for (; node; node = node->next)
      if (Step(node)) Walk(node->children);
  }
};

// A language name must stay one file-name part of the folder.
bool IsPlainLanguageName(const char* language) {
  // Guards the language text before LoadLanguage builds a file name from it: "fr" and "pt-BR"
  // pass, "../fr" does not.
  return !std::strchr(language, '/') && !std::strchr(language, '\\') && !std::strstr(language, "..");
}

}  // namespace

// ---- Translation tables ----------------------------------------------------------

KString KFbxTranslationTableHolder::Translate(const char* text, const char* defaultText) const {
  // Falls back in order from the entry to the default text, then to the text itself: asking for
  // "Save" with a null default and no entry answers "Save".
  if (text && *text)
    if (const KFbxTranslationTable::Entry* entry = mTable->FindEntry(text)) return KString(entry->value);
  return KString(defaultText ? defaultText : (text ? text : ""));
}

bool KFbxTranslationTableHolder::HasTranslation(const char* text) const {
  return text && *text && mTable->FindEntry(text) != nullptr;
}

// The three outputs are left unchanged when the index has no entry.
bool KFbxTranslationTableHolder::GetEntry(int index, KString& id, KString& source, KString& target) const {
  const KFbxTranslationTable::Entry* entry = mTable->GetEntryAt(index);
  if (!entry) return false;
  id = entry->first;
  source = entry->second;
  target = entry->value;
  return true;
}

// Adds to the entries the table already has. True means that the document could be parsed, even
// when none of its file elements suited the table's language.
bool KFbxTranslationTableHolder::ReadXliff(const char* path) {
  if (!mTable || !path || !KFbxFileExists(path)) return false;
  KFbxXmlDocPtr document = KFbxXmlReadFile(path, 0);
  if (!document) return false;
  XliffWalk walk{mTable, KString(), KString()};
  walk.Walk(KFbxXmlRootElement(document));
  KFbxXmlFreeDocument(document);
  return true;
}

bool KFbxTranslationTableHolder::WriteXliff(const char* path) const {
  if (!mTable || !path || !*path) return false;
  KFbxXmlWriter writer;
  writer.BeginElement("xliff");
  writer.AddAttribute("version", "1.2");
  writer.AddAttribute("xmlns", "urn:oasis:names:tc:xliff:document:1.2");
  writer.BeginElement("file");
  writer.AddAttribute("source-language", "en");
  writer.AddAttribute("target-language", mTable->GetName().Text());
  writer.AddAttribute("datatype", "FBX");
  writer.BeginElement("body");
  for (int i = 0; i < mTable->GetEntryCount(); ++i) {
    const KFbxTranslationTable::Entry* entry = mTable->GetEntryAt(i);
    writer.BeginElement("trans-unit");
    // An empty id or source is left out instead of being written as an empty attribute or element.
    if (*entry->first) writer.AddAttribute("id", entry->first);
    if (*entry->second) writer.AddElement("source", entry->second);
    writer.AddElement("target", entry->value);
    writer.EndElement();
  }
  // Closes body, file and xliff in turn.
  writer.EndElement();
  writer.EndElement();
  writer.EndElement();
  return writer.Save(path);
}

// ---- Localisation manager --------------------------------------------------------

KString KFbxLocalizationManager::GetFolder() {
  LocalizationGuard guard(mLock);
  return mFolder;
}

KString KFbxLocalizationManager::GetPrefix() {
  LocalizationGuard guard(mLock);
  return mPrefix;
}

void KFbxLocalizationManager::SetFolder(const char* folder) {
  LocalizationGuard guard(mLock);
  // Null or empty text keeps the folder set before; SetPrefix treats its text the same way.
  if (folder && *folder) mFolder = folder;
}

void KFbxLocalizationManager::SetPrefix(const char* prefix) {
  LocalizationGuard guard(mLock);
  if (prefix && *prefix) mPrefix = prefix;
}

// Lists the available languages once, from the file names alone, and then loads English if no
// language is current. The lock has to be recursive: this calls LoadLanguage, which takes the lock
// and calls back here.
void KFbxLocalizationManager::ScanLanguages() {
  LocalizationGuard guard(mLock);
  if (mScanned) return;
  const KString folder = mFolder.IsEmpty() ? KString("./") : mFolder;
  const int prefixLength = mPrefix.GetLen();
  if (mTables.size() < 2 && prefixLength > 0) {
    KFbxDirectoryScanner scanner;
    for (bool more = scanner.Open(folder.Text()); more; more = scanner.Next()) {
      if (scanner.IsFolder()) continue;
      const char* name = scanner.GetName();
      const int length = int(std::strlen(name));
      // The prefix is compared without regard to case, and a name must have more than the prefix.
      if (length <= prefixLength || KString(name, prefixLength).CompareIgnoreCase(mPrefix.Text()) != 0) continue;
      if (KFbxGetExtension(name) != mExtension) continue;
      // Skip the character after the prefix ("-"); stop before ".extension".
      const int start = prefixLength + 1;
      // With prefix "FBXASSET" and extension "xlf", "fbxasset-fr.xlf" has 15 characters: start is
      // 9, end is 15 - 3 - 1 = 11, and the two characters between are "fr".
      const int end = length - mExtension.GetLen() - 1;
      if (end <= start) continue;
      const KString language(name + start, end - start);
      // A null table marks a language that is known but not loaded yet; LoadLanguage fills it on
      // demand.
      if (mTables.emplace(language, nullptr).second) ++mCounter;
      mFiles.emplace(language, KString(name));
    }
  }
  // Must be set before the call below, since LoadLanguage starts with ScanLanguages and the two
  // would otherwise call each other without end.
  mScanned = true;
  if (!mCurrent) mCurrent = LoadLanguage("en");
}

int KFbxLocalizationManager::GetLanguageCount() {
  ScanLanguages();
  return int(mTables.size());
}

KString KFbxLocalizationManager::GetLanguageName(int index) {
  ScanLanguages();
  if (index < 0 || index >= int(mTables.size())) return KString();
  auto at = mTables.begin();
  std::advance(at, index);
  return at->first;
}

// Answers the loaded table or reads it from its file. A failure leaves the map as it was, so the
// language stays listed if the scan found it and a later call tries again.
KFbxTranslationTableHolder* KFbxLocalizationManager::LoadLanguage(const char* language) {
  LocalizationGuard guard(mLock);
  if (!language || !*language) return nullptr;
  ScanLanguages();
  const auto found = mTables.find(KString(language));
  if (found != mTables.end() && found->second) return found->second;
  // Checked before the text becomes part of a path.
  if (!IsPlainLanguageName(language)) return nullptr;
  const KString folder = mFolder.IsEmpty() ? KString("./") : mFolder;
  const auto scanned = mFiles.find(KString(language));
  KString file = mPrefix;
  file += "-";
  file += language;
  file += ".";
  file += mExtension;
  // The name found by the scan wins over the composed one, because it has the letter case the file
  // really has.
  if (scanned != mFiles.end()) file = scanned->second;
  // Named as the scan listed it, so that the file's "target-language" matches.
  KFbxTranslationTableHolder* holder =
      KFbxTranslationTableHolder::Create(found != mTables.end() ? found->first.Text() : language);
  if (!holder) return nullptr;
  if (!holder->ReadXliff(KFbxGetFullPath(folder.Text(), file.Text()).Text())) {
    KFbxTranslationTableHolder::Destroy(holder);
    return nullptr;
  }
  if (found != mTables.end()) {
    found->second = holder;
  } else {
    // A language that the scan did not list is added once its file has been read.
    mTables.emplace(KString(language), holder);
    ++mCounter;
  }
  return holder;
}

KFbxTranslationTableHolder* KFbxLocalizationManager::GetCurrentTable() {
  LocalizationGuard guard(mLock);
  ScanLanguages();
  return mCurrent;
}

// A failed load answers false and keeps the current language. The comparison with the current one
// ignores case, so "FR" does not reload "fr".
bool KFbxLocalizationManager::SetCurrentLanguage(const char* language) {
  LocalizationGuard guard(mLock);
  ScanLanguages();
  if (mCurrent && language && mCurrent->GetLanguage().CompareIgnoreCase(language) == 0) return true;
  KFbxTranslationTableHolder* holder = LoadLanguage(language);
  if (!holder) return false;
  mCurrent = holder;
  return true;
}

// Returns to the unscanned state but keeps folder and prefix, so the next query scans again.
// Tables handed out earlier are destroyed and must not be used any more.
void KFbxLocalizationManager::Reset() {
  LocalizationGuard guard(mLock);
  bool currentMapped = false;
  for (auto& [name, holder] : mTables) {
    if (holder == mCurrent) currentMapped = true;
    KFbxTranslationTableHolder::Destroy(holder);
  }
  mTables.clear();
  mFiles.clear();
  mCounter = 0;
  // A current table that is also in the map was destroyed by the loop, so it is destroyed here
  // only when the map did not hold it.
  if (!currentMapped) KFbxTranslationTableHolder::Destroy(mCurrent);
  mCurrent = nullptr;
  mScanned = false;
}
