// CdnNameServer: keeps the element names of one database unique by giving a
// name in use a suffix "_<n>". Names compare case-sensitively.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>
#include <map>
#include <set>

namespace zp {
inline namespace database {

class CdnNameServer {
public:
  virtual ~CdnNameServer();

  // The name itself when unused, else MakeSuffixed(name, -1); the result is
  // recorded as used.
  CdnString MakeUnique(const CdnString& name);
  // The first unused base + "_" + n from n on (n = -1: from the base's
  // counter, 2 for a new base); the base's counter moves one past the number
  // used. The result is not recorded as used.
  CdnString MakeSuffixed(const CdnString& base, std::int32_t first);
  // True when the name was in use.
  bool Release(const CdnString& name);
  // Forgets the suffix counters; the used names stay.
  void ClearCounters();

  bool IsUsed(const CdnString& name) const { return used.count(name) != 0; }
  // The next suffix to try for a base, or -1 when it has no counter.
  std::int32_t GetCounter(const CdnString& base) const;

private:
  std::set<CdnString> used;
  std::map<CdnString, std::int32_t> counters;
};

}  // namespace database
}  // namespace zp
