/*
 * Keeps two separate property lists for a node: one addressed by command id and merely referenced,
 * the other owned and searched by name or position. The destructor deletes only the owned list, so
 * a property that is just registered for commands must be freed elsewhere.
 */
#include "database/elements/CdnEntity.h"

namespace zp {
inline namespace database {

CdnEntity::~CdnEntity() {
  for (CdnProperty* p : ownedProperties)
    delete p;
}

void CdnEntity::OnPropertyChanged(std::int32_t) {}

CdnEntity* CdnEntity::Clone() const { return nullptr; }

CdnProperty* CdnEntity::GetPropertyByCommand(std::int32_t command) const {
  // Widened to 64 bits because subtracting from a very negative command would overflow 32 bits.
  // Command 15000002 gives index 2, the third property.
  const std::int64_t index = static_cast<std::int64_t>(command) - kFirstPropertyCommand;
  if (index < 0 || index >= static_cast<std::int64_t>(properties.size())) return nullptr;
  return properties[static_cast<std::size_t>(index)];
}

// The property must not be null, and must be added only once, since the destructor deletes each
// entry.
void CdnEntity::AddOwnedProperty(CdnProperty* property, bool saved) {
  property->SetSaved(saved);
  ownedProperties.push_back(property);
}

CdnProperty* CdnEntity::FindOwnedProperty(const CdnString& name) const {
  for (CdnProperty* p : ownedProperties)
    if (p->GetName() == name) return p;
  return nullptr;
}

CdnProperty* CdnEntity::GetOwnedProperty(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= ownedProperties.size()) return nullptr;
  return ownedProperties[static_cast<std::size_t>(index)];
}

}  // namespace database
}  // namespace zp
