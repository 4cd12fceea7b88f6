/*
 * Keeps two function-local static tables: a heap-allocated set of names that exists only between
 * the create and destroy calls, and a map of text pairs that lives as long as the process.
 * Interning answers the address of a set entry, while a pair's id is the map's size when the pair
 * was added, so ids run without gaps as long as nothing is erased.
 */
#include "interchange/base/objects/KFbxNameTables.h"

#include <map>
#include <set>
#include <string>
#include <utility>

namespace {
std::set<std::string>*& NameTableInstance() {
  static std::set<std::string>* table = nullptr;
  return table;
}

// Ordered by the second text, then the first.
struct PairOrder {
  bool operator()(const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b) const {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  }
};

std::map<std::pair<std::string, std::string>, int32_t, PairOrder>& PairIds() {
  static std::map<std::pair<std::string, std::string>, int32_t, PairOrder> table;
  return table;
}
}  // namespace

KFbxNameHandle KFbxNameHandle::Intern(const char* text) {
  std::set<std::string>* table = NameTableInstance();
  if (!text || !table) return KFbxNameHandle();
  // Set entries never move, so the entry's address is a stable handle.
  return KFbxNameHandle(&*table->emplace(text).first);
}

const char* KFbxNameHandle::Get() const { return mEntry ? static_cast<const std::string*>(mEntry)->c_str() : nullptr; }

void KFbxCreateNameTable() {
  if (!NameTableInstance()) NameTableInstance() = new std::set<std::string>;
}

void KFbxDestroyNameTable() {
  // Deleting null does nothing, so a repeated call is harmless; the reset lets a later create make
  // a fresh table.
  delete NameTableInstance();
  NameTableInstance() = nullptr;
}

bool KFbxHasNameTable() { return NameTableInstance() != nullptr; }

int32_t KFbxPairIdTable::GetId(const char* first, const char* second) {
  auto& table = PairIds();
  // For a pair already present, emplace keeps the stored id and drops the number offered here.
  auto [entry, added] = table.emplace(
      std::make_pair(std::string(first ? first : ""), std::string(second ? second : "")), int32_t(table.size()));
  (void)added;
  return entry->second;
}

int32_t KFbxPairIdTable::GetCount() { return int32_t(PairIds().size()); }
