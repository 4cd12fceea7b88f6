/*
 * Walks the graph depth first: Visit records the node, lets VisitNode act on it, then has the node
 * pass the visitor on through Accept. The concrete visitors set locks, save and restore flag bits,
 * or collect editable nodes.
 */
#include "calibration/graph/CdnEVisitor.h"

#include "calibration/graph/CdnENode.h"
#include "calibration/graph/CdnEDataHolder.h"

namespace zp {
inline namespace calibration {

bool CdnEVisitor::Visit(CdnENode* node) {
  // A node met before answers true, so the walk goes on with its siblings. Null is in the set from
  // construction and ends here too.
  if (!m_visited.insert(node).second) return true;
  if (!VisitNode(node)) return false;
  return node->Accept(*this);
}

bool CdnEConstVisitor::Visit(const CdnENode* node) {
  if (!m_visited.insert(node).second) return true;
  if (!VisitNode(node)) return false;
  return node->AcceptConst(*this);
}

bool CdnEVisitorLockSetter::VisitNode(CdnENode* node) {
  if (auto* editable = dynamic_cast<CdnEEditable*>(node)) editable->SetLocked(lock);
  return descend;
}

bool CdnEVisitorMapFlagSetter::VisitNode(CdnENode* node) {
  if (savedFlags) {
    auto found = savedFlags->find(node);
    // With flags 1100, mask 0110 and saved 0010 in binary, the result is 1010.
    if (found != savedFlags->end()) node->SetFlags((node->GetFlags() & ~mask) | (found->second & mask));
  }
  return descend;
}

bool CdnLeafCollector::VisitNode(CdnENode* node) {
  auto* editable = dynamic_cast<CdnEEditable*>(node);
  if (editable && editable->IsEditable() && out) out->push_back(node);
  return true;
}

bool CdnESharedMiniParamCollector::VisitNode(CdnENode* node) {
  auto* editable = dynamic_cast<CdnEEditable*>(node);
  if (!editable || !editable->IsEditable() || !node->IsInit() || editable->IsLocked() || !out) return true;
  const bool many = node->GetFathers().size() > 1;
  if (many == shared) out->push_back(node);
  return true;
}

bool CdnEVisitorMapFlagCollector::VisitNode(const CdnENode* node) {
  if (flags) (*flags)[node] = node->GetFlags();
  return descend;
}

}  // namespace calibration
}  // namespace zp
