// Walks over the node graph. Each visitor object visits a node at most once,
// however many fathers lead to it; null children are skipped. A VisitNode
// answering false stops the walk below the node and over its remaining
// siblings. Lists and maps a visitor writes to belong to the caller and
// must outlive it.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <unordered_set>

namespace zp {
inline namespace calibration {

class CdnENode;

class CdnEVisitor {
public:
  CdnEVisitor() { m_visited.insert(nullptr); }
  // Entry point: call once per root.
  virtual bool Visit(CdnENode* node);
  virtual ~CdnEVisitor() = default;
  virtual bool VisitNode(CdnENode*) { return false; }

private:
  std::unordered_set<CdnENode*> m_visited;
};

class CdnEConstVisitor {
public:
  CdnEConstVisitor() { m_visited.insert(nullptr); }
  virtual bool Visit(const CdnENode* node);
  virtual ~CdnEConstVisitor() = default;
  virtual bool VisitNode(const CdnENode*) { return false; }

private:
  std::unordered_set<const CdnENode*> m_visited;
};

// Sets the locked flag of every editable node reached.
class CdnEVisitorLockSetter : public CdnEVisitor {
public:
  CdnEVisitorLockSetter(bool lock, bool descend) : descend(descend), lock(lock) {}
  bool VisitNode(CdnENode* node) override;
  bool descend;
  bool lock;
};

// Restores the bits of `mask` from the saved flag words; nodes without an
// entry are left alone.
class CdnEVisitorMapFlagSetter : public CdnEVisitor {
public:
  bool VisitNode(CdnENode* node) override;
  bool descend = true;
  const std::map<const CdnENode*, std::uint32_t>* savedFlags = nullptr;
  std::uint32_t mask = 0;
};

// Appends every editable node (locked or not, initialised or not).
class CdnLeafCollector : public CdnEVisitor {
public:
  bool VisitNode(CdnENode* node) override;
  std::list<CdnENode*>* out = nullptr;
};

class CdnEEditableParamCollector : public CdnLeafCollector {
public:
};

// Appends the free parameters: editable, initialised and unlocked nodes,
// those with more than one father when `shared` is set, the others when not.
class CdnESharedMiniParamCollector : public CdnEVisitor {
public:
  bool VisitNode(CdnENode* node) override;
  std::list<CdnENode*>* out = nullptr;
  bool shared = false;
};

// Records the flag word of every node reached.
class CdnEVisitorMapFlagCollector : public CdnEConstVisitor {
public:
  bool VisitNode(const CdnENode* node) override;
  bool descend = true;
  std::map<const CdnENode*, std::uint32_t>* flags = nullptr;
};

}  // namespace calibration
}  // namespace zp
