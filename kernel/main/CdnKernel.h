// CdnKernel: the main kernel, first part of the application kernel and the
// owner of the document. It embeds the project (one database) and the one
// undo manager through which every part submits its actions; it keeps the
// document name, loads, saves, reverts and empties the document, answers the
// database while a file is loaded (create a shot, a shot was loaded, show a
// message), renames elements, keeps the selection and publishes the
// document notifications (CdnKernelNotifiers.h).
//
// The database operations used here carry the database's own names:
//   load                  CdnDatabase::LoadDocument(path, -1, no group)
//   load status           CdnDatabase::GetLoadError
//   adjusted while loading CdnDatabase::IsChangedWhileLoading
//   save                  CdnDatabase::SaveToFile(path, 2, kinds, plain as
//                         copy mode, variant as project mode, text out,
//                         prepare as side files); the kernel's last save
//                         argument is not used by the database
//   missing photo search  CdnDatabase::FindReferencedFile
//   creator text          CdnDatabase::SetApplicationName
//
// Item ids: data items 1000003-1000007 (document name, database name, undo
// or redo several groups, the undo/redo list, element name) and command
// items 1000010-1000013 (Save, Revert, Undo, Redo).
//
// Lives as long as the application kernel. GUI thread only.
#pragma once

#include "database/contours/CdnNameElementAction.h"
#include "database/elements/CdnDatabaseLinks.h"
#include "database/elements/CdnProject.h"
#include "framework/CdnAction.h"
#include "kernel/base/CdnSubKernel.h"

#include <cstdint>
#include <functional>
#include <set>

