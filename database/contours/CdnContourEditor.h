// Interactive contour editing as undoable actions.
//
// CdnContourEditor<P> is a base of the kernel part that edits the contours of
// a shot (P is the polygon class, CdnPolygon2D). It keeps no data: it reaches
// the database and the undo manager through two operations that the kernel
// part implements. Its storage operations (AddContour ... CopyWithoutNodes)
// are what the actions call; the kernel part overrides them to publish its
// change notifications and, for CopyWithoutNodes, to put the copy in the
// contour's place. Its interactive operations build the actions and run them.
//
// The actions (CdnMoveContoursAction<P> and the others below) find the editor
// through their context, the kernel's CdnActionHandler base. Contours are
// saved whole (snapshots) or node by node (positions) so that undo and redo
// never depend on node storage that has changed since.
//
// GUI thread only.
#pragma once

#include "framework/CdnAction.h"
#include "database/contours/CdnContour.h"
#include "database/elements/CdnDatabase.h"
#include "framework/CdnAction.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace zp {
inline namespace database {

template <class P> class CdnContourEditor : public virtual CdnActionHandler {
public:
  using Vector = decltype(P::Node::position);
  using Iterator = typename P::Iterator;
  // Contour id -> copy of the contour (type, mask mode, nodes with marks,
  // fill value).
  using SnapshotMap = std::map<std::int32_t, P>;
  // Node index -> position.
  using PositionMap = std::map<std::int32_t, Vector>;

  ~CdnContourEditor() override = default;

  // The database edited and the undo manager that runs the actions; null
  // when the kernel part has none (the operations then do nothing).
  virtual CdnDatabase* GetEditedDatabase() = 0;
  virtual CdnActionManager* GetEditingActionManager() = 0;

  // Adds the contour under a new id (id -1) or the given one, publishing the
  // database change, and makes it the only selected contour. Returns the id,
  // or -1 when the given id is taken (the contour then stays the caller's).
  virtual std::int32_t AddContour(P* contour, std::int32_t id) {
    CdnDatabase* db = GetEditedDatabase();
    if (!db || !contour) return -1;
    if (id == -1)
      id = db->AddContour(contour, true);
    else if (!db->AddContourWithId(contour, id, true))
      id = -1;
    if (id != -1) db->SelectOnly(id);
    return id;
  }
  // Removes the contour, publishing the change, and hands it to the caller.
  // Null, and nothing removed, when the id names no contour of class P.
  virtual P* RemoveContour(std::int32_t id) {
    CdnDatabase* db = GetEditedDatabase();
    if (!GetEditableContour(id)) return nullptr;
    return static_cast<P*>(db->RemoveContour(id, true));
  }
  // Gives every contour of the map that the database holds the nodes (and
  // marks) of its snapshot.
  virtual void RestoreContours(const SnapshotMap& snapshots) {
    for (const auto& [id, snapshot] : snapshots) {
      P* contour = GetEditableContour(id);
      if (!contour) continue;
      contour->ClearNodes();
      for (const auto& node : snapshot.GetNodes()) {
        contour->AddNode(node.position);
        contour->GetNode(contour->GetNodeCount() - 1)->mark = node.mark;
      }
    }
  }
  // Moves the listed nodes of the contour; marks are kept. Indices without
  // a node are skipped.
  virtual void SetNodePositions(std::int32_t id, const PositionMap& positions) {
    P* contour = GetEditableContour(id);
    if (!contour) return;
    for (const auto& [index, position] : positions)
      if (auto* node = contour->GetNode(index)) node->position = position;
  }
  // Inserts a node with mark 0 before the iterator's node.
  virtual void InsertNode(std::int32_t id, const Iterator& at, const Vector& position) {
    if (P* contour = GetEditableContour(id)) contour->InsertNode(at, position);
  }
  // A new contour with the contour's id, name, type, mask mode and fill
  // value and the positions (marks 0) of the nodes, in order, that no
  // iterator designates; null when the id names no contour of class P. Here
  // the caller owns the copy; a kernel part that overrides this stores it in
  // the contour's place and keeps it.
  virtual P* CopyWithoutNodes(std::int32_t id, const std::vector<Iterator>& nodes) {
    P* contour = GetEditableContour(id);
    if (!contour) return nullptr;
    std::set<std::size_t> dropped;
    for (const Iterator& it : nodes) {
      Iterator own = contour->GetNodesIterator();
      for (std::size_t i = 0; i < it.GetIndex(); ++i)
        own.Next();
      if (own == it && !own.IsDone()) dropped.insert(it.GetIndex());
    }
    P* copy = new P(*contour);
    copy->ClearNodes();
    for (std::size_t i = 0; i < contour->GetNodes().size(); ++i)
      if (!dropped.count(i)) copy->AddNode(contour->GetNodes()[i].position);
    copy->SetId(contour->GetId());
    copy->SetName(contour->GetName());
    return copy;
  }

  // The contour of class P under the id, or null.
  P* GetEditableContour(std::int32_t id) {
    CdnDatabase* db = GetEditedDatabase();
    if (!db || id == kFirstElementId) return nullptr;
    return dynamic_cast<P*>(db->GetContour(id));
  }
  // Stores a copy of the contour under its id; false when there is none.
  bool TakeSnapshot(std::int32_t id, SnapshotMap& snapshots) {
    P* contour = GetEditableContour(id);
    if (!contour) return false;
    snapshots.erase(id);
    snapshots.emplace(id, *contour);
    return true;
  }

  // Interactive operations. A drag is Begin (snapshots taken, nothing moves),
  // any number of moves by increments since the previous call, then End
  // (one undo step). Move and End answer false when no drag of their kind
  // is pending.
  void BeginMoveContours(const std::set<std::int32_t>& ids);
  bool MoveContours(double dx, double dy);
  bool EndMoveContours();
  void BeginMoveContourNodes(std::int32_t id, const std::set<std::int32_t>& indices);
  bool MoveContourNodes(double dx, double dy);
  bool EndMoveContourNodes();
  void AddContourNode(std::int32_t id, const Iterator& at, const Vector& position);
  void DeleteContourNodes(std::int32_t id, const std::vector<Iterator>& nodes);

private:
  void Run(CdnAction* action, bool interactive);
  template <class A> A* GetPending();
  // Shifts the after state of the pending drag of class A and runs it again.
  template <class A> bool MovePending(double dx, double dy);
  // Validates and records the pending drag of class A.
  template <class A> bool EndPending();
};

// The base of the contour actions: finds the editor in the context.
template <class P> class CdnContourActions : public CdnAction {
public:
  using Editor = CdnContourEditor<P>;

protected:
  Editor* GetEditor() const { return dynamic_cast<Editor*>(GetContext()); }
};

template <class P> class CdnMoveContoursAction : public CdnContourActions<P> {
public:
  using typename CdnContourActions<P>::Editor;
  explicit CdnMoveContoursAction(const std::set<std::int32_t>& ids) : m_ids(ids) {}

  void Prepare(bool redo) override {
    Editor* editor = this->GetEditor();
    if (redo || !editor) return;
    for (std::int32_t id : m_ids)
      if (editor->TakeSnapshot(id, m_before)) editor->TakeSnapshot(id, m_after);
  }
  void Execute() override {
    if (Editor* editor = this->GetEditor()) editor->RestoreContours(m_after);
  }
  void Undo() override {
    if (Editor* editor = this->GetEditor()) editor->RestoreContours(m_before);
  }
  // Moves every node of the after state.
  void Shift(double dx, double dy) {
    for (auto& [id, snapshot] : m_after)
      for (int i = 0; i < snapshot.GetNodeCount(); ++i) {
        snapshot.GetNode(i)->position.x += dx;
        snapshot.GetNode(i)->position.y += dy;
      }
  }

private:
  std::set<std::int32_t> m_ids;
  typename Editor::SnapshotMap m_before, m_after;
};

template <class P> class CdnMoveContourNodesAction : public CdnContourActions<P> {
public:
  using typename CdnContourActions<P>::Editor;
  CdnMoveContourNodesAction(std::int32_t id, const std::set<std::int32_t>& indices) : m_id(id), m_indices(indices) {}

  void Prepare(bool redo) override {
    Editor* editor = this->GetEditor();
    P* contour = editor && !redo ? editor->GetEditableContour(m_id) : nullptr;
    if (!contour) return;
    for (std::int32_t index : m_indices)
      if (const auto* node = contour->GetNode(index)) m_before[index] = m_after[index] = node->position;
  }
  void Execute() override {
    if (Editor* editor = this->GetEditor()) editor->SetNodePositions(m_id, m_after);
  }
  void Undo() override {
    if (Editor* editor = this->GetEditor()) editor->SetNodePositions(m_id, m_before);
  }
  void Shift(double dx, double dy) {
    for (auto& [index, position] : m_after) {
      position.x += dx;
      position.y += dy;
    }
  }

private:
  std::int32_t m_id;
  std::set<std::int32_t> m_indices;
  typename Editor::PositionMap m_before, m_after;
};

// The node insertion and deletion: one contour saved before and after the
// change; undo and redo restore the saved nodes.
template <class P> class CdnContourSnapshotAction : public CdnContourActions<P> {
public:
  using typename CdnContourActions<P>::Editor;
  explicit CdnContourSnapshotAction(std::int32_t id) : m_id(id) {}

  void Prepare(bool redo) override {
    Editor* editor = this->GetEditor();
    if (!redo && editor) editor->TakeSnapshot(m_id, m_before);
  }
  void Undo() override {
    if (Editor* editor = this->GetEditor()) editor->RestoreContours(m_before);
  }
  void Redo() override {
    if (Editor* editor = this->GetEditor()) editor->RestoreContours(m_after);
  }

protected:
  std::int32_t m_id;
  typename Editor::SnapshotMap m_before, m_after;
};

template <class P> class CdnAddContourNodeAction : public CdnContourSnapshotAction<P> {
public:
  using typename CdnContourActions<P>::Editor;
  CdnAddContourNodeAction(std::int32_t id, const typename Editor::Iterator& at, const typename Editor::Vector& position)
      : CdnContourSnapshotAction<P>(id), m_at(at), m_position(position) {}

  // The iterator is used here, the first time only.
  void Execute() override {
    Editor* editor = this->GetEditor();
    if (!editor) return;
    editor->InsertNode(this->m_id, m_at, m_position);
    editor->TakeSnapshot(this->m_id, this->m_after);
  }

private:
  typename Editor::Iterator m_at;
  typename Editor::Vector m_position;
};

template <class P> class CdnDeleteContourNodesAction : public CdnContourSnapshotAction<P> {
public:
  using typename CdnContourActions<P>::Editor;
  CdnDeleteContourNodesAction(std::int32_t id, const std::vector<typename Editor::Iterator>& nodes)
      : CdnContourSnapshotAction<P>(id), m_nodes(nodes) {}

  // The iterators are used here, the first time only.
  void Execute() override {
    Editor* editor = this->GetEditor();
    if (!editor) return;
    // A copy that the editor did not put in the contour's place is ours.
    P* copy = editor->CopyWithoutNodes(this->m_id, m_nodes);
    if (copy && editor->GetEditableContour(this->m_id) != copy) delete copy;
    editor->TakeSnapshot(this->m_id, this->m_after);
  }

private:
  std::vector<typename Editor::Iterator> m_nodes;
};

template <class P> void CdnContourEditor<P>::Run(CdnAction* action, bool interactive) {
  CdnActionManager* manager = GetEditingActionManager();
  if (!manager) {
    delete action;
    return;
  }
  if (interactive) action->SetState(CdnAction::kNewInteractive);
  manager->Do(action, false);
}

template <class P> template <class A> A* CdnContourEditor<P>::GetPending() {
  CdnActionManager* manager = GetEditingActionManager();
  return manager ? dynamic_cast<A*>(manager->GetPendingAction()) : nullptr;
}

template <class P> void CdnContourEditor<P>::BeginMoveContours(const std::set<std::int32_t>& ids) {
  Run(new CdnMoveContoursAction<P>(ids), true);
}

template <class P> template <class A> bool CdnContourEditor<P>::MovePending(double dx, double dy) {
  A* pending = GetPending<A>();
  if (!pending) return false;
  pending->Shift(dx, dy);
  GetEditingActionManager()->Do(pending, false);
  return true;
}

template <class P> template <class A> bool CdnContourEditor<P>::EndPending() {
  if (!GetPending<A>()) return false;
  GetEditingActionManager()->CommitPendingAction();
  return true;
}

template <class P> bool CdnContourEditor<P>::MoveContours(double dx, double dy) {
  return MovePending<CdnMoveContoursAction<P>>(dx, dy);
}

template <class P> bool CdnContourEditor<P>::EndMoveContours() { return EndPending<CdnMoveContoursAction<P>>(); }

template <class P>
void CdnContourEditor<P>::BeginMoveContourNodes(std::int32_t id, const std::set<std::int32_t>& indices) {
  Run(new CdnMoveContourNodesAction<P>(id, indices), true);
}

template <class P> bool CdnContourEditor<P>::MoveContourNodes(double dx, double dy) {
  return MovePending<CdnMoveContourNodesAction<P>>(dx, dy);
}

template <class P> bool CdnContourEditor<P>::EndMoveContourNodes() {
  return EndPending<CdnMoveContourNodesAction<P>>();
}

template <class P>
void CdnContourEditor<P>::AddContourNode(std::int32_t id, const Iterator& at, const Vector& position) {
  Run(new CdnAddContourNodeAction<P>(id, at, position), false);
}

template <class P> void CdnContourEditor<P>::DeleteContourNodes(std::int32_t id, const std::vector<Iterator>& nodes) {
  Run(new CdnDeleteContourNodesAction<P>(id, nodes), false);
}

}  // namespace database
}  // namespace zp
