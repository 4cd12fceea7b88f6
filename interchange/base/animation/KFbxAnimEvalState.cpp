/*
 * Caches evaluation records in creation order, with a map from key to index and a bit per entry
 * that tells whether it must be recomputed. A lookup tries the caller's index first, then the map,
 * and creates the record last. It reports the bit but leaves it set; the caller clears it after
 * evaluating.
 */
#include "interchange/base/animation/KFbxAnimEvalState.h"

#include <algorithm>
#include <cstring>

// Index 40 lies in byte 5, so 6 bytes are needed and the block grows to 8. Clearing a bit past the
// end grows it too.
void KFbxAnimEvalState::SetBit(std::vector<uint8_t>& bits, int index, bool value) {
  if (index < 0) return;
  const size_t byte = size_t(index) / 8;
  if (byte >= bits.size()) {
    size_t size = byte + 1;
    size = size < 4 ? 4 : (size + 3) / 4 * 4;
    bits.resize(size, 0);
  }
  const uint8_t mask = uint8_t(1u << (index % 8));
  if (value)
    bits[byte] |= mask;
  else
    bits[byte] &= uint8_t(~mask);
}

bool KFbxAnimEvalState::GetBit(const std::vector<uint8_t>& bits, int index) {
  if (index < 0 || size_t(index) / 8 >= bits.size()) return false;
  return (bits[size_t(index) / 8] >> (index % 8)) & 1u;
}

void KFbxAnimEvalState::SetTime(KTime time) {
  mTime = time;
  // This also sets bits that have no entry yet, which does no harm because a new entry starts with
  // its bit set.
  std::fill(mNodeBits.begin(), mNodeBits.end(), uint8_t(0xFF));
  std::fill(mPropertyBits.begin(), mPropertyBits.end(), uint8_t(0xFF));
}

void KFbxAnimEvalState::Reset() {
  mTime = KTime(KTime::kInfinite);
  for (auto& entry : mNodes)
    delete entry.second;
  for (auto& entry : mProperties)
    delete entry.second;
  // The bit blocks keep their old contents; each new entry sets its own bit when created.
  mNodes.clear();
  mNodeIndex.clear();
  mProperties.clear();
  mPropertyIndex.clear();
}

KFbxNodeEvalState* KFbxAnimEvalState::GetNodeState(const void* node, int& index, bool& needsEvaluation) {
  if (index < 0 || index >= int(mNodes.size()) || mNodes[size_t(index)].first != node) {
    auto found = mNodeIndex.find(node);
    if (found == mNodeIndex.end()) {
      index = int(mNodes.size());
      // Records are allocated one by one, so pointers handed out earlier stay valid when the
      // vector grows, until Reset.
      mNodes.emplace_back(node, new KFbxNodeEvalState());
      mNodeIndex.emplace(node, index);
      SetBit(mNodeBits, index, true);
      needsEvaluation = true;
      return mNodes.back().second;
    }
    index = found->second;
  }
  needsEvaluation = GetBit(mNodeBits, index);
  return mNodes[size_t(index)].second;
}

KFbxPropertyEvalState* KFbxAnimEvalState::GetPropertyState(const KFbxEvalPropertyKey& key, int& index,
                                                           bool& needsEvaluation, int channelCount) {
  if (index < 0 || index >= int(mProperties.size()) || !(mProperties[size_t(index)].first == key)) {
    auto found = mPropertyIndex.find(key);
    if (found == mPropertyIndex.end()) {
      index = int(mProperties.size());
      auto* state = new KFbxPropertyEvalState();
      // Limited to the 16 slots of values: 20 becomes 16. An existing record keeps the count it
      // was created with.
      state->channelCount = channelCount < 0 ? 0 : channelCount > 16 ? 16 : channelCount;
      mProperties.emplace_back(key, state);
      mPropertyIndex.emplace(key, index);
      SetBit(mPropertyBits, index, true);
      needsEvaluation = true;
      return state;
    }
    index = found->second;
  }
  needsEvaluation = GetBit(mPropertyBits, index);
  return mProperties[size_t(index)].second;
}

void KFbxAnimEvalState::InvalidateNode(const void* node) {
  auto found = mNodeIndex.find(node);
  if (found != mNodeIndex.end()) SetBit(mNodeBits, found->second, true);
}

void KFbxAnimEvalState::InvalidateProperty(const KFbxEvalPropertyKey& key) {
  auto found = mPropertyIndex.find(key);
  if (found != mPropertyIndex.end()) SetBit(mPropertyBits, found->second, true);
}
