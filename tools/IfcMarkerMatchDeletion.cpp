#include "tools/IfcMarkerMatchDeletion.h"

namespace zp {
inline namespace tools {

namespace {
IfcMarkerMatchDeletion*& InstalledMarkerMatchDeletion() {
  static IfcMarkerMatchDeletion* installed = nullptr;
  return installed;
}
}  // namespace

IfcMarkerMatchDeletion* IfcMarkerMatchDeletion::Get() { return InstalledMarkerMatchDeletion(); }

void IfcMarkerMatchDeletion::Install(IfcMarkerMatchDeletion* deletion) { InstalledMarkerMatchDeletion() = deletion; }

}  // namespace tools
}  // namespace zp
