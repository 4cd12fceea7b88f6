// The option tree's label tables, enumeration helpers, ranged options and
// visibility.
#include "interchange/io/KFbxIOSettings.h"

#include "interchange/base/properties/KFbxPropertyStore.h"

#include <strings.h>

#include <cstring>

namespace {

// Both texts must be non-null. strcasecmp works byte by byte, so accented letters in UTF-8 text
// match only in the same case.
bool OptionTextsEqual(const char* a, const char* b, bool ignoreCase) {
  return ignoreCase ? strcasecmp(a, b) == 0 : std::strcmp(a, b) == 0;
}

}  // namespace

void KFbxIOSettings::Destroy(bool recursive, bool dependents) {
  // The tables are keyed by property id, so they have no meaning once the object's properties are
  // gone.
  mLabels.clear();
  KFbxObject::Destroy(recursive, dependents);
}

void KFbxIOSettings::AddLabelTable(const KFbxProperty& property) {
  // The lookup makes the entry or reuses one already under this id; filling it first drops old
  // labels in the other languages.
  LabelTable& table = mLabels[property.GetRef().id];
  table.fill(KString());
  table[eEnglish] = property.GetLabel();
}

// The pointer leads into mLabels and holds until that entry is erased; adding tables for other
// properties doesn't move it.
const KFbxIOSettings::LabelTable* KFbxIOSettings::FindLabelTable(const KFbxProperty& property) const {
  if (!property.IsValid()) return nullptr;
  auto found = mLabels.find(property.GetRef().id);
  return found == mLabels.end() ? nullptr : &found->second;
}

bool KFbxIOSettings::HasLabelTable(const KFbxProperty& property) const { return FindLabelTable(property) != nullptr; }

void KFbxIOSettings::SetLanguage(int language) {
  if (language >= 0 && language < eLanguageCount) mLanguage = language;
}

KString KFbxIOSettings::GetLocalizedLabel(const KFbxProperty& property) const {
  const LabelTable* table = FindLabelTable(property);
  if (!table) return property.GetLabel();
  // With French (2) selected and slot 2 empty, the answer is slot 0, even when that is empty too.
  return (*table)[size_t(mLanguage)].IsEmpty() ? (*table)[eEnglish] : (*table)[size_t(mLanguage)];
}

bool KFbxIOSettings::SetLabel(const KFbxProperty& property, int language, const char* text) {
  if (!property.IsValid() || language < 0 || language >= eLanguageCount) return false;
  // A new table takes the property's label as its English entry, so setting only a German label
  // still leaves an English text to fall back on.
  if (!HasLabelTable(property)) AddLabelTable(property);
  mLabels[property.GetRef().id][size_t(language)] = text ? text : "";
  return true;
}

KString KFbxIOSettings::GetLabel(const KFbxProperty& property, int language) const {
  const LabelTable* table = FindLabelTable(property);
  return table && language >= 0 && language < eLanguageCount ? (*table)[size_t(language)] : KString();
}

void KFbxIOSettings::SetEnglishLabel(const KFbxProperty& property, const char* text) {
  // SetLabel turns down an invalid property, so the one used below is valid. It is copied there
  // because the parameter is const; the copy refers to the same property.
  if (!SetLabel(property, eEnglish, text)) return;
  KFbxProperty(property).SetLabel(text ? text : "");
}

KFbxProperty KFbxIOSettings::AddRangedOption(const KFbxProperty& parent, const char* name, const KFbxDataType& type,
                                             const char* label, const void* value, int valueType, const double* minimum,
                                             const double* maximum, bool visible, bool saved, bool enabled) {
  KFbxProperty option = AddOption(parent, name, type, label, value, valueType, visible, saved, enabled);
  if (option.IsValid()) {
    // The limits are set even when AddOption answered an existing option, which then keeps its
    // value but takes these bounds.
    if (minimum) option.SetMinLimit(*minimum);
    if (maximum) option.SetMaxLimit(*maximum);
  }
  return option;
}

// Walks children and siblings depth first. The flag marks hidden, so visible is negated before it
// is passed on.
void KFbxIOSettings::SetOptionVisible(const KFbxProperty& property, bool recursive, bool visible) {
  if (!property.IsValid()) return;
  KFbxProperty(property).ModifyFlag(eKFbxUiH, !visible);
  if (!recursive) return;
  for (KFbxProperty child = property.GetChild(); child.IsValid(); child = child.GetSibling())
    SetOptionVisible(child, true, visible);
}

int KFbxIOSettings::FindEnumItem(const KFbxProperty& property, const char* text, bool ignoreCase) {
  if (!property.IsValid() || !text) return -1;
  for (int i = 0; i < property.GetEnumCount(); ++i)
    if (OptionTextsEqual(property.GetEnumValue(i), text, ignoreCase)) return i;
  return -1;
}

bool KFbxIOSettings::HasEnumItem(const KFbxProperty& property, const char* text) {
  return FindEnumItem(property, text, true) >= 0;
}

KString KFbxIOSettings::GetEnumText(const char* path, int defaultIndex, const char* defaultText) const {
  KFbxProperty option = FindOption(path);
  if (!option.IsValid()) return KString(defaultText);
  // Starting from defaultIndex covers a read that fails without writing: with defaultIndex 1 the
  // text of item 1 is answered. A missing option has already given defaultText, whatever
  // defaultIndex is.
  int32_t index = defaultIndex;
  option.GetValue(&index, eKFbxEnum);
  if (index < 0 || index >= option.GetEnumCount()) return KString(defaultText);
  return KString(option.GetEnumValue(index));
}

int KFbxIOSettings::FindEnumText(const char* path, const char* text) const {
  return FindEnumItem(FindOption(path), text, false);
}

void KFbxIOSettings::SelectEnumItem(const char* path, const char* text) {
  KFbxProperty option = FindOption(path);
  int32_t index = FindEnumItem(option, text, true);
  if (index >= 0) option.SetValue(&index, eKFbxEnum);
}

void KFbxIOSettings::RemoveEnumItem(const char* path, const char* text) {
  KFbxProperty option = FindOption(path);
  const int index = FindEnumItem(option, text, true);
  if (index < 0) return;
  option.RemoveEnumValue(index);
  if (index == 0) {
    const int32_t first = 0;
    option.SetValue(&first, eKFbxEnum);
  }
}

bool KFbxIOSettings::ClearEnumItems(const char* path) {
  KFbxProperty option = FindOption(path);
  if (!option.IsValid()) return false;
  // Taking the last item each time means no remaining item changes its index on the way.
  while (option.GetEnumCount() > 0)
    option.RemoveEnumValue(option.GetEnumCount() - 1);
  const int32_t first = 0;
  // Index 0 is stored although no item is left; until items are added GetEnumText answers its
  // default text, as 0 is not below a count of 0.
  option.SetValue(&first, eKFbxEnum);
  return true;
}
