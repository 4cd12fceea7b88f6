// CdnSubKernel: the base of every part of the application kernel. A part is
// at once a data-server part (it owns a block of item ids and answers the
// widgets bound to them), a publisher of change notifications and an action
// handler (the shared virtual base that the undo manager stamps into every
// action as its context, which actions cast back to the part they need).
//
// Data-server slots. The kernels' design names the slots by their role; the
// framework's data server (CdnDataServerPart) was built with its own names.
// Every kernel part overrides the framework names; this table is the one
// mapping between the two, by role:
//
//   role (kernel name)              framework name      item kind
//   register the part's ids         RegisterIds         -
//     (RegisterItems)
//   refresh widgets, any caller     RefreshCommand      -
//     (UpdateItem)
//   refresh widgets, mask 31        Refresh             -
//     (RefreshItem)
//   cancel a dialog item and        ReloadItem          -
//     refresh it (RevertItem)
//   write a data item (ApplyData)   ExecuteCommand      0 data
//   show a data item (QueryData)    UpdateCommand       0 data
//   run a command item              ExecuteConditional  1 command
//     (ExecuteCommand)
//   enable a command item; the      UpdateConditional   1 command
//     record arrives disabled
//     (QueryCommand)
//   accept a dialog (CommitDialog)  CommitItem          2 dialog
//   cancel a dialog (RevertDialog)  BeginItem           2 dialog
//   may the dialog be accepted      CanCommitItem       2 dialog
//     (CanCommitDialog)
//
// Registration: RegisterItemRanges(dialog, data, command bounds) calls the
// framework's RegisterIdRanges, whose three ranges are items (dialog),
// plain commands (data) and conditional commands (command items). Note the
// crossing: the kernel's ExecuteCommand is the framework's
// ExecuteConditional, and the framework's ExecuteCommand is ApplyData.
//
// GUI thread only.
#pragma once

#include "framework/CdnAction.h"
#include "framework/CdnDataServer.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"

#include <cstdint>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace preferences {
class CdnPreferences;
}  // namespace preferences
inline namespace kernel_base {

class CdnPreferencesKernel;

// What a part uses of the main kernel that owns the document and the undo
// manager. The main kernel implements it; it outlives every part.
class CdnKernelServices {
public:
  virtual ~CdnKernelServices();
  // The one undo manager of the application.
  virtual CdnActionManager& GetActionManager() = 0;
  // The current database of the project; null when there is none.
  virtual CdnDatabase* GetDatabase() = 0;
};

class CdnSubKernel : public CdnDataServerPart, public CdnPublisher, public virtual CdnActionHandler {
public:
  // Mask of Refresh that asks for every aspect of a widget.
  static constexpr std::uint32_t kRefreshEverything = 31;

  CdnSubKernel();
  // Registered ids stay with the data server, which dies with the parts.
  ~CdnSubKernel() override;

  // Stores the links, then registers the part's ids (RegisterIds). Called
  // once, after every part of the application kernel exists. None of the
  // pointers is owned; owner and preferences may be null in a part that
  // needs neither.
  virtual void Connect(CdnKernelServices* owner, CdnDataServer* server, CdnPreferencesKernel* preferences);

  // Registers every id strictly between each pair of bounds: dialog items,
  // then data items, then command items.
  void RegisterItemRanges(std::int32_t lowerDialog, std::int32_t upperDialog, std::int32_t lowerData,
                          std::int32_t upperData, std::int32_t lowerCommand, std::int32_t upperCommand) {
    RegisterIdRanges(lowerDialog, upperDialog, lowerData, upperData, lowerCommand, upperCommand);
  }

  CdnKernelServices* GetOwningKernel() const { return m_owner; }
  CdnPreferencesKernel* GetPreferencesKernel() const { return m_preferencesKernel; }
  // The live set of the connected preferences kernel; null before Connect.
  CdnPreferences* GetPreferences() const;
  // The owning kernel's current database; null before Connect.
  CdnDatabase* GetDatabase() const;

  // Short forms of the owning kernel's undo manager. DoAction takes
  // ownership of a new action; before Connect it deletes it unrun.
  void DoAction(CdnAction* action, bool immediate = false);
  void BeginActionGroup(const CdnString& name = CdnString());
  void EndActionGroup();
  // Undoes and discards what the open group did.
  void CancelActionGroup();
  void BeginMacro();
  void EndMacro();
  void CancelMacro();
  CdnAction* GetPendingAction() const;
  void CommitPendingAction(CdnAction* action);

  // Submits an undoable rename of the element (CdnNameElementAction, not
  // immediate); the main kernel carries it out.
  void NameElement(std::int32_t elementId, const CdnString& name);

private:
  CdnKernelServices* m_owner = nullptr;
  CdnPreferencesKernel* m_preferencesKernel = nullptr;
};

}  // namespace kernel_base
}  // namespace zp
