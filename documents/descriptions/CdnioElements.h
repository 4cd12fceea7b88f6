// Elements of a translator description document (".dnio"): which translator
// program imports or exports which format, with which scene content and
// texture image formats. Typed children are owned through the generic child
// list; the typed lists and slots only refer to them. Indexed getters return
// null past the count; a slot keeps the first child created.
#pragma once

#include "documents/xml/CxmlElement.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zp {
inline namespace documents {

// Codes run on from 200, so kCdnioTypeImageFormat is 207. The parser compares them before it casts
// a parent with static_cast, so no two element classes may share a code.
enum CdnioTypeCode : int {
  kCdnioTypeRoot = 200,
  kCdnioTypeImporter,
  kCdnioTypeExporter,
  kCdnioTypeTranslator,
  kCdnioTypeTargetFormat,
  kCdnioTypeFileExtension,
  kCdnioTypeFeature,
  kCdnioTypeImageFormat,
};

// Feature items: what kind of scene content an exporter carries.
enum CdnioFeatureItem : std::uint32_t {
  // Starts at 1 because 0 means no known item. The values are positions in the word table of
  // CdnioDocument.cpp, so a new item has to be added at the same place in both.
  kCdnioCameras = 1,
  kCdnioModels,
  kCdnioMaterials,
  kCdnioLocators,
  kCdnioMarkers,
  kCdnioEnvironment
};
// Enabled is 3, the default of a new feature and the answer for an unknown word. Like the items,
// these values follow the order of their word table.
enum CdnioFeatureSetting : std::uint32_t { kCdnioUnsupported = 1, kCdnioDisabled, kCdnioEnabled, kCdnioLocked };
enum CdnioImageFormatCode : std::uint32_t {
  // Also tied to its word table: kCdnioTga is 4 and is written as the fourth word, "tga".
  kCdnioJpg = 1,
  kCdnioPng,
  kCdnioPnm,
  kCdnioTga,
  kCdnioTif,
  kCdnioPic,
  kCdnioExr
};

// Word of a value (empty outside the table) and value of a word (exact match;
// the fallback for any other text).
std::u16string_view CdnioFeatureItemWord(std::uint32_t item);
std::uint32_t CdnioFeatureItemOf(std::u16string_view word);  // else 0
std::u16string_view CdnioFeatureSettingWord(std::uint32_t setting);
std::uint32_t CdnioFeatureSettingOf(std::u16string_view word);  // else 3
std::u16string_view CdnioImageFormatWord(std::uint32_t format);
std::uint32_t CdnioImageFormatOf(std::u16string_view word);  // else 0

// One file extension of a target format, held in the single attribute "string".
class CdnioFileExtension : public CxmlElement {
public:
  // The constructor passes this tag to the base class and the parser matches on it, so changing
  // the text changes both what is written and what is recognised. The same holds for kTag in the
  // classes below.
  static constexpr std::u16string_view kTag = u"extension";
  CdnioFileExtension() : CxmlElement(kTag, true) {}
  int GetTypeCode() const override { return kCdnioTypeFileExtension; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  // An extension without its dot.
  const CdnString& GetString() const { return m_string; }
  void SetString(const CdnString& s) { m_string = s; }

private:
  CdnString m_string;
};

// The file format at the other end of a translator, with the extensions its files may carry. It
// gets its typed place only when created through CdnioTranslator::CreateTargetFormat.
class CdnioTargetFormat : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"target";
  CdnioTargetFormat() : CxmlElement(kTag, true) {}
  int GetTypeCode() const override { return kCdnioTypeTargetFormat; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetOwner() const { return m_owner; }
  void SetOwner(const CdnString& s) { m_owner = s; }
  const CdnString& GetTitle() const { return m_title; }
  void SetTitle(const CdnString& s) { m_title = s; }
  const CdnString& GetVersion() const { return m_version; }
  void SetVersion(const CdnString& s) { m_version = s; }
  // Creates the extension, adds it as a child and appends it to the typed list. An extension
  // attached with a plain AddChild is not counted by GetExtensionCount.
  CdnioFileExtension* AddExtension();
  std::size_t GetExtensionCount() const { return m_extensions.size(); }
  CdnioFileExtension* GetExtension(std::size_t i) const { return i < m_extensions.size() ? m_extensions[i] : nullptr; }

private:
  CdnString m_owner, m_title, m_version;
  // In the order of the AddExtension calls; duplicates are kept.
  std::vector<CdnioFileExtension*> m_extensions;
};

// A translator program. The command is the program's file name, which the
// client starts from its own folder: a user of the description must refuse a
// command that is not a plain file name resolving inside that folder.
class CdnioTranslator : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"translator";
  CdnioTranslator() : CxmlElement(kTag, true) {}
  int GetTypeCode() const override { return kCdnioTypeTranslator; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetVendor() const { return m_vendor; }
  void SetVendor(const CdnString& s) { m_vendor = s; }
  const CdnString& GetVersion() const { return m_version; }
  void SetVersion(const CdnString& s) { m_version = s; }
  // Stored as text and written as the attribute "dnml", apart from the translator's own "version".
  const CdnString& GetDnmlVersion() const { return m_dnmlVersion; }
  void SetDnmlVersion(const CdnString& s) { m_dnmlVersion = s; }
  const CdnString& GetCommand() const { return m_command; }
  void SetCommand(const CdnString& s) { m_command = s; }
  CdnioTargetFormat* CreateTargetFormat();
  CdnioTargetFormat* GetTargetFormat() const { return m_target; }

private:
  CdnString m_vendor, m_version, m_dnmlVersion, m_command;
  // Null until the first CreateTargetFormat; later calls leave it alone.
  CdnioTargetFormat* m_target = nullptr;
};

// One kind of scene content together with how the exporter treats it. The numbers become words
// only when the attributes are written.
class CdnioFeature : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"feature";
  CdnioFeature() : CxmlElement(kTag, true) {}
  int GetTypeCode() const override { return kCdnioTypeFeature; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  std::uint32_t GetItem() const { return m_item; }
  // Stored without a range check. A value outside 1 to 6 has no word and is written as an empty
  // "item".
  void SetItem(std::uint32_t v) { m_item = v; }
  std::uint32_t GetSetting() const { return m_setting; }
  void SetSetting(std::uint32_t v) { m_setting = v; }

private:
  // 0 is outside the word table, so an item should be set before the feature is written.
  std::uint32_t m_item = 0;
  // Must stay the value that WriteAttributes leaves out, because a missing attribute is read as
  // this default.
  std::uint32_t m_setting = kCdnioEnabled;
};

// One texture image format an exporter supports; the element's tag is "support", and "format" is
// its attribute.
class CdnioImageFormat : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"support";
  CdnioImageFormat() : CxmlElement(kTag, true) {}
  int GetTypeCode() const override { return kCdnioTypeImageFormat; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  std::uint32_t GetFormat() const { return m_format; }
  void SetFormat(std::uint32_t v) { m_format = v; }

private:
  // 0 until set, and also after reading an unknown word; it is written as an empty "format".
  std::uint32_t m_format = 0;
};

// Has no attributes of its own and types only its translator. A feature or image format read below
// an importer becomes a plain child, since the parser expects those under an exporter.
class CdnioImporter : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"importer";
  CdnioImporter() : CxmlElement(kTag, true) {}
  int GetTypeCode() const override { return kCdnioTypeImporter; }
  CdnioTranslator* AddTranslator();
  CdnioTranslator* GetTranslator() const { return m_translator; }

private:
  // The first translator added. Further ones exist only as children, so code that needs them must
  // walk the child list.
  CdnioTranslator* m_translator = nullptr;
};

// Unlike an importer, it also lists the scene content and image formats it handles. Each add
// method appends to one typed list, except AddTranslator, which fills a slot once.
class CdnioExporter : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"exporter";
  CdnioExporter() : CxmlElement(kTag, true) {}
  int GetTypeCode() const override { return kCdnioTypeExporter; }
  CdnioTranslator* AddTranslator();
  CdnioTranslator* GetTranslator() const { return m_translator; }
  CdnioFeature* AddFeature();
  std::size_t GetFeatureCount() const { return m_features.size(); }
  CdnioFeature* GetFeature(std::size_t i) const { return i < m_features.size() ? m_features[i] : nullptr; }
  CdnioImageFormat* AddImageFormat();
  std::size_t GetImageFormatCount() const { return m_imageFormats.size(); }
  CdnioImageFormat* GetImageFormat(std::size_t i) const {
    return i < m_imageFormats.size() ? m_imageFormats[i] : nullptr;
  }

private:
  CdnioTranslator* m_translator = nullptr;
  std::vector<CdnioFeature*> m_features;
  std::vector<CdnioImageFormat*> m_imageFormats;
};

