#pragma once
// The animation evaluator's state cache: one record per node and per
// property with a needs-evaluation bit, and the time the records belong to.
// Asking for another time (SetTime) marks every record stale; the evaluator
// recomputes a record only when its bit is set or it forces it, then clears
// the bit. Entries keep their creation index until Reset; callers may hold
// those indices to skip the lookup, and a stale or foreign index is looked up
// again instead of being trusted.

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/time/KTime.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// A node's cached results (filled by the evaluator). Vectors start zero,
// matrices at the identity, indices at -1 and the four words at 0.
struct KFbxNodeEvalState {
  KFbxVector4 localTranslation{0.0, 0.0, 0.0, 0.0};
  KFbxVector4 localRotation{0.0, 0.0, 0.0, 0.0};
  KFbxVector4 localScaling{0.0, 0.0, 0.0, 0.0};
  KFbxAffineMat44 localTransform;
  KFbxAffineMat44 globalTransform;
  void* transformData = nullptr;  // the node's transform cache
  int32_t parentIndex = -1;
  int32_t lookAtIndex = -1;
  int32_t upVectorIndex = -1;
  // The base layer's "Lcl Translation", "Lcl Rotation" and "Lcl Scaling"
  // curve nodes and the layer they were fetched for.
  void* curveNodes[3] = {nullptr, nullptr, nullptr};
  void* curveNodesLayer = nullptr;
  // Evaluation stamps: this record's, and its parent's when it was computed
  // (a parent computed later makes this record stale).
  uint64_t stamp = 0;
  uint64_t parentStamp = 0;
};

// A property's cached value: up to 16 channels (a matrix).
struct KFbxPropertyEvalState {
  virtual ~KFbxPropertyEvalState() = default;
  int32_t channelCount = 0;
  double values[16] = {};
};

// A property is keyed by the page holding it and its id there.
struct KFbxEvalPropertyKey {
  const void* page = nullptr;
  int id = -1;
  bool operator==(const KFbxEvalPropertyKey& other) const { return page == other.page && id == other.id; }
};

class KFbxAnimEvalState {
public:
  KFbxAnimEvalState() = default;
  KFbxAnimEvalState(const KFbxAnimEvalState&) = delete;
  KFbxAnimEvalState& operator=(const KFbxAnimEvalState&) = delete;
  ~KFbxAnimEvalState() { Reset(); }

  // KTime::kInfinite until the first SetTime.
  KTime GetTime() const { return mTime; }
  // Stores the time and marks every existing entry as needing evaluation.
  void SetTime(KTime time);
  // Time back to infinite; every record freed, indices forgotten.
  void Reset();

  // The node's record, created (needing evaluation) on first use. index is
  // in/out: a valid index of this node skips the lookup; a negative, stale
  // or foreign one is replaced by the node's index.
  KFbxNodeEvalState* GetNodeState(const void* node, int& index, bool& needsEvaluation);
  // The same for a property (channelCount set on a new record).
  KFbxPropertyEvalState* GetPropertyState(const KFbxEvalPropertyKey& key, int& index, bool& needsEvaluation,
                                          int channelCount);
  void ClearNodeBit(int index) { SetBit(mNodeBits, index, false); }
  void ClearPropertyBit(int index) { SetBit(mPropertyBits, index, false); }
  // Marks the entry stale; nothing when the key has no entry.
  void InvalidateNode(const void* node);
  void InvalidateProperty(const KFbxEvalPropertyKey& key);

  int GetNodeCount() const { return int(mNodes.size()); }
  int GetPropertyCount() const { return int(mProperties.size()); }
  // The bit of an entry; false beyond the bit block.
  bool NodeNeedsEvaluation(int index) const { return GetBit(mNodeBits, index); }
  bool PropertyNeedsEvaluation(int index) const { return GetBit(mPropertyBits, index); }

private:
  struct KeyHash {
    size_t operator()(const KFbxEvalPropertyKey& key) const {
      return std::hash<const void*>()(key.page) ^ (std::hash<int>()(key.id) * 0x9e3779b97f4a7c15ull);
    }
  };
  // Bit i is bit i % 8 of byte i / 8. Growing takes i / 8 + 1 bytes, at
  // least 4, rounded up to a multiple of 4; new bytes are zero.
  static void SetBit(std::vector<uint8_t>& bits, int index, bool value);
  static bool GetBit(const std::vector<uint8_t>& bits, int index);

  KTime mTime{KTime::kInfinite};
  std::vector<std::pair<const void*, KFbxNodeEvalState*>> mNodes;
  std::unordered_map<const void*, int> mNodeIndex;
  std::vector<uint8_t> mNodeBits;
  std::vector<std::pair<KFbxEvalPropertyKey, KFbxPropertyEvalState*>> mProperties;
  std::unordered_map<KFbxEvalPropertyKey, int, KeyHash> mPropertyIndex;
  std::vector<uint8_t> mPropertyBits;
};
