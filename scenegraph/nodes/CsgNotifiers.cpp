/*
 * Records the database's current selection kind and ids in the before or after half of a
 * selection-change notification; ids already in that set stay, as nothing clears it.
 */
#include "scenegraph/nodes/CsgNotifiers.h"

#include "database/elements/CdnDatabase.h"

namespace zp {
inline namespace scenegraph {

CsgNotifier::~CsgNotifier() = default;
CdnSelectionChangeNotifier::~CdnSelectionChangeNotifier() = default;

void CdnSelectionChangeNotifier::TakeSnapshot(CdnDatabase& database, bool after) {
  std::set<std::int32_t>& ids = after ? idsAfter : idsBefore;
  (after ? kindAfter : kindBefore) = database.GetCurrentSelectionKind();
  for (auto it = database.GetCurrentSelection(); !it.IsDone(); it.Next())
    ids.insert(it.Current());
}

}  // namespace scenegraph
}  // namespace zp