// The top element, holding any number of importers and exporters. CdnioDocument::CreateRoot makes
// the one that GetTypedRoot returns.
class CdnioRoot : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"dnio";
  CdnioRoot() : CxmlElement(kTag, true) {}
  int GetTypeCode() const override { return kCdnioTypeRoot; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetVersion() const { return m_version; }
  void SetVersion(const CdnString& s) { m_version = s; }
  CdnioImporter* AddImporter();
  std::size_t GetImporterCount() const { return m_importers.size(); }
  CdnioImporter* GetImporter(std::size_t i) const { return i < m_importers.size() ? m_importers[i] : nullptr; }
  CdnioExporter* AddExporter();
  std::size_t GetExporterCount() const { return m_exporters.size(); }
  CdnioExporter* GetExporter(std::size_t i) const { return i < m_exporters.size() ? m_exporters[i] : nullptr; }

private:
  // Written for a new document, and kept when a file read has no "version" attribute; an attribute
  // that is present replaces it.
  CdnString m_version{u"1.0"};
  // Importers and exporters are listed apart, so each list gives the order within its own kind but
  // not how the two kinds are mixed in the document.
  std::vector<CdnioImporter*> m_importers;
  std::vector<CdnioExporter*> m_exporters;
};

}  // namespace documents
}  // namespace zp
