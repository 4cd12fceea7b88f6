// CdnDataControl: the record through which widgets, menus and tools query the
// state of a command and execute it (see CdnDataServer). Readers test the
// Has getters (the set-field mask) before trusting a value.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Base of the named values of a record.
class CdnData {
public:
  virtual ~CdnData();
};

class CdnStringData : public CdnData {
public:
  explicit CdnStringData(const CdnString& text) : m_text(text) {}
  // The decimal text of the value.
  explicit CdnStringData(int value);
  ~CdnStringData() override;
  const CdnString& GetString() const { return m_text; }

private:
  CdnString m_text;
};

// A colour stored blue, green, red (the layout of the 8-bit colour pixel).
struct CdnDataColour {
  std::uint8_t blue = 0, green = 0, red = 0;
  bool operator==(const CdnDataColour&) const = default;
};

// Refresh flags of a query.
enum CdnRefreshFlag : std::uint32_t {
  kRefreshValue = 0x1,
  kRefreshList = 0x2,
  kRefreshEnabled = 0x4,
  kRefreshVisible = 0x8,
  kRefreshRangeA = 0x20,
  kRefreshRangeB = 0x40,
  kRefreshAll = 31,  // the usual request: every field
};

class CdnDataControl {
public:
  // Set-field mask bits.
  enum Field : std::uint32_t {
    kCommandId = 0x1,
    kIndex = 0x2,
    kParameter = 0x4,
    kEnabled = 0x8,
    kReadOnly = 0x10,
    kOption = 0x20,
    kText = 0x80,
    kIntValue = 0x100,
    kDoubleValue = 0x200,
    kColour = 0x400,
    kChecked = 0x800,
    kDoubleRange = 0x10000,
    kIntRange = 0x80000,
    kNamedValues = 0x100000,
    kChoice = 0x400000,
    kValueList = 0x800000,
    kVisible = 0x1000000,
    kExtra = 0x2000000,
  };
  using NamedValues = std::map<std::int32_t, std::unique_ptr<CdnData>>;

  CdnDataControl() = default;
  CdnDataControl(const CdnDataControl& other);
  CdnDataControl& operator=(const CdnDataControl& other);
  virtual ~CdnDataControl();

  // Reset, then store the ids: command id and parameter always, the index
  // when it is 0 or more, the extra when it is not -1.
  void InitQuery(std::int32_t commandId, std::int32_t index = -1, std::int32_t parameter = -1, std::int32_t extra = -1);
  void Reset();

  std::uint32_t GetMask() const { return m_mask; }
  bool Has(std::uint32_t field) const { return (m_mask & field) != 0; }

  // SetEnabled and SetVisible leave the record unanswered; every other
  // setter (except ResetNamedValues and ClearValueList) answers it.
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return m_enabled; }
  void SetVisible(bool visible);
  bool IsVisible() const { return m_visible; }
  bool HasVisible() const { return Has(kVisible); }
  void SetReadOnly(bool readOnly);
  bool IsReadOnly() const { return m_readOnly; }
  bool HasReadOnly() const { return Has(kReadOnly); }
  void SetOption(bool option);
  bool GetOption() const { return m_option; }
  void SetText(const CdnString& text);
  const CdnString& GetText() const { return m_text; }
  bool HasText() const { return Has(kText); }
  void SetIntValue(std::int32_t value);
  std::int32_t GetIntValue() const { return m_intValue; }
  bool HasIntValue() const { return Has(kIntValue); }
  void SetDoubleValue(double value);
  double GetDoubleValue() const { return m_doubleValue; }
  bool HasDoubleValue() const { return Has(kDoubleValue); }
  void SetColour(const CdnDataColour& colour);
  // Any colour type with blue, green and red members (the 8-bit colour pixel).
  template <class Colour>
  requires requires(Colour c) {
    c.blue;
    c.green;
    c.red;
  }
  void SetColour(const Colour& c) {
    SetColour(CdnDataColour{static_cast<std::uint8_t>(c.blue), static_cast<std::uint8_t>(c.green),
                            static_cast<std::uint8_t>(c.red)});
  }
  const CdnDataColour& GetColour() const { return m_colour; }
  bool HasColour() const { return Has(kColour); }
  void SetChecked(bool checked);
  bool IsChecked() const { return m_checked; }
  bool HasChecked() const { return Has(kChecked); }
  // The choice is read with GetIntValue.
  void SetChoice(std::int32_t choice);
  bool HasChoice() const { return Has(kChoice); }
  void SetIntRange(std::int32_t minimum, std::int32_t maximum);
  bool GetIntRange(std::int32_t& minimum, std::int32_t& maximum) const;
  void SetDoubleRange(double minimum, double maximum);
  bool GetDoubleRange(double& minimum, double& maximum) const;
  bool HasRange() const { return Has(kIntRange) || Has(kDoubleRange); }

  const std::vector<std::int32_t>& GetValueList() const { return m_valueList; }
  bool HasValueList() const { return Has(kValueList); }
  void ClearValueList();
  void AddListValue(std::int32_t value);

  // Replaces any value under the key.
  void SetNamedString(std::int32_t key, const CdnString& text);
  void SetNamedInt(std::int32_t key, int value);
  void ClearNamedValues();
  // Clears the named values and marks them as given (an empty choice list).
  void ResetNamedValues();
  bool HasNoNamedValues() const { return m_named.empty(); }
  bool HasNamedValues() const { return Has(kNamedValues); }
  // Iteration in ascending key order.
  NamedValues::const_iterator NamedValuesBegin() const { return m_named.begin(); }
  NamedValues::const_iterator NamedValuesEnd() const { return m_named.end(); }

  void SetRefreshFlags(std::uint32_t flags) { m_refreshFlags = flags; }
  std::uint32_t GetRefreshFlags() const { return m_refreshFlags; }
  bool WantsRange() const { return (m_refreshFlags & (kRefreshRangeA | kRefreshRangeB)) != 0; }
  bool IsUnanswered() const { return m_unanswered; }
  void SetUnanswered(bool unanswered) { m_unanswered = unanswered; }
  std::int32_t GetCommandId() const { return m_commandId; }
  std::int32_t GetIndex() const { return m_index; }
  std::int32_t GetParameter() const { return m_parameter; }
  std::int32_t GetExtra() const { return m_extra; }

private:
  void Answer(std::uint32_t field) {
    m_mask |= field;
    m_unanswered = false;
  }

  std::uint32_t m_refreshFlags = 0;
  std::uint32_t m_mask = 0;
  std::vector<std::int32_t> m_valueList;
  NamedValues m_named;
  CdnString m_text;
  double m_doubleValue = 0.0;
  std::int32_t m_intValue = 0;
  CdnDataColour m_colour;
  bool m_checked = false;
  bool m_enabled = true;
  bool m_visible = true;
  bool m_readOnly = false;
  bool m_option = false;
  bool m_unanswered = true;
  double m_doubleMin = 0.0, m_doubleMax = 0.0;
  std::int32_t m_intMin = 0, m_intMax = 0;
  std::int32_t m_commandId = -1;
  std::int32_t m_index = -1;
  std::int32_t m_parameter = -1;
  std::int32_t m_extra = -1;
};
