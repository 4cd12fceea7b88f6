#include "database/elements/CdnStitch.h"

#include "database/elements/CdnShot.h"

#include <vector>

namespace zp {
inline namespace database {

CdnStitch::CdnStitch() { panoramaCamera.focal = 250.0; }

CdnStitch::~CdnStitch() = default;

void CdnStitch::ComputeGroups() {
  Links l = links;
  std::int32_t g = 1;
  std::set<std::int32_t> pending;
  for (auto& [id, shot] : shots) {
    auto row = l.find(id);
    bool alone = false;
    if (row != l.end()) {
      const auto self = row->second.find(id);
      alone = self != row->second.end() && self->second;
      for (const auto& [other, linked] : row->second)
        if (other != id && linked) alone = false;
    }
    if (alone) {
      links[id][id] = false;
      l[id][id] = false;
      groups.insert(g);
      shot->SetGroup(g++);
    } else {
      pending.insert(id);
    }
  }
  std::vector<std::int32_t> ids;
  for (const auto& entry : shots)
    ids.push_back(entry.first);
  for (std::int32_t k : ids)
    for (std::int32_t i : ids)
      for (std::int32_t j : ids) {
        bool& ji = l[j][i];
        ji = ji || (l[j][k] && l[k][i]);
      }
  // Each pass groups the component of the smallest pending id. The id itself
  // always leaves the pending set, so that a shot whose closure does not lead
  // back to it cannot keep the loop going.
  while (!pending.empty()) {
    const std::int32_t p = *pending.begin();
    pending.erase(pending.begin());
    auto row = l.find(p);
    if (row == l.end()) continue;
    std::set<std::int32_t> members{p};
    for (const auto& [q, linked] : row->second)
      if (linked) members.insert(q);
    for (std::int32_t q : members) {
      pending.erase(q);
      auto shot = shots.find(q);
      if (shot != shots.end()) shot->second->SetGroup(g);
    }
    groups.insert(g++);
  }
}

}  // namespace database
}  // namespace zp
