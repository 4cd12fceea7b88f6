// Named, typed values in a PREFS element (VINT, VBOOL, VREAL, VSTR, VCLR,
// VBLOB), shared by the preferences document and the document preferences
// of project files.
//
// Add* append a new value element (a name added twice gives two elements)
// and answer false only when the element cannot be created. Find* search
// only the children of their own tag, from the last to the first, for a name
// equal code unit by code unit; on success they store the value and answer
// true, otherwise they leave the out value unchanged (FindBinaryObject sets
// size 0 and no data first).
#pragma once

#include "framework/CdnDataControl.h"
#include "framework/CdnString.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace documents {

class CdnmlPreferences;

bool AddIntegerValue(CdnmlPreferences* element, const CdnString& name, std::int32_t value);
bool AddBooleanValue(CdnmlPreferences* element, const CdnString& name, bool value);
bool AddRealValue(CdnmlPreferences* element, const CdnString& name, double value);
bool AddStringValue(CdnmlPreferences* element, const CdnString& name, const CdnString& value);
// The colour's red, green and blue go to "r", "g" and "b".
bool AddColorValue(CdnmlPreferences* element, const CdnString& name, const CdnDataColour& value);

bool FindIntegerValue(const CdnmlPreferences* element, const CdnString& name, std::int32_t& value);
bool FindBooleanValue(const CdnmlPreferences* element, const CdnString& name, bool& value);
bool FindRealValue(const CdnmlPreferences* element, const CdnString& name, double& value);
bool FindStringValue(const CdnmlPreferences* element, const CdnString& name, CdnString& value);
bool FindColorValue(const CdnmlPreferences* element, const CdnString& name, CdnDataColour& value);
bool FindBinaryObject(const CdnmlPreferences* element, const CdnString& name, std::int32_t& size,
                      std::vector<std::uint8_t>& data);

}  // namespace documents
}  // namespace zp
