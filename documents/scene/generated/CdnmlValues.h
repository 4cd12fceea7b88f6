// generated, do not edit: documents/scene/generate_elements.py

// Value elements of the scene document: a name and one typed value each.
// Each class keeps its attributes in typed members (written only when they
// differ from their defaults unless always written) and refers to its typed
// children, which it owns through the generic child list: Add<Kind> creates
// a child, appends it to the child list (so children are written in creation
// order) and records it in the kind's list, or in its single slot only while
// that slot is empty. Indexed getters return null past the count.
#pragma once

#include "documents/scene/generated/CdnmlElementTypes.h"
#include "documents/xml/CxmlElement.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zp {
inline namespace documents {

class CdnmlStringValue : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"VSTR";
  CdnmlStringValue();
  int GetTypeCode() const override { return kCdnmlTypeStringValue; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  const CdnString& GetValue() const { return m_value; }
  void SetValue(const CdnString& value) { m_value = value; }

private:
  CdnString m_name;
  CdnString m_value;
};

class CdnmlRealValue : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"VREAL";
  CdnmlRealValue();
  int GetTypeCode() const override { return kCdnmlTypeRealValue; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  double GetValue() const { return m_value; }
  void SetValue(double value) { m_value = value; }

private:
  CdnString m_name;
  double m_value = 0.0;
};

class CdnmlIntegerValue : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"VINT";
  CdnmlIntegerValue();
  int GetTypeCode() const override { return kCdnmlTypeIntegerValue; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  int GetValue() const { return m_value; }
  void SetValue(int value) { m_value = value; }

private:
  CdnString m_name;
  int m_value = 0;
};

class CdnmlBooleanValue : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"VBOOL";
  CdnmlBooleanValue();
  int GetTypeCode() const override { return kCdnmlTypeBooleanValue; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  bool GetValue() const { return m_value; }
  void SetValue(bool value) { m_value = value; }

private:
  CdnString m_name;
  bool m_value = false;
};

class CdnmlColorValue : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"VCLR";
  CdnmlColorValue();
  int GetTypeCode() const override { return kCdnmlTypeColorValue; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  std::uint8_t GetRed() const { return m_red; }
  void SetRed(std::uint8_t value) { m_red = value; }
  std::uint8_t GetGreen() const { return m_green; }
  void SetGreen(std::uint8_t value) { m_green = value; }
  std::uint8_t GetBlue() const { return m_blue; }
  void SetBlue(std::uint8_t value) { m_blue = value; }

private:
  CdnString m_name;
  std::uint8_t m_red = 0;
  std::uint8_t m_green = 0;
  std::uint8_t m_blue = 0;
};

// A named block of bytes, written as base64 in a CDATA section; not written when it holds no byte or its size is 0.
class CdnmlBinaryObject : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"VBLOB";
  CdnmlBinaryObject();
  int GetTypeCode() const override { return kCdnmlTypeBinaryObject; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  int GetSize() const { return m_size; }
  void SetSize(int value) { m_size = value; }
  bool IsOmitted() const override;
  bool HasText() const override;
  void WriteText(CxmlFormatter& formatter) const override;
  void AddText(std::u16string_view text) override;

  // The decoded bytes.
  const std::vector<std::uint8_t>& GetData() const { return m_data; }
  void SetData(std::vector<std::uint8_t> data) { m_data = std::move(data); m_decoderState = 0; }

private:
  CdnString m_name;
  int m_size = 0;
  std::vector<std::uint8_t> m_data;
  int m_decoderState = 0;          // characters of the current base64 group seen, 0 to 3
  std::uint8_t m_accumulator = 0;  // bits of the byte being decoded
};

}  // namespace documents
}  // namespace zp
