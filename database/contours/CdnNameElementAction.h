// Renaming a database element as an undoable action, and the interface of
// the main kernel that it renames through.
#pragma once

#include "framework/CdnAction.h"
#include "framework/CdnString.h"

#include <cstdint>

namespace zp {
inline namespace database {

// Implemented by the main kernel, next to its CdnActionHandler base.
class CdnElementNaming {
public:
  virtual ~CdnElementNaming();
  // Copies the name of the element into name and answers true; for an id
  // that names no element (of a kind that has names the user sees) the name
  // becomes empty and the answer is false.
  virtual bool GetElementName(std::int32_t id, CdnString& name) = 0;
  // Gives the element the name, made unique when the database names
  // uniquely, and announces the change. Nothing happens for an id that
  // names no element.
  virtual void RenameElement(std::int32_t id, const CdnString& name) = 0;
};

// Runs through the action manager whose context is the kernel's
// CdnActionHandler base, which must also be a CdnElementNaming; without one
// the action changes nothing. Doing it (Execute) and redoing it read the
// element's current name and set the new one; undoing sets the name read.
class CdnNameElementAction : public CdnAction {
public:
  CdnNameElementAction(std::int32_t elementId, const CdnString& newName);
  ~CdnNameElementAction() override;

  void Execute() override;
  void Undo() override;
  // Execute only: the name read is the one before the redo.
  void Redo() override;

  std::int32_t GetElementId() const { return m_elementId; }
  const CdnString& GetOldName() const { return m_oldName; }
  const CdnString& GetNewName() const { return m_newName; }

private:
  CdnElementNaming* GetNaming() const;

  std::int32_t m_elementId;
  CdnString m_oldName;
  CdnString m_newName;
  bool m_hadName = false;
};

}  // namespace database
}  // namespace zp
