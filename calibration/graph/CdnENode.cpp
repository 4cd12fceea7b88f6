/*
 * Implements the nodes of a dependency graph: their text dumps, the compact list of fathers that
 * decides a node's lifetime, and the composites that hold children in slots, under keys or singly.
 * A composite registers itself with a child through AddFather, and RemoveFather may destroy that
 * child. Update runs down these links and validates children before their father, while
 * InvalidateUp climbs the fathers and stops at a node already invalid. Making or cutting a link
 * moves one process-wide counter.
 */
#include "calibration/graph/CdnENode.h"

#include "calibration/graph/CdnEVisitor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace zp {
inline namespace calibration {

// The table and its mutex are never destroyed, so a returned pointer stays good even during static
// destruction at exit. Each string sits behind its own unique_ptr, and an equal name finds the
// first entry and gets the same address.
const std::string* InternNodeName(const std::string& name) {
  // Names live for the whole process and are shared by every graph (a
  // node's name is compared by its address), so the table is process-wide;
  // graphs built on several threads take turns at it.
  static std::map<std::string, std::unique_ptr<std::string>>* names =
      new std::map<std::string, std::unique_ptr<std::string>>;
  static std::mutex* guard = new std::mutex;
  const std::lock_guard<std::mutex> lock(*guard);
  auto found = names->find(name);
  if (found != names->end()) return found->second.get();
  return names->emplace(name, std::make_unique<std::string>(name)).first->second.get();
}

void CdnPrintBlanks(std::wostream& out, int n) {
  if (n > 40) n = 40;
  for (int i = 0; i < n; ++i)
    out << L' ';
}

void CdnEndLine(std::wostream& out) {
  out << L'\n';
  out.flush();
}

void CdnPrintText(std::wostream& out, const std::string& text) {
  for (char c : text)
    out << static_cast<wchar_t>(static_cast<unsigned char>(c));
}

void CdnPrintable::Print(std::wostream& out, int indent) const {
  PrintHeader(out, indent);
  PrintSelf(out, CdnChildIndent(indent));
  PrintFooter(out, indent);
}

void CdnPrintable::PrintHeader(std::wostream& out, int indent) const {
  CdnPrintBlanks(out, indent);
  CdnPrintText(out, GetClassName());
  out << L" (" << reinterpret_cast<std::intptr_t>(this) << L")";
  CdnEndLine(out);
}

void CdnPrintable::PrintFooter(std::wostream& out, int indent) const {
  CdnPrintBlanks(out, indent);
  CdnEndLine(out);
}

std::wostream& operator<<(std::wostream& out, const CdnPrintable& printable) {
  printable.Print(out, 0);
  return out;
}

std::ptrdiff_t CdnEFatherList::find(const CdnENode* node) const {
  // The null test keeps an empty list, whose m_one is null, from reporting a null node as found at
  // 0.
  if (!m_many) return node && m_one == node ? 0 : -1;
  const std::vector<CdnENode*>& items = m_many->items;
  if (items.size() >= kIndexFrom) {
    const auto found = m_many->index.find(node);
    return found == m_many->index.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
  }
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == node) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

bool CdnEFatherList::contains(const CdnENode* node) const { return find(node) >= 0; }

bool CdnEFatherList::insert(CdnENode* node) {
  if (!node || find(node) >= 0) return false;
  if (!m_many && !m_one) {
    m_one = node;
    return true;
  }
  // The second father moves both into the vector. A list that shrinks keeps the vector until it is
  // empty, so m_one and m_many are never both set.
  if (!m_many) {
    m_many = std::make_unique<Many>();
    m_many->items.reserve(4);
    m_many->items.push_back(m_one);
    m_one = nullptr;
  }
  std::vector<CdnENode*>& items = m_many->items;
  items.push_back(node);
  // The 16th father puts all items into the index, at positions 0 to 15; from the 17th on only the
  // newcomer is added.
  if (items.size() == kIndexFrom) {
    for (std::size_t i = 0; i < items.size(); ++i)
      m_many->index[items[i]] = i;
  } else if (items.size() > kIndexFrom) {
    m_many->index[node] = items.size() - 1;
  }
  return true;
}

bool CdnEFatherList::erase(CdnENode* node) {
  const std::ptrdiff_t at = find(node);
  if (at < 0) return false;
  if (!m_many) {
    m_one = nullptr;
    return true;
  }
  std::vector<CdnENode*>& items = m_many->items;
  // Taken before the pop: going from 16 items to 15, the index still has to follow the item moved
  // into the gap.
  const bool indexed = items.size() >= kIndexFrom;
  const std::size_t last = items.size() - 1;
  if (static_cast<std::size_t>(at) != last) {
    items[at] = items[last];
    if (indexed) m_many->index[items[at]] = static_cast<std::size_t>(at);
  }
  items.pop_back();
  if (indexed) {
    m_many->index.erase(node);
    // Below 16 items inserts bypass the index. Entries left here would go stale and survive the
    // refill at 16, which only writes the fathers then present.
    if (items.size() < kIndexFrom) m_many->index.clear();
  }
  if (items.empty()) m_many.reset();
  return true;
}

namespace {

// The name every node starts with, interned once.
const std::string* defaultNodeName() {
  // Built on first use, so nodes created during static initialisation get their name too, and
  // later constructors skip the lock and the lookup.
  static const std::string* const name = InternNodeName("node");
  return name;
}

}  // namespace

CdnENode::CdnENode() : m_name(defaultNodeName()) {}

CdnENode::~CdnENode() = default;

void CdnENode::PrintSelf(std::wostream& out, int indent) const {
  CdnPrintBlanks(out, indent);
  out << L"Fathers (" << m_fathers.size() << L"):";
  for (const CdnENode* father : m_fathers)
    out << L" " << static_cast<const void*>(father);
  CdnEndLine(out);
  CdnPrintBlanks(out, indent);
  out << L"Name: ";
  CdnPrintText(out, *m_name);
  CdnEndLine(out);
  CdnPrintBlanks(out, indent);
  out << L"Valid: " << (IsValid() ? 1 : 0) << L"; Init:" << (IsInit() ? 1 : 0);
  CdnEndLine(out);
}

namespace {

// Process-wide: a node belongs to no graph object that could count its
// links. A change in another graph only makes a run gather its list of
// dependents again (CdnEMinimizer::InvalidateDependents), to the same list.
std::atomic<std::uint64_t> g_linkGeneration{0};

}  // namespace

std::uint64_t CdnENode::GetLinkGeneration() { return g_linkGeneration.load(std::memory_order_relaxed); }

void CdnENode::AddFather(CdnENode* father) {
  if (m_fathers.insert(father)) g_linkGeneration.fetch_add(1, std::memory_order_relaxed);
}

void CdnENode::RemoveFather(CdnENode* father) {
  if (m_fathers.erase(father)) g_linkGeneration.fetch_add(1, std::memory_order_relaxed);
  // Must stay last: the node may delete itself here, after which no member may be touched.
  ReleaseIfUnreferenced();
}

// Stopping at an invalid node relies on its ancestors being invalid already, which is why Update
// validates children before fathers. It also keeps an ancestor reached over several paths from
// being climbed from twice.
void CdnENode::InvalidateUp() {
  if (!IsValid()) return;
  Invalidate();
  for (CdnENode* father : m_fathers)
    father->InvalidateUp();
}

void CdnENode::UninitialiseUp() {
  if (!IsInit()) return;
  m_flags &= ~kInit;
  for (CdnENode* father : m_fathers)
    father->UninitialiseUp();
}

void CdnENode::Update() { Validate(); }

// ---------------------------------------------------------------------------
// Composites

namespace {

// A child slot of a dump: the child's block, or "NULL" for an empty slot.
void printChild(std::wostream& out, const CdnENode* child, int indent) {
  if (child) {
    child->Print(out, CdnChildIndent(indent));
    return;
  }
  CdnPrintBlanks(out, CdnChildIndent(indent));
  out << L"NULL";
  CdnEndLine(out);
}

}  // namespace

template <typename Container> void CdnENodeCompositeBase<Container>::PrintSelf(std::wostream& out, int indent) const {
  CdnENode::PrintSelf(out, indent);
  CdnPrintBlanks(out, indent);
  out << L"Sons (" << m_children.size() << L")";
  CdnEndLine(out);
  for (const auto& entry : m_children)
    printChild(out, childOf(entry), indent);
}

template <typename Container> void CdnENodeCompositeBase<Container>::Update() {
  if (IsValid()) return;
  for (const auto& entry : m_children)
    if (CdnENode* child = childOf(entry)) child->Update();
  Validate();
}

// Worked out from the children on each call, not read from kInit. A composite without entries
// counts as initialised, but a single empty slot makes it false.
template <typename Container> bool CdnENodeCompositeBase<Container>::IsInit() const {
  for (const auto& entry : m_children) {
    const CdnENode* child = childOf(entry);
    if (!child || !child->IsInit()) return false;
  }
  return true;
}

template <typename Container> bool CdnENodeCompositeBase<Container>::AcceptConst(CdnEConstVisitor& visitor) const {
  for (const auto& entry : m_children)
    if (!visitor.Visit(childOf(entry))) return false;
  return true;
}

template <typename Container> bool CdnENodeCompositeBase<Container>::Accept(CdnEVisitor& visitor) {
  for (const auto& entry : m_children)
    if (!visitor.Visit(childOf(entry))) return false;
  return true;
}

template <typename Container> void CdnENodeCompositeBase<Container>::RemoveAllChildren() {
  // Empty the container first: a released child may not call back into it,
  // but the container must not be walked while nodes are being destroyed.
  Container children;
  children.swap(m_children);
  ChildrenChanged();
  // A child in two slots has this composite as father only once. The set compares addresses
  // without reading the child, which the first RemoveFather may have destroyed.
  std::set<CdnENode*> released;
  for (const auto& entry : children) {
    CdnENode* child = childOf(entry);
    if (child && released.insert(child).second) child->RemoveFather(this);
  }
}

template <typename Container>
void CdnENodeCompositeBase<Container>::CollectSharedChildren(std::set<CdnENode*>& shared) const {
  // Fathers are counted once each: a child in two slots of this composite alone has size 1 and is
  // skipped, one also held by another composite has 2.
  for (const auto& entry : m_children) {
    CdnENode* child = childOf(entry);
    if (child && child->GetFathers().size() > 1) shared.insert(child);
  }
}

template <typename Container> bool CdnENodeCompositeBase<Container>::holds(const CdnENode* node) const {
  for (const auto& entry : m_children)
    if (childOf(entry) == node) return true;
  return false;
}

template <typename Container> void CdnENodeCompositeBase<Container>::replaceChild(CdnENode*& slot, CdnENode* node) {
  CdnENode* old = slot;
  if (old == node) return;
  if (node) node->AddFather(this);
  // The slot is overwritten before holds() runs; otherwise the old child would be found in this
  // very slot and never be let go.
  slot = node;
  ChildrenChanged();
  if (old && !holds(old)) old->RemoveFather(this);
  InvalidateUp();
}

// The member templates are defined in a .cpp, so other sources can link only with the containers
// instantiated here. These lines must follow the definitions.
template class CdnENodeCompositeBase<std::vector<CdnENode*>>;
template class CdnENodeCompositeBase<std::map<int, CdnENode*>>;

bool CdnENodeCompositeVector::SetChild(int index, CdnENode* node) {
  if (index < 0 || index >= static_cast<int>(m_children.size())) return false;
  replaceChild(m_children[index], node);
  return true;
}

void CdnENodeCompositeMap::PrintSelf(std::wostream& out, int indent) const {
  CdnENode::PrintSelf(out, indent);
  CdnPrintBlanks(out, indent);
  out << L"Sons (" << m_children.size() << L")";
  CdnEndLine(out);
  for (const auto& [key, child] : m_children) {
    CdnPrintBlanks(out, indent);
    out << L"Key: " << key;
    CdnEndLine(out);
    if (child) child->Print(out, CdnChildIndent(indent));
  }
}

void CdnENodeCompositeMap::SetChild(int key, CdnENode* node) {
  auto found = m_children.find(key);
  // A new key cannot go through replaceChild: a null node would equal the fresh null slot, and the
  // early return would skip ChildrenChanged and InvalidateUp. A null node still creates the entry,
  // which makes IsInit false.
  if (found == m_children.end()) {
    if (node) node->AddFather(this);
    m_children.emplace(key, node);
    ChildrenChanged();
    InvalidateUp();
    return;
  }
  replaceChild(found->second, node);
}

CdnENode* CdnENodeCompositeMap::GetChild(int key) const {
  auto found = m_children.find(key);
  return found == m_children.end() ? nullptr : found->second;
}

void CdnENodeCompositeMap::RemoveChild(int key) {
  auto found = m_children.find(key);
  if (found == m_children.end()) return;
  CdnENode* child = found->second;
  // Erased before holds() is asked, so only other keys count: with one child under keys 1 and 2,
  // removing 1 keeps the link and removing 2 cuts it.
  m_children.erase(found);
  ChildrenChanged();
  if (child && !holds(child)) child->RemoveFather(this);
}

CdnENodeMono::~CdnENodeMono() {
  if (CdnENode* child = m_child) {
    m_child = nullptr;
    child->RemoveFather(this);
  }
}

void CdnENodeMono::PrintSelf(std::wostream& out, int indent) const {
  CdnENode::PrintSelf(out, indent);
  CdnPrintBlanks(out, indent);
  out << L"Son:";
  CdnEndLine(out);
  printChild(out, m_child, indent);
}

void CdnENodeMono::Update() {
  if (IsValid()) return;
  if (m_child) m_child->Update();
  Validate();
}

bool CdnENodeMono::AcceptConst(CdnEConstVisitor& visitor) const { return visitor.Visit(m_child); }

bool CdnENodeMono::Accept(CdnEVisitor& visitor) { return visitor.Visit(m_child); }

// The new child is adopted before the old one is released, since it may live below the old one and
// be held by nothing else. A single slot needs no holds() check.
void CdnENodeMono::SetChild(CdnENode* node) {
  CdnENode* old = m_child;
  if (old == node) return;
  if (node) node->AddFather(this);
  m_child = node;
  ChildrenChanged();
  if (old) old->RemoveFather(this);
  InvalidateUp();
}

}  // namespace calibration
}  // namespace zp
