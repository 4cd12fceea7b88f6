// CdnEntity (element kind 4): the base of every scene-graph node, with the
// properties the user interface edits by command id, properties it owns,
// the emptying/saving flags and the selection flag.
#pragma once

#include "database/elements/CdnElement.h"
#include "database/elements/CdnElementFlags.h"
#include "database/elements/CdnProperty.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace database {

class CdnEntity : public CdnElementNamed {
public:
  // Property i answers the command id kFirstPropertyCommand + i.
  static constexpr std::int32_t kFirstPropertyCommand = 15000000;

  CdnEntity() = default;
  CdnEntity(const CdnEntity&) = delete;
  CdnEntity& operator=(const CdnEntity&) = delete;
  // Deletes the owned properties.
  ~CdnEntity() override;

  // Called by the scene kernel after it changed a property's value.
  virtual void OnPropertyChanged(std::int32_t propertyCommand);
  // A new copy of the node; null here, subclasses return one.
  virtual CdnEntity* Clone() const;

  // Not owned.
  void AddProperty(CdnProperty* property) { properties.push_back(property); }
  // Null when the command id names no property.
  CdnProperty* GetPropertyByCommand(std::int32_t command) const;
  // Takes ownership; the property's saved flag becomes the given value.
  void AddOwnedProperty(CdnProperty* property, bool saved);
  // The first owned property with the name, or null.
  CdnProperty* FindOwnedProperty(const CdnString& name) const;
  CdnProperty* GetOwnedProperty(int index) const;
  int GetOwnedPropertyCount() const { return static_cast<int>(ownedProperties.size()); }

  // Bits 0 (removed by emptying), 1 (saved), 2; others throw std::out_of_range.
  bool TestFlag(int bit) const { return flags.Test(bit); }
  void SetFlag(int bit, bool value) { flags.Set(bit, value); }
  bool IsSelected() const { return selected; }
  void SetSelected(bool value) { selected = value; }

private:
  std::vector<CdnProperty*> properties;
  std::vector<CdnProperty*> ownedProperties;
  CdnElementFlags flags;
  bool selected = false;
};

}  // namespace database
}  // namespace zp
