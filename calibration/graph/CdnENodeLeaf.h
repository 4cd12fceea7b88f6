// Node kinds built from the value mix-ins: parameter leaves, vectors
// assembled from scalar leaves, the shared identity modifiers, and nodes
// whose value is read from an external two-level map (observations and
// their covariances).
#pragma once

#include "calibration/graph/CdnEDataHolder.h"
#include "calibration/graph/CdnENode.h"
#include "calibration/graph/CdnMapMap.h"

#include <map>

namespace zp {
inline namespace calibration {

template <typename T> struct CdnENodeTypeName;

template <> struct CdnENodeTypeName<double> { static constexpr const char* leaf = "CdnENodeLeaf<double>"; };
template <> struct CdnENodeTypeName<CdnVect2<double>> {
  static constexpr const char* leaf = "CdnENodeLeaf<CdnPoint2D>";
  static constexpr const char* vector = "CdnENode_s<CdnPoint2D>";
  static constexpr const char* modifier = "CdnENodeModifierDefault<CdnPoint2D>";
};
template <> struct CdnENodeTypeName<CdnVect3<double>> {
  static constexpr const char* leaf = "CdnENodeLeaf<CdnPoint3D>";
  static constexpr const char* vector = "CdnENode_s<CdnPoint3D>";
  static constexpr const char* modifier = "CdnENodeModifierDefault<CdnPoint3D>";
};
template <> struct CdnENodeTypeName<CdnECovariance*> {
  static constexpr const char* modifier = "CdnENodeModifierDefault<CdnECovariance*>";
};

// A parameter. Changing its value invalidates its ancestors.
template <typename T> class CdnENodeLeaf : public CdnENode, public CdnEDataHolder<T>, public CdnEEditable {
public:
  // Initialised leaf holding `value`.
  CdnENodeLeaf(const T& value, bool editable) {
    this->m_value = value;
    m_flags = (editable ? kEditable : 0u) | kInit;
  }
  // Uninitialised leaf holding zero.
  explicit CdnENodeLeaf(bool editable) { m_flags = editable ? kEditable : 0u; }

  const char* GetClassName() const override { return CdnENodeTypeName<T>::leaf; }
  void PrintSelf(std::wostream& out, int indent) const override {
    CdnENode::PrintSelf(out, indent);
    CdnEDataHolder<T>::PrintSelf(out, indent);
    CdnEEditable::PrintSelf(out, indent);
  }
  CdnENode* Clone() const override {
    if (IsInit()) return new CdnENodeLeaf(this->m_value, IsEditable());
    return new CdnENodeLeaf(IsEditable());
  }
  bool IsInit() const override { return (m_flags & kInit) != 0; }
  void SetValue(const T& value) override { SetLeafValue(value); }
  // SetValue without the virtual call, for callers that know the node is
  // exactly this class.
  void SetLeafValue(const T& value) {
    if (!CdnEValuesEqual(value, this->m_value)) InvalidateUp();
    this->m_value = value;
    m_flags |= kInit;
  }
  // The value and, as an update would, the valid flag set.
  const T& ValidatedValue() {
    m_flags |= kValid;
    return this->m_value;
  }

protected:
  std::uint32_t& EditableFlags() override { return m_flags; }
};

using CdnENodeLeafDouble = CdnENodeLeaf<double>;

// Identity modifier shared by every node that needs one; never destroyed.
template <typename T> class CdnENodeModifierDefault : public CdnENode, public CdnEDataModifier<T> {
public:
  static CdnENodeModifierDefault* GetDefaultModifier() {
    static CdnENodeModifierDefault* instance = new CdnENodeModifierDefault;
    return instance;
  }
  const char* GetClassName() const override { return CdnENodeTypeName<T>::modifier; }
  void PrintSelf(std::wostream&, int) const override {}
  CdnENode* Clone() const override { return const_cast<CdnENodeModifierDefault*>(this); }
  void AddFather(CdnENode*) override {}
  void RemoveFather(CdnENode*) override {}
  bool IsInit() const override { return true; }
  bool Modify(const T& input, T& output) override {
    output = input;
    return false;
  }
  // Always valid and never written after construction: the nodes sharing
  // it may update on several threads.
  void Update() override {}
  void Invalidate() override {}

private:
  CdnENodeModifierDefault() { m_flags |= kValid; }
};

template <typename T> CdnENodeModifierDefault<T>* GetDefaultModifier() {
  return CdnENodeModifierDefault<T>::GetDefaultModifier();
}

// A 2- or 3-vector assembled from one double leaf per component; the last
// slot holds a modifier applied to the assembled value.
template <typename T> class CdnENode_s : public CdnENodeCompositeVector, public CdnEDataHolder<T> {
public:
  static constexpr int kComponents = sizeof(T) / sizeof(double);

  explicit CdnENode_s(bool editable) : CdnENodeCompositeVector(kComponents + 1) {
    static const char* const names[3] = {"x", "y", "z"};
    for (int i = 0; i < kComponents; ++i) {
      auto* leaf = new CdnENodeLeaf<double>(editable);
      leaf->SetName(names[i]);
      SetChild(i, leaf);
    }
    SetChild(kComponents, GetDefaultModifier<T>());
  }
  const char* GetClassName() const override { return CdnENodeTypeName<T>::vector; }
  void PrintSelf(std::wostream& out, int indent) const override {
    CdnEDataHolder<T>::PrintSelf(out, indent);
    CdnENodeCompositeVector::PrintSelf(out, indent);
  }
  CdnENode* Clone() const override {
    auto* copy = new CdnENode_s(false);
    for (int i = 0; i < GetSlotCount(); ++i) {
      CdnENode* child = GetChild(i);
      copy->SetChild(i, child ? child->Clone() : nullptr);
    }
    return copy;
  }
  void Update() override {
    if (IsValid()) return;
    CdnENodeCompositeVector::Update();
    for (int i = 0; i < kComponents; ++i)
      if (auto* leaf = dynamic_cast<CdnEDataHolder<double>*>(GetChild(i))) this->m_value[i] = *leaf->GetValue();
    if (auto* modifier = dynamic_cast<CdnEDataModifier<T>*>(GetChild(kComponents)))
      modifier->Modify(this->m_value, this->m_value);
  }
  // Update of a node that is exactly this class, whose components are
  // exactly CdnENodeLeaf<double> and whose modifier is the shared identity
  // (the caller checked): the same value and flags without the casts and
  // virtual calls.
  void UpdatePlain() {
    if (m_flags & kValid) return;
    for (int i = 0; i < kComponents; ++i)
      this->m_value[i] = static_cast<CdnENodeLeaf<double>*>(m_children[i])->ValidatedValue();
    m_flags |= kValid;
  }
  // The parameters live in the leaves.
  void ReadFromArray(const double*, int) override {}
  // Component leaf i, or null.
  CdnENodeLeaf<double>* GetComponentLeaf(int i) const { return dynamic_cast<CdnENodeLeaf<double>*>(GetChild(i)); }
  // Sets the component leaves (which invalidates what depends on them).
  void SetComponents(const T& value) {
    for (int i = 0; i < kComponents; ++i)
      if (auto* leaf = GetComponentLeaf(i)) leaf->SetValue(value[i]);
  }
};

using CdnENode_s2 = CdnENode_s<CdnVect2<double>>;
using CdnENode_s3 = CdnENode_s<CdnVect3<double>>;

// Where a node reads its value: entry (first, second) of a caller-owned
// two-level map.
template <typename T, typename K = int> struct CdnEExtMapMapAccessor {
  using Map = std::map<K, std::map<K, T>>;
  const Map* map = nullptr;
  K first{};
  K second{};
  // The entry, or zero (null) when either key is absent.
  T Read() const { return ReadRow(Row(map, first), second); }
  // The inner map of `first` (null when absent or without a map), and the
  // entry of `second` in such a row: Read in two stages, for callers that
  // read many entries of one row.
  static const std::map<K, T>* Row(const Map* map, K first) {
    if (!map) return nullptr;
    auto outer = map->find(first);
    return outer == map->end() ? nullptr : &outer->second;
  }
  // The row found last by Row below (none at first).
  struct RowCursor {
    typename Map::const_iterator at;
    bool valid = false;
  };
  // Row for callers that mostly ask for rows in ascending `first`
  // (CdnFindAscending).
  static const std::map<K, T>* Row(const Map* map, K first, RowCursor& cursor) {
    if (!map) return nullptr;
    if (!cursor.valid) cursor = {map->end(), true};
    auto found = CdnFindAscending(*map, first, cursor.at);
    return found == map->end() ? nullptr : &found->second;
  }
  static T ReadRow(const std::map<K, T>* row, K second) {
    if (row) {
      auto inner = row->find(second);
      if (inner != row->end()) return inner->second;
    }
    return CdnEValueTraits<T>::Zero();
  }
};

template <typename Accessor> class CdnENode_ext;

template <typename T> class CdnENode_ext<CdnEExtMapMapAccessor<T, int>> : public CdnENodeMono,
                                                                          public CdnEDataHolder<T> {
public:
  explicit CdnENode_ext(const CdnEExtMapMapAccessor<T, int>& accessor) : m_accessor(accessor) {
    SetChild(GetDefaultModifier<T>());
  }
  const char* GetClassName() const override { return "CdnENode_ext<>"; }
  void PrintSelf(std::wostream& out, int indent) const override {
    CdnENodeMono::PrintSelf(out, indent);
    CdnEDataHolder<T>::PrintSelf(out, indent);
    CdnPrintBlanks(out, indent);
    out << L"CdnEExtMapMapAccessor<> : indexes( " << m_accessor.first << L" , " << m_accessor.second << L" )";
    CdnEndLine(out);
  }
  CdnENode* Clone() const override { return new CdnENode_ext(m_accessor); }
  // Reads the map entry; the child is not updated.
  void Update() override {
    if (IsValid()) return;
    this->m_value = m_accessor.Read();
    if (auto* modifier = dynamic_cast<CdnEDataModifier<T>*>(m_child)) modifier->Modify(this->m_value, this->m_value);
    Validate();
  }
  void ReadFromArray(const double*, int) override {}
  const CdnEExtMapMapAccessor<T, int>& GetAccessor() const { return m_accessor; }

private:
  CdnEExtMapMapAccessor<T, int> m_accessor;
};

using CdnEObservationNode = CdnENode_ext<CdnEExtMapMapAccessor<CdnVect2<double>, int>>;
using CdnECovarianceNode = CdnENode_ext<CdnEExtMapMapAccessor<CdnECovariance*, int>>;

}  // namespace calibration
}  // namespace zp
