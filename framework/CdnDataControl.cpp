/*
 * Keeps one command's query state: ids, typed values, ranges, lists and named values, with a mask
 * recording which fields were given. InitQuery wipes the record and stores the ids. The code that
 * answers then calls the setters, most of which go through Answer to set their mask bit and clear
 * the unanswered flag. Readers check the mask first, because getters return defaults for fields
 * nobody set.
 */
#include "framework/CdnDataControl.h"

CdnData::~CdnData() = default;

CdnStringData::CdnStringData(int value) { m_text.SetInt(value); }
CdnStringData::~CdnStringData() = default;

CdnDataControl::CdnDataControl(const CdnDataControl& other) { *this = other; }

CdnDataControl& CdnDataControl::operator=(const CdnDataControl& other) {
  // Self-assignment has to stop here, since clearing m_named below would also empty the source.
  if (this == &other) return *this;
  m_refreshFlags = other.m_refreshFlags;
  m_mask = other.m_mask;
  m_valueList = other.m_valueList;
  m_named.clear();
  // Named values are only ever string data; the copy owns its own.
  for (const auto& [key, value] : other.m_named) {
    // The map holds unique_ptrs, so each value is cloned by its type. A value that is not string
    // data keeps its key but becomes an empty CdnData.
    const auto* text = dynamic_cast<const CdnStringData*>(value.get());
    m_named[key] = text ? std::make_unique<CdnStringData>(*text) : std::make_unique<CdnData>();
  }
  m_text = other.m_text;
  m_doubleValue = other.m_doubleValue;
  m_intValue = other.m_intValue;
  m_colour = other.m_colour;
  m_checked = other.m_checked;
  m_enabled = other.m_enabled;
  m_visible = other.m_visible;
  m_readOnly = other.m_readOnly;
  m_option = other.m_option;
  m_unanswered = other.m_unanswered;
  m_doubleMin = other.m_doubleMin;
  m_doubleMax = other.m_doubleMax;
  m_intMin = other.m_intMin;
  m_intMax = other.m_intMax;
  m_commandId = other.m_commandId;
  m_index = other.m_index;
  m_parameter = other.m_parameter;
  m_extra = other.m_extra;
  return *this;
}

CdnDataControl::~CdnDataControl() = default;

void CdnDataControl::InitQuery(std::int32_t commandId, std::int32_t index, std::int32_t parameter, std::int32_t extra) {
  // Reset also zeroes the refresh flags, so SetRefreshFlags must be called after InitQuery.
  Reset();
  m_mask = kCommandId | kParameter;
  m_commandId = commandId;
  m_parameter = parameter;
  // Index 0 is valid. InitQuery(7, 0) gives mask 0x1 | 0x4 | 0x2 = 0x7, while InitQuery(7) gives
  // 0x5.
  if (index >= 0) {
    m_index = index;
    m_mask |= kIndex;
  }
  if (extra != -1) {
    m_extra = extra;
    m_mask |= kExtra;
  }
}

void CdnDataControl::Reset() {
  m_refreshFlags = m_mask = 0;
  m_valueList.clear();
  m_named.clear();
  m_text.Empty();
  m_doubleValue = 0.0;
  m_intValue = 0;
  m_colour = CdnDataColour{};
  m_doubleMin = m_doubleMax = 0.0;
  m_intMin = m_intMax = 0;
  m_checked = m_readOnly = m_option = false;
  // An untouched record reads as enabled and visible; only the mask tells that apart from a given
  // answer.
  m_enabled = m_visible = m_unanswered = true;
  m_commandId = m_index = m_parameter = m_extra = -1;
}

void CdnDataControl::SetEnabled(bool enabled) {
  m_enabled = enabled;
  m_mask |= kEnabled;
}

void CdnDataControl::SetVisible(bool visible) {
  m_visible = visible;
  m_mask |= kVisible;
}

void CdnDataControl::SetReadOnly(bool readOnly) {
  m_readOnly = readOnly;
  Answer(kReadOnly);
}

void CdnDataControl::SetOption(bool option) {
  m_option = option;
  Answer(kOption);
}

void CdnDataControl::SetText(const CdnString& text) {
  m_text = text;
  Answer(kText);
}

void CdnDataControl::SetIntValue(std::int32_t value) {
  m_intValue = value;
  Answer(kIntValue);
}

void CdnDataControl::SetDoubleValue(double value) {
  m_doubleValue = value;
  Answer(kDoubleValue);
}

void CdnDataControl::SetColour(const CdnDataColour& colour) {
  m_colour = colour;
  Answer(kColour);
}

void CdnDataControl::SetChecked(bool checked) {
  m_checked = checked;
  Answer(kChecked);
}

void CdnDataControl::SetChoice(std::int32_t choice) {
  // Shares m_intValue with SetIntValue, so the later call wins while both mask bits can stay set.
  m_intValue = choice;
  Answer(kChoice);
}

void CdnDataControl::SetIntRange(std::int32_t minimum, std::int32_t maximum) {
  m_intMin = minimum;
  m_intMax = maximum;
  Answer(kIntRange);
}

bool CdnDataControl::GetIntRange(std::int32_t& minimum, std::int32_t& maximum) const {
  minimum = m_intMin;
  maximum = m_intMax;
  // True even when no range was set, in which case both bounds are 0; HasRange tells the
  // difference.
  return true;
}

void CdnDataControl::SetDoubleRange(double minimum, double maximum) {
  m_doubleMin = minimum;
  m_doubleMax = maximum;
  Answer(kDoubleRange);
}

bool CdnDataControl::GetDoubleRange(double& minimum, double& maximum) const {
  minimum = m_doubleMin;
  maximum = m_doubleMax;
  return true;
}

void CdnDataControl::ClearValueList() {
  m_valueList.clear();
  m_mask &= ~static_cast<std::uint32_t>(kValueList);
}

void CdnDataControl::AddListValue(std::int32_t value) {
  m_valueList.push_back(value);
  Answer(kValueList);
}

void CdnDataControl::SetNamedString(std::int32_t key, const CdnString& text) {
  // Assigning destroys the previous value under the key, so a reference from its GetString must
  // not be kept across this call.
  m_named[key] = std::make_unique<CdnStringData>(text);
  Answer(kNamedValues);
}

void CdnDataControl::SetNamedInt(std::int32_t key, int value) {
  m_named[key] = std::make_unique<CdnStringData>(value);
  Answer(kNamedValues);
}

// Leaves the kNamedValues bit as it is, unlike ClearValueList, which drops its own bit.
void CdnDataControl::ClearNamedValues() { m_named.clear(); }

void CdnDataControl::ResetNamedValues() {
  m_named.clear();
  // Sets the bit without Answer, so the unanswered flag keeps its state.
  m_mask |= kNamedValues;
}