namespace zp {
inline namespace database {
class CdnShot;
}  // namespace database
inline namespace scenegraph {
class CdnSelectionChangeNotifier;
}  // namespace scenegraph
inline namespace kernel_main {

class CdnKernel : public CdnSubKernel,
                  public CdnKernelServices,
                  public CdnCreateShotHandler,
                  public CdnShotLoadedHandler,
                  public CdnDisplayMessageHandler,
                  public CdnElementNaming {
public:
  // Registered ranges (bounds exclusive): no dialog items, the data items and
  // the command items below.
  static constexpr std::int32_t kDialogItemsBefore = 1000000, kDialogItemsAfter = 1000001;
  static constexpr std::int32_t kDataItemsBefore = 1000002, kDataItemsAfter = 1000008;
  static constexpr std::int32_t kCommandItemsBefore = 1000009, kCommandItemsAfter = 1000014;
  static constexpr std::int32_t kDocumentNameItem = 1000003;
  static constexpr std::int32_t kDatabaseNameItem = 1000004;
  static constexpr std::int32_t kUndoRedoStepsItem = 1000005;
  static constexpr std::int32_t kUndoRedoListItem = 1000006;
  static constexpr std::int32_t kElementNameItem = 1000007;
  static constexpr std::int32_t kSaveCommand = 1000010;
  static constexpr std::int32_t kRevertCommand = 1000011;
  static constexpr std::int32_t kUndoCommand = 1000012;
  static constexpr std::int32_t kRedoCommand = 1000013;
  // Depth limit set at construction; the application kernel lowers it.
  static constexpr std::uint32_t kInitialUndoDepth = 1000000;

  // multiKind: selecting one element clears the selection of every other
  // kind, and selection notifiers carry the selections of all kinds.
  explicit CdnKernel(bool multiKind = false);
  ~CdnKernel() override;

  // CdnKernelServices.
  CdnActionManager& GetActionManager() override { return m_actions; }
  // The project's current database.
  CdnDatabase* GetDatabase() override;
  CdnDatabase* GetCurrentDatabase() { return GetDatabase(); }
  CdnProject& GetProject() { return m_project; }

  CdnString GetDocumentName() const { return m_documentName; }
  // The context stamped into every action; by default this kernel's
  // CdnActionHandler base. The application kernel passes its own.
  void SetActionContext(CdnActionHandler* context) { m_actions.SetContext(context); }
  void SetUndoDepth(std::uint32_t n) { m_actions.SetDepthLimit(n); }
  void SetMenuTexts(bool on) { m_menuTexts = on; }
  int CanUndo() const { return m_actions.GetUndoCount(); }
  int CanRedo() const { return m_actions.GetRedoCount(); }
  void ClearUndo() { m_actions.Clear(); }
  // Undoes (redoes) n groups; the result of the last call.
  int UndoSteps(int n);
  int RedoSteps(int n);
  bool IsSelected(std::int32_t elementId);

  // CdnElementNaming: kinds 1 to 8 are named to the user; renaming takes
  // kinds 1 to 8 and 10 to 14.
  bool GetElementName(std::int32_t elementId, CdnString& name) override;
  void RenameElement(std::int32_t elementId, const CdnString& name) override;

  // Selection, each wrapped in a CdnSelectionChangeNotifier.
  void SelectOnly(std::int32_t elementId);
  // Adds the element to the selection; a multi-kind kernel first clears the
  // selection of every selectable kind, so the element ends alone.
  void SelectElement(std::int32_t elementId);
  void AddToSelection(std::int32_t elementId);
  void RemoveFromSelection(std::int32_t elementId);
  void ClearSelection(std::int32_t kind, bool notify);

  // Stores the creator and hands its text to the current database, which
  // writes it into saved documents.
  void SetCreator(const CdnString& name, int major, int minor, int revision, int build);
  // Name, then " major.minor" when the four numbers are not all 0, then
  // ".revision" when revision + build is not 0, then ".build" when build is
  // not 0; empty without a name.
  CdnString GetCreatorText() const;

  // After a save: deletes the texture files of the document's texture folder
  // (the document's folder / <title>_TX) that a save of the program wrote
  // there (recorded when written, in the record ".dn-textures" of the folder,
  // with the digest of their content) and that no material of the current
  // database uses any more, when they still hold the bytes written. A file
  // the program did not write there (the user's, even one a material names),
  // one changed since, and entries that are not regular files (folders,
  // links, devices) are never touched, and nothing is deleted when the
  // texture names cannot be known (no scene content installed on the
  // database). Answers the number of files deleted.
  int CleanTextureFolder();

  // Loader call-backs.
  CdnShot* CreateShot() override;
  bool ShotLoaded(CdnShot* shot, const CdnString& firstBase, const CdnString& secondBase,
                  const CdnString& imagePath) override {
    return OnShotLoaded(shot, firstBase, secondBase, imagePath);
  }
  bool OnShotLoaded(CdnShot* shot, const CdnString& firstBase, const CdnString& secondBase, const CdnString& imagePath);
  void DisplayMessage(std::int32_t kind) override;

  // Data-server part (framework names, see CdnSubKernel.h).
  void RegisterIds() override;
  void ExecuteCommand(CdnDataControl& record) override;      // ApplyData
  void UpdateCommand(CdnDataControl& record) override;       // QueryData
  void ExecuteConditional(CdnDataControl& record) override;  // ExecuteCommand
  void UpdateConditional(CdnDataControl& record) override;   // QueryCommand

  // Tells the user what the open or import of `path` just done left out
  // of the content it read, when it left out anything.
  static void ReportLoadWarnings(const CdnDatabase* db, const CdnString& path);

  // The document operations (virtual: the application kernel refines them).
  virtual bool Load(const CdnString& path);
  // After a failed Load that told the user: the file and why it did not
  // load (also in that message); empty otherwise.
  const CdnString& GetLoadFailure() const { return m_loadFailure; }
  // Plain scene XML at path; the document itself is left as it is.
  virtual bool ExportDocument(const CdnString& path, std::int32_t kinds, CdnString* text, bool extra);
  virtual bool Save(CdnString* text);
  virtual bool SaveAs(const CdnString& path, CdnString* text);
  // A compressed copy in project form at path; the document name stays.
  virtual bool SaveTo(const CdnString& path, std::int32_t kinds, CdnString* text, bool extra);
  // A compressed copy in project form at path that leaves the document as
  // it was: its name, its modified state, its undo history and its
  // cross-references; no save is announced. For a copy handed elsewhere.
  bool WriteCopy(const CdnString& path, std::int32_t kinds, CdnString* text);
  // Why path cannot be written by this user: a file there that is read-only
  // (the read-only message) or a folder that does not exist or cannot be
  // written (the new file is made in it); empty when it can.
  static CdnString UnwritableTarget(const CdnString& path);
  // Why a save to path is refused before anything is written, as the box
  // of the refused save says it: another user's link at the name or on the
  // way ("<file>: The project could not be saved.\n<path>: a link of another
  // user in a shared folder; not written through"), else UnwritableTarget.
  static CdnString SaveRefusal(const CdnString& path);
  virtual bool Revert();
  virtual void Empty();
  virtual void SetDocumentName(const CdnString& name);
  virtual void ClearMarkers();
  // Hooks that accept everything here.
  virtual bool CanRenameElement(std::int32_t elementId);
  virtual bool AcceptElementName(std::int32_t elementId, const CdnString& name);
  virtual void InitNewShot(CdnShot* shot);
  virtual bool IsUndoing() const { return m_undoing; }
  virtual bool IsRedoing() const { return m_redoing; }

protected:
  // The paths (separators normalised, as the materials name them) of every
  // texture file that a material of the database uses; false when they
  // cannot be known. Reads the database's scene content (textured colour
  // materials whose texture is a file); the scene-graph kernel may refine it.
  virtual bool CollectUsedTextureFiles(CdnDatabase& database, std::set<CdnString>& paths);

private:
  void FillSelectionState(CdnSelectionChangeNotifier& notifier, bool after);
  void PublishSelectionChange(std::int32_t code);
  // Fills the notifier before and after the change and publishes it (only
  // with notify).
  void ChangeSelection(std::int32_t code, bool notify, const std::function<void(CdnDatabase&)>& change);
  void FillUndoList(CdnDataControl& record);
  bool SaveWith(const CdnString& path, std::int32_t kinds, bool plain, bool variant, CdnString* text);
  void QueryElementName(CdnDataControl& record);
  void ApplyElementName(CdnDataControl& record);
  void ShowMessage(std::int32_t messageId);

  CdnProject m_project;
  CdnActionManager m_actions;
  CdnString m_documentName;
  CdnString m_loadFailure;
  bool m_menuTexts = false;
  bool m_multiKind;
  bool m_undoing = false;
  bool m_redoing = false;
  CdnString m_creatorName;
  int m_creatorVersion[4] = {0, 0, 0, 0};
};

}  // namespace kernel_main
}  // namespace zp
