// Nodes of the bundle-adjustment graph: a directed acyclic graph whose leaves
// hold parameters and whose inner nodes compute values from their children.
//
// Ownership: a node is owned jointly by its fathers (the composites that hold
// it in a slot) and destroys itself when the last one lets go. A node that
// never received a father belongs to its creator, which deletes it.
// Values are lazy: Update() recomputes invalid nodes only; changing a leaf
// invalidates every ancestor (InvalidateUp). One thread at a time.
#pragma once

#include <cstdint>
#include <cstddef>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zp {
inline namespace calibration {

class CdnEVisitor;
class CdnEConstVisitor;

// Shared, never-freed copy of a node name: equal names share one string.
const std::string* InternNodeName(const std::string& name);

// Writes min(n, 40) blanks.
void CdnPrintBlanks(std::wostream& out, int n);
// Ends a dump line: newline and flush.
void CdnEndLine(std::wostream& out);
// Writes ASCII text to a wide stream.
void CdnPrintText(std::wostream& out, const std::string& text);
// Indentation of a nested block.
inline int CdnChildIndent(int indent) { return indent + 2 < 40 ? indent + 2 : 40; }

class CdnSelfPrintable {
public:
  virtual const char* GetClassName() const { return "dnSelfPrintable"; }
  // The object's own lines of a dump.
  virtual void PrintSelf(std::wostream&, int) const {}
  virtual ~CdnSelfPrintable() = default;
};

// A whole dump: header (class name and identity), own lines, footer.
class CdnPrintable : public CdnSelfPrintable {
public:
  virtual void Print(std::wostream& out, int indent) const;
  virtual void PrintHeader(std::wostream& out, int indent) const;
  virtual void PrintFooter(std::wostream& out, int indent) const;
};

std::wostream& operator<<(std::wostream& out, const CdnPrintable& printable);

class CdnERefCount {
public:
  virtual const char* GetClassName() const { return "CdnERefCount"; }
  virtual ~CdnERefCount() = default;
  virtual bool IsUnreferenced() const = 0;
  // Destroys the object when nothing references it any more.
  void ReleaseIfUnreferenced() {
    if (IsUnreferenced()) delete this;
  }
};

class CdnENode;

// The distinct fathers of a node, in the order they came (a removal moves
// the last one into the gap). One father is held in place; more go to a
// vector, indexed by a hash map once there are many (the residuals of a
// shot), so adding and removing stay constant-time. Far smaller than a
// tree set for the few fathers most nodes have.
class CdnEFatherList {
public:
  using const_iterator = CdnENode* const*;
  const_iterator begin() const { return m_many ? m_many->items.data() : &m_one; }
  const_iterator end() const { return m_many ? m_many->items.data() + m_many->items.size() : &m_one + (m_one ? 1 : 0); }
  std::size_t size() const { return m_many ? m_many->items.size() : (m_one ? 1 : 0); }
  bool empty() const { return size() == 0; }
  bool contains(const CdnENode* node) const;
  // False when already there (or null).
  bool insert(CdnENode* node);
  // False when absent.
  bool erase(CdnENode* node);

private:
  static constexpr std::size_t kIndexFrom = 16;
  struct Many {
    std::vector<CdnENode*> items;
    std::unordered_map<const CdnENode*, std::size_t> index;  // filled from kIndexFrom items on
  };
  std::ptrdiff_t find(const CdnENode* node) const;
  CdnENode* m_one = nullptr;
  std::unique_ptr<Many> m_many;
};

class CdnENode : public CdnPrintable, public CdnERefCount {
public:
  enum : std::uint32_t { kValid = 1u, kEditable = 2u, kLocked = 4u, kInit = 0x10u };

  CdnENode();
  CdnENode(const CdnENode&) = delete;
  CdnENode& operator=(const CdnENode&) = delete;
  ~CdnENode() override;

  const char* GetClassName() const override { return "CdnENode"; }
  void PrintSelf(std::wostream& out, int indent) const override;

  // Deep copy without fathers; the caller owns the result.
  virtual CdnENode* Clone() const = 0;
  virtual void AddFather(CdnENode* father);
  // May destroy this node (when father was the last one).
  virtual void RemoveFather(CdnENode* father);
  virtual void InvalidateUp();
  virtual void UninitialiseUp();
  virtual void Update();
  virtual bool IsValid() const { return (m_flags & kValid) != 0; }
  virtual bool IsInit() const { return false; }
  virtual bool AcceptConst(CdnEConstVisitor&) const { return true; }
  virtual bool Accept(CdnEVisitor&) { return true; }
  virtual void Validate() { m_flags |= kValid; }
  virtual void Invalidate() { m_flags &= ~kValid; }

  bool IsUnreferenced() const override { return m_fathers.empty(); }

  void SetName(const std::string& name) { m_name = InternNodeName(name); }
  const std::string& GetName() const { return *m_name; }
  const CdnEFatherList& GetFathers() const { return m_fathers; }
  // Changes whenever any node gains or loses a father: lists of nodes
  // gathered from the graph's links are stale once it moved on.
  static std::uint64_t GetLinkGeneration();
  std::uint32_t GetFlags() const { return m_flags; }
  void SetFlags(std::uint32_t flags) { m_flags = flags; }

protected:
  // Called when a child slot changes (a child set, replaced or removed);
  // nodes that keep views of their children drop them here.
  virtual void ChildrenChanged() {}
  CdnEFatherList m_fathers;
  std::uint32_t m_flags = 0;
  const std::string* m_name;
};

// Composite over a child container. Children are owned through the fathers
// mechanism: this composite is a father of each distinct non-null child once.
template <typename Container> class CdnENodeCompositeBase : public CdnENode {
public:
  ~CdnENodeCompositeBase() override { RemoveAllChildren(); }
  const char* GetClassName() const override { return "CdnENodeComposite"; }
  void PrintSelf(std::wostream& out, int indent) const override;
  void Update() override;
  bool IsInit() const override;
  bool AcceptConst(CdnEConstVisitor& visitor) const override;
  bool Accept(CdnEVisitor& visitor) override;

  virtual Container* GetChildren() { return &m_children; }
  const Container& Children() const { return m_children; }
  // Lets go of every child (which may destroy them) and empties the
  // container; does not invalidate.
  virtual void RemoveAllChildren();
  // Inserts every non-null child that has more than one father.
  virtual void CollectSharedChildren(std::set<CdnENode*>& shared) const;

protected:
  // Child held in a container entry.
  static CdnENode* childOf(CdnENode* entry) { return entry; }
  static CdnENode* childOf(const std::pair<const int, CdnENode*>& entry) { return entry.second; }
  // Whether `node` still fills a slot of this composite.
  bool holds(const CdnENode* node) const;
  // Slot replacement shared by the composite kinds: the new child is adopted
  // before the old one is let go, and the old one only when no other slot of
  // this composite still holds it, so a replacement can never free a node
  // that stays reachable.
  void replaceChild(CdnENode*& slot, CdnENode* node);
  Container m_children;
};

using CdnENodeCompositeVectorBase = CdnENodeCompositeBase<std::vector<CdnENode*>>;
using CdnENodeCompositeMapBase = CdnENodeCompositeBase<std::map<int, CdnENode*>>;

class CdnENodeCompositeVector : public CdnENodeCompositeVectorBase {
public:
  explicit CdnENodeCompositeVector(int slotCount = 0) { m_children.assign(slotCount > 0 ? slotCount : 0, nullptr); }
  const char* GetClassName() const override { return "CdnENodeCompositeVector"; }
  CdnENode* Clone() const override { return new CdnENodeCompositeVector(static_cast<int>(m_children.size())); }
  // An index outside the slots is ignored (false).
  bool SetChild(int index, CdnENode* node);
  CdnENode* GetChild(int index) const {
    return index >= 0 && index < static_cast<int>(m_children.size()) ? m_children[index] : nullptr;
  }
  int GetSlotCount() const { return static_cast<int>(m_children.size()); }
};

class CdnENodeCompositeMap : public CdnENodeCompositeMapBase {
public:
  const char* GetClassName() const override { return "CdnENodeCompositeMap"; }
  void PrintSelf(std::wostream& out, int indent) const override;
  CdnENode* Clone() const override { return new CdnENodeCompositeMap; }
  void SetChild(int key, CdnENode* node);
  CdnENode* GetChild(int key) const;
  // Lets go of the child under key and erases the key; does not invalidate.
  void RemoveChild(int key);
};

class CdnENodeMono : public CdnENode {
public:
  ~CdnENodeMono() override;
  const char* GetClassName() const override { return "CdnENodeMono"; }
  void PrintSelf(std::wostream& out, int indent) const override;
  CdnENode* Clone() const override { return new CdnENodeMono; }
  void Update() override;
  bool IsInit() const override { return m_child && m_child->IsInit(); }
  bool AcceptConst(CdnEConstVisitor& visitor) const override;
  bool Accept(CdnEVisitor& visitor) override;
  void SetChild(CdnENode* node);
  CdnENode* GetChild() const { return m_child; }

protected:
  CdnENode* m_child = nullptr;
};

}  // namespace calibration
}  // namespace zp
