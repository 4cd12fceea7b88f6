/*
 * Settles name clashes with a set of used names and a counter per base name. Releasing a name
 * leaves its base's counter alone, so suffixes keep rising until the counters are cleared.
 */
#include "database/elements/CdnNameServer.h"

#include <climits>

namespace zp {
inline namespace database {

CdnNameServer::~CdnNameServer() = default;

CdnString CdnNameServer::MakeUnique(const CdnString& name) {
  CdnString result = used.count(name) ? MakeSuffixed(name, -1) : name;
  used.insert(result);
  return result;
}

CdnString CdnNameServer::MakeSuffixed(const CdnString& base, std::int32_t first) {
  std::int32_t n = first;
  if (n == -1) {
    auto it = counters.try_emplace(base, 2).first;
    n = it->second;
  }
  CdnString candidate;
  do {
    CdnString number;
    number.Format(u"%d", n);
    candidate = base + CdnString(u"_") + number;
    // There are far fewer names than numbers; stop rather than overflow.
    if (n == INT_MAX) break;
    ++n;
  } while (used.count(candidate));
  // With "Box" in use and no counter yet, n starts at 2, "Box_2" is returned and 3 is stored here.
  counters[base] = n;
  return candidate;
}

bool CdnNameServer::Release(const CdnString& name) { return used.erase(name) != 0; }

void CdnNameServer::ClearCounters() { counters.clear(); }

std::int32_t CdnNameServer::GetCounter(const CdnString& base) const {
  auto it = counters.find(base);
  return it == counters.end() ? -1 : it->second;
}

}  // namespace database
}  // namespace zp
