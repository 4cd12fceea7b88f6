/*
 * Stores and looks up named values among the typed children of a preferences element. Each add
 * function creates a child of its own type, names it through Named and then sets the value. The
 * find functions share FindLast, which gets the count and getter of one child type as member
 * pointers, and copy the value out only after a match.
 */
#include "documents/scene/CdnPreferenceValues.h"

#include "documents/scene/generated/CdnmlElements.h"

namespace zp {
inline namespace documents {

namespace {

// The last child (in document order) of one tag whose name matches.
template <class Element, class CountFn, class GetFn>
const Element* FindLast(const CdnmlPreferences* element, const CdnString& name, CountFn count, GetFn get) {
  if (!element) return nullptr;
  // Counts down without an unsigned underflow: the test comes before the decrement, so a count of
  // 3 visits 2, 1, 0, and a count of 0 ends at once.
  for (std::size_t i = (element->*count)(); i-- > 0;) {
    const Element* child = (element->*get)(i);
    // With two children of the same name, say 1 and then 2, the later value 2 wins, so adding a
    // name again overrides the earlier value for readers.
    if (child && child->GetName() == name) return child;
  }
  return nullptr;
}

// Passes null through, so the add functions need just one check for both a missing element and a
// failed creation.
template <class Element> Element* Named(Element* child, const CdnString& name) {
  if (child) child->SetName(name);
  return child;
}

}  // namespace

bool AddIntegerValue(CdnmlPreferences* element, const CdnString& name, std::int32_t value) {
  // The element is tested before its add method is called, so a null element answers false.
  CdnmlIntegerValue* child = element ? Named(element->AddIntegerValue(), name) : nullptr;
  if (child) child->SetValue(value);
  return child != nullptr;
}

bool AddBooleanValue(CdnmlPreferences* element, const CdnString& name, bool value) {
  CdnmlBooleanValue* child = element ? Named(element->AddBooleanValue(), name) : nullptr;
  if (child) child->SetValue(value);
  return child != nullptr;
}

bool AddRealValue(CdnmlPreferences* element, const CdnString& name, double value) {
  CdnmlRealValue* child = element ? Named(element->AddRealValue(), name) : nullptr;
  if (child) child->SetValue(value);
  return child != nullptr;
}

bool AddStringValue(CdnmlPreferences* element, const CdnString& name, const CdnString& value) {
  CdnmlStringValue* child = element ? Named(element->AddStringValue(), name) : nullptr;
  if (child) child->SetValue(value);
  return child != nullptr;
}

bool AddColorValue(CdnmlPreferences* element, const CdnString& name, const CdnDataColour& value) {
  CdnmlColorValue* child = element ? Named(element->AddColorValue(), name) : nullptr;
  if (!child) return false;
  child->SetRed(value.red);
  child->SetGreen(value.green);
  child->SetBlue(value.blue);
  return true;
}

bool FindIntegerValue(const CdnmlPreferences* element, const CdnString& name, std::int32_t& value) {
  const auto* child = FindLast<CdnmlIntegerValue>(element, name, &CdnmlPreferences::GetIntegerValueCount,
                                                  &CdnmlPreferences::GetIntegerValue);
  if (child) value = child->GetValue();
  return child != nullptr;
}

bool FindBooleanValue(const CdnmlPreferences* element, const CdnString& name, bool& value) {
  const auto* child = FindLast<CdnmlBooleanValue>(element, name, &CdnmlPreferences::GetBooleanValueCount,
                                                  &CdnmlPreferences::GetBooleanValue);
  if (child) value = child->GetValue();
  return child != nullptr;
}

bool FindRealValue(const CdnmlPreferences* element, const CdnString& name, double& value) {
  const auto* child =
      FindLast<CdnmlRealValue>(element, name, &CdnmlPreferences::GetRealValueCount, &CdnmlPreferences::GetRealValue);
  if (child) value = child->GetValue();
  return child != nullptr;
}

bool FindStringValue(const CdnmlPreferences* element, const CdnString& name, CdnString& value) {
  const auto* child = FindLast<CdnmlStringValue>(element, name, &CdnmlPreferences::GetStringValueCount,
                                                 &CdnmlPreferences::GetStringValue);
  if (child) value = child->GetValue();
  return child != nullptr;
}

bool FindColorValue(const CdnmlPreferences* element, const CdnString& name, CdnDataColour& value) {
  const auto* child =
      FindLast<CdnmlColorValue>(element, name, &CdnmlPreferences::GetColorValueCount, &CdnmlPreferences::GetColorValue);
  // The initialiser is positional and begins with blue, so its order must match CdnDataColour.
  // Swapping entries would still compile and exchange the channels.
  if (child) value = CdnDataColour{child->GetBlue(), child->GetGreen(), child->GetRed()};
  return child != nullptr;
}

bool FindBinaryObject(const CdnmlPreferences* element, const CdnString& name, std::int32_t& size,
                      std::vector<std::uint8_t>& data) {
  // Cleared ahead of the search so that a caller reusing its buffers never sees data of an earlier
  // call when the name is missing.
  size = 0;
  data.clear();
  const auto* child = FindLast<CdnmlBinaryObject>(element, name, &CdnmlPreferences::GetBinaryObjectCount,
                                                  &CdnmlPreferences::GetBinaryObject);
  if (!child) return false;
  // The size is the value held by the element; it is not computed from the length of the data.
  size = child->GetSize();
  data = child->GetData();
  return true;
}

}  // namespace documents
}  // namespace zp
