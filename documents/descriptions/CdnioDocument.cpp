/*
 * Turns translator descriptions into typed elements and writes their attributes back. While
 * parsing, both attach overrides of the parser go through Read, which matches the tag, creates the
 * element through its parent's add method and hands each attribute to that element's setter. The
 * add methods put a new element in the generic child list and also record it in the parent's typed
 * list or slot. Enumerated attributes are numbers in memory and words in the file, converted
 * through the word tables in both directions.
 */
#include "documents/descriptions/CdnioDocument.h"

#include "documents/xml/CxmlFormatter.h"

#include <array>
#include <functional>

namespace zp {
inline namespace documents {

namespace {

// The position in each table is the enumeration value minus one, so the order must follow the
// enumerations in CdnioElements.h. For example, "markers" at index 4 stands for kCdnioMarkers,
// which is 5.
constexpr std::array<std::u16string_view, 6> kItems{u"cameras",  u"models",  u"materials",
                                                    u"locators", u"markers", u"environment"};
constexpr std::array<std::u16string_view, 4> kSettings{u"unsupported", u"disabled", u"enabled", u"locked"};
constexpr std::array<std::u16string_view, 7> kFormats{u"jpg", u"png", u"pnm", u"tga", u"tif", u"pic", u"exr"};

// Values count from 1: in kSettings, 3 gives table[2], "enabled", while 0 and 5 give an empty
// view. The view refers to a literal, so it stays valid for the whole run.
template <std::size_t N> std::u16string_view WordOf(const std::array<std::u16string_view, N>& table, std::uint32_t v) {
  return v >= 1 && v <= N ? table[v - 1] : std::u16string_view();
}

// The reverse of WordOf: "png" is found at index 1 of kFormats and gives 2. Case matters, so "PNG"
// gives the fallback.
template <std::size_t N>
std::uint32_t ValueOf(const std::array<std::u16string_view, N>& table, std::u16string_view w, std::uint32_t fallback) {
  for (std::size_t i = 0; i < N; ++i)
    if (table[i] == w) return static_cast<std::uint32_t>(i + 1);
  return fallback;
}

template <class T> T* CreateChild(CxmlElement* parent) {
  auto* c = new T;
  parent->AddChild(c);
  return c;
}

}  // namespace

std::u16string_view CdnioFeatureItemWord(std::uint32_t v) { return WordOf(kItems, v); }
std::uint32_t CdnioFeatureItemOf(std::u16string_view w) { return ValueOf(kItems, w, 0); }
std::u16string_view CdnioFeatureSettingWord(std::uint32_t v) { return WordOf(kSettings, v); }
// An unknown or empty word counts as enabled, the same value a new CdnioFeature starts with,
// whereas the other two lookups answer 0.
std::uint32_t CdnioFeatureSettingOf(std::u16string_view w) { return ValueOf(kSettings, w, kCdnioEnabled); }
std::u16string_view CdnioImageFormatWord(std::uint32_t v) { return WordOf(kFormats, v); }
std::uint32_t CdnioImageFormatOf(std::u16string_view w) { return ValueOf(kFormats, w, 0); }

void CdnioFileExtension::WriteAttributes(CxmlFormatter& f) const { f.WriteStringAttribute(u"string", m_string); }

void CdnioTargetFormat::WriteAttributes(CxmlFormatter& f) const {
  // Owner and version are left out when empty; the title is written even when it is empty.
  if (!m_owner.IsEmpty()) f.WriteStringAttribute(u"owner", m_owner);
  f.WriteStringAttribute(u"title", m_title);
  if (!m_version.IsEmpty()) f.WriteStringAttribute(u"version", m_version);
}

CdnioFileExtension* CdnioTargetFormat::AddExtension() {
  auto* c = CreateChild<CdnioFileExtension>(this);
  m_extensions.push_back(c);
  return c;
}

void CdnioTranslator::WriteAttributes(CxmlFormatter& f) const {
  if (!m_vendor.IsEmpty()) f.WriteStringAttribute(u"vendor", m_vendor);
  if (!m_version.IsEmpty()) f.WriteStringAttribute(u"version", m_version);
  f.WriteStringAttribute(u"dnml", m_dnmlVersion);
  f.WriteStringAttribute(u"command", m_command);
}

CdnioTargetFormat* CdnioTranslator::CreateTargetFormat() {
  auto* c = CreateChild<CdnioTargetFormat>(this);
  // Only the first target fills the slot. A later one is still added as a child and returned, but
  // GetTargetFormat keeps answering the first.
  if (!m_target) m_target = c;
  return c;
}

void CdnioFeature::WriteAttributes(CxmlFormatter& f) const {
  f.WriteStringAttribute(u"item", CdnioFeatureItemWord(m_item));
  // The default setting is not written. Reading stays consistent because a feature without the
  // attribute keeps its initial kCdnioEnabled; changing that initial value would change the
  // meaning of files already written.
  if (m_setting != kCdnioEnabled) f.WriteStringAttribute(u"setting", CdnioFeatureSettingWord(m_setting));
}

void CdnioImageFormat::WriteAttributes(CxmlFormatter& f) const {
  f.WriteStringAttribute(u"format", CdnioImageFormatWord(m_format));
}

CdnioTranslator* CdnioImporter::AddTranslator() {
  auto* c = CreateChild<CdnioTranslator>(this);
  if (!m_translator) m_translator = c;
  return c;
}

CdnioTranslator* CdnioExporter::AddTranslator() {
  auto* c = CreateChild<CdnioTranslator>(this);
  if (!m_translator) m_translator = c;
  return c;
}

CdnioFeature* CdnioExporter::AddFeature() {
  auto* c = CreateChild<CdnioFeature>(this);
  m_features.push_back(c);
  return c;
}

CdnioImageFormat* CdnioExporter::AddImageFormat() {
  auto* c = CreateChild<CdnioImageFormat>(this);
  m_imageFormats.push_back(c);
  return c;
}

void CdnioRoot::WriteAttributes(CxmlFormatter& f) const { f.WriteStringAttribute(u"version", m_version); }

CdnioImporter* CdnioRoot::AddImporter() {
  auto* c = CreateChild<CdnioImporter>(this);
  m_importers.push_back(c);
  return c;
}

CdnioExporter* CdnioRoot::AddExporter() {
  auto* c = CreateChild<CdnioExporter>(this);
  m_exporters.push_back(c);
  return c;
}

CdnioRoot* CdnioDocument::CreateRoot() {
  // Tested before anything is allocated, so a refused call leaves the document as it was.
  if (GetRoot()) return nullptr;
  auto* root = new CdnioRoot;
  SetRoot(root);
  m_root = root;
  return root;
}

// ---------------------------------------------------------------- reading

CxmlElement* CdnioParser::AttachStartTag(const CxmlStartTag& tag, CxmlElement* parent) {
  bool known = false;
  CxmlElement* e = Read(tag, parent, known);
  // The test is on known, not on the pointer: a null for a known tag means the element was
  // refused, and falling back to the base class then would attach it as a generic one.
  return known ? e : CxmlParser::AttachStartTag(tag, parent);
}

CxmlElement* CdnioParser::AttachElement(CxmlElement* element, CxmlElement* parent) {
  bool known = false;
  // Read takes only the tag and attributes from the given element, so for a known tag the result
  // is a newly made typed element, not the one passed in.
  CxmlElement* e = Read(CxmlElementStartTag(*element), parent, known);
  return known ? e : CxmlParser::AttachElement(element, parent);
}

namespace {

// Creates T for a known tag: through the expected parent's creator, as a plain
// child under any other parent, or as the document's root at top level.
template <class T, class P, class Make> T* Obtain(CxmlDocument* doc, CxmlElement* parent, int parentType, Make make) {
  if (!parent) {
    // A document has one root, so a second top-level element is refused with null.
    if (!doc || doc->GetRoot()) return nullptr;
    auto* e = new T;
    doc->SetRoot(e);
    return e;
  }
  // The type code is what makes the static_cast valid: P must be the class whose GetTypeCode
  // returns parentType.
  if (parent->GetTypeCode() == parentType) return make(static_cast<P*>(parent));
  auto* e = new T;
  parent->AddChild(e);
  return e;
}

}  // namespace

CxmlElement* CdnioParser::Read(const CxmlStartTag& tag, CxmlElement* parent, bool& known) {
  const std::u16string_view name = tag.GetTag();
  CxmlDocument* doc = GetDocument();
  // Set ahead of the tag tests so that each early null return below still counts as a known tag;
  // only the final else clears it.
  known = true;
  CxmlElement* x = nullptr;
  // The attribute reader of the element made; false for a generic attribute.
  std::function<bool(const CxmlAttributeView&)> set;
  if (name == CdnioRoot::kTag) {
    CdnioRoot* r = nullptr;
    if (!parent) {
      // A CdnioDocument must get its root through CreateRoot, which also sets the typed root.
      // Other documents only get the generic root. Obtain never sets the typed root, so a file
      // whose outermost tag is a translator leaves GetTypedRoot null.
      auto* d = dynamic_cast<CdnioDocument*>(doc);
      if (d)
        r = d->CreateRoot();
      else if (doc && !doc->GetRoot()) {
        r = new CdnioRoot;
        doc->SetRoot(r);
      }
    } else {
      // A root tag nested in another element becomes a plain child and does not touch the
      // document's typed root.
      r = CreateChild<CdnioRoot>(parent);
    }
    if (!r) return nullptr;
    x = r;
    set = [r](const CxmlAttributeView& a) {
      if (a.name != u"version") return false;
      r->SetVersion(CdnString(a.value));
      return true;
    };
  } else if (name == CdnioImporter::kTag) {
    // No attribute reader is set for importers and exporters, so whatever attributes they carry
    // are kept as generic ones.
    x = Obtain<CdnioImporter, CdnioRoot>(doc, parent, kCdnioTypeRoot, [](CdnioRoot* p) { return p->AddImporter(); });
  } else if (name == CdnioExporter::kTag) {
    x = Obtain<CdnioExporter, CdnioRoot>(doc, parent, kCdnioTypeRoot, [](CdnioRoot* p) { return p->AddExporter(); });
  } else if (name == CdnioTranslator::kTag) {
    CdnioTranslator* t = nullptr;
    // A translator has two possible typed parents and Obtain checks just one, so the importer is
    // handled first and Obtain covers the exporter, other parents and the top level.
    if (parent && parent->GetTypeCode() == kCdnioTypeImporter)
      t = static_cast<CdnioImporter*>(parent)->AddTranslator();
    else
      t = Obtain<CdnioTranslator, CdnioExporter>(doc, parent, kCdnioTypeExporter,
                                                 [](CdnioExporter* p) { return p->AddTranslator(); });
    x = t;
    if (t)
      set = [t](const CxmlAttributeView& a) {
        if (a.name == u"vendor")
          t->SetVendor(CdnString(a.value));
        else if (a.name == u"version")
          t->SetVersion(CdnString(a.value));
        else if (a.name == u"dnml")
          t->SetDnmlVersion(CdnString(a.value));
        else if (a.name == u"command")
          t->SetCommand(CdnString(a.value));
        else
          return false;
        return true;
      };
  } else if (name == CdnioTargetFormat::kTag) {
    auto* t = Obtain<CdnioTargetFormat, CdnioTranslator>(doc, parent, kCdnioTypeTranslator,
                                                         [](CdnioTranslator* p) { return p->CreateTargetFormat(); });
    x = t;
    if (t)
      set = [t](const CxmlAttributeView& a) {
        if (a.name == u"owner")
          t->SetOwner(CdnString(a.value));
        else if (a.name == u"title")
          t->SetTitle(CdnString(a.value));
        else if (a.name == u"version")
          t->SetVersion(CdnString(a.value));
        else
          return false;
        return true;
      };
  } else if (name == CdnioFileExtension::kTag) {
    auto* e = Obtain<CdnioFileExtension, CdnioTargetFormat>(doc, parent, kCdnioTypeTargetFormat,
                                                            [](CdnioTargetFormat* p) { return p->AddExtension(); });
    x = e;
    if (e)
      set = [e](const CxmlAttributeView& a) {
        if (a.name != u"string") return false;
        e->SetString(CdnString(a.value));
        return true;
      };
  } else if (name == CdnioFeature::kTag) {
    auto* f = Obtain<CdnioFeature, CdnioExporter>(doc, parent, kCdnioTypeExporter,
                                                  [](CdnioExporter* p) { return p->AddFeature(); });
    x = f;
    if (f)
      set = [f](const CxmlAttributeView& a) {
        // A word outside the table is still taken as the item and stored as 0; it does not reach
        // the generic attributes.
        if (a.name == u"item")
          f->SetItem(CdnioFeatureItemOf(a.value));
        else if (a.name == u"setting")
          f->SetSetting(CdnioFeatureSettingOf(a.value));
        else
          return false;
        return true;
      };
  } else if (name == CdnioImageFormat::kTag) {
    auto* f = Obtain<CdnioImageFormat, CdnioExporter>(doc, parent, kCdnioTypeExporter,
                                                      [](CdnioExporter* p) { return p->AddImageFormat(); });
    x = f;
    if (f)
      set = [f](const CxmlAttributeView& a) {
        if (a.name != u"format") return false;
        f->SetFormat(CdnioImageFormatOf(a.value));
        return true;
      };
  } else {
    // The base class takes over for this tag, and no element has been created here.
    known = false;
    return nullptr;
  }
  if (!x) return nullptr;
  for (std::size_t i = 0; i < tag.GetAttributeCount(); ++i) {
    const CxmlAttributeView a = tag.GetAttribute(i);
    // An empty std::function throws when called, so set is tested first. Attributes the reader
    // declines are kept under their own name and value, for instance a "note" on a translator.
    if (!set || !set(a)) x->AddAttribute(CdnString(a.name), CdnString(a.value));
  }
  return x;
}

}  // namespace documents
}  // namespace zp
