/*
 * Carries the document through its life and turns each change into notifications for the rest of
 * the program. Loading, saving and emptying all work on the project's current database, which may
 * be null and is fetched again through GetDatabase(). SetDocumentName marks that database as
 * changed, so the operations that end in an unmodified document reset the state after calling it.
 * The writing methods share SaveWith, which checks the target, writes and tells the user of a
 * failure, while the selection methods share ChangeSelection, which captures the state around the
 * change. User input arrives as data records that the four command methods at the end map onto
 * these operations.
 */
#include "kernel/main/CdnKernel.h"

#include "catalog/generated/CatalogIds.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnMaterial.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnXreference.h"
#include "database/io/CdnSceneContent.h"
#include "database/io/CdnWrittenTextures.h"
#include "framework/CdnMessageServer.h"
#include "framework/CdnMissingHook.h"
#include "framework/CdnNameWalk.h"
#include "framework/CdnPath.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "kernel/base/CdnDataRejectedNotifier.h"
#include "kernel/base/CdnPreferencesKernel.h"
#include "kernel/main/CdnKernelNotifiers.h"
#include "kernel/main/CdnLoadFailureReport.h"
#include "kernel/main/CdnProjectFileCheck.h"
#include "kernel/main/CdnShotCheckFileHandler.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zp {
inline namespace kernel_main {

CdnDatabaseLoadedNotifier::~CdnDatabaseLoadedNotifier() = default;
CdnDatabaseEmptiedNotifier::~CdnDatabaseEmptiedNotifier() = default;
CdnDatabaseSavedNotifier::~CdnDatabaseSavedNotifier() = default;
CdnDatabaseNameChangedNotifier::~CdnDatabaseNameChangedNotifier() = default;
CdnDatabaseShotLoadedNotifier::~CdnDatabaseShotLoadedNotifier() = default;
CdnDatabaseBeforeEmptyNotifier::~CdnDatabaseBeforeEmptyNotifier() = default;
CdnElementRenamedNotifier::~CdnElementRenamedNotifier() = default;

namespace {

CdnString KernelMessage(std::int32_t id) { return CdnMessageServer::Instance().GetMessage(id); }

// A storage key an uploaded photo is kept under (without "IMAGES/"): the
// content key in groups, then "-" size "-" pixel limit.
bool IsPhotoStorageKey(const std::string& key) {
  // Parsed from the right, so the content key itself may hold dashes. For "ab/cd-120-4096", limit
  // is 9 and size is 5, which leaves "120" and "4096" as the two numbers. A dash at position 0 has
  // to be excluded first, because limit - 1 would wrap around and search the whole key again.
  const std::size_t limit = key.rfind('-');
  const std::size_t size = limit == std::string::npos || limit == 0 ? std::string::npos : key.rfind('-', limit - 1);
  // True when the range [from, to) is non-empty and holds digits only. When no other character
  // follows, the search answers npos, which is also >= to.
  const auto digits = [&](std::size_t from, std::size_t to) {
    return to > from && key.find_first_not_of("0123456789", from) >= to;
  };
  // The tests on size come first: they prove that both dashes exist and that the key is not empty,
  // which front() needs. The remaining tests keep out absolute paths, parent steps, backslashes
  // and white space.
  return size != std::string::npos && size > 0 && digits(size + 1, limit) && digits(limit + 1, key.size()) &&
         key.front() != '/' && key.find("..") == std::string::npos &&
         key.find_first_of("\\ \t\r\n") == std::string::npos;
}

// The key the shot's photo is fetched by: the storage key it was uploaded
// under (kept as the shot's remote key, or by a computed capture as its image
// hash), so that a capture fetches its own photo and never another's of the
// same name; without one, its file name.
CdnString ShotPhotoKey(const CdnShot& shot) {
  // The remote key is taken as it stands. The image hash counts only when it has the form of a
  // storage key; any other hash falls through to the file name.
  if (!shot.GetRemoteKey().IsEmpty()) return CdnString(u"IMAGES/") + shot.GetRemoteKey();
  if (IsPhotoStorageKey(shot.GetImageHash().ToUtf8())) return CdnString(u"IMAGES/") + shot.GetImageHash();
  return CdnString(u"IMAGES/") + GetFileNameAndExtension(NormalizeSeparators(shot.GetImageFile()));
}

// Kinds whose selections the multi-kind option spans (9, cross-references,
// has none).
bool IsSelectableKind(std::int32_t kind) { return (kind >= 1 && kind <= 8) || (kind >= 10 && kind <= 14); }

// Clears the selection of every selectable kind.
void ClearSelectableKinds(CdnDatabase& db) {
  for (std::int32_t kind = 1; kind <= 14; ++kind)
    if (IsSelectableKind(kind)) db.ClearSelection(kind);
}

constexpr const char* kTextureNamesHook = "the database's scene content for the texture folder cleaning";
constexpr const char* kTextureNamesInstaller = "the scene graph installs it (CdnDatabase::SetSceneContent)";

}  // namespace

// The database and the action manager are members, so they live exactly as long as the kernel. The
// four version numbers start at 0, which makes GetCreatorText() answer the bare name until
// SetCreator is called.
CdnKernel::CdnKernel(bool multiKind) : m_actions(20), m_multiKind(multiKind), m_creatorName(u"Brinmark") {
  m_project.SetName(CdnString(u"Project"));
  m_actions.SetDepthLimit(kInitialUndoDepth);
  m_actions.SetContext(static_cast<CdnActionHandler*>(this));
}

CdnKernel::~CdnKernel() {
  // The database must not call back into a kernel being destroyed.
  if (CdnDatabase* db = GetDatabase()) {
    // Each handler is taken back only while it is still this kernel, so a handler that someone
    // else installed in the meantime stays in place. m_project is destroyed after this body, so
    // the database can still be reached here.
    if (db->GetCreateShotHandler() == this) db->SetCreateShotHandler(nullptr);
    if (db->GetShotLoadedHandler() == this) db->SetShotLoadedHandler(nullptr);
    if (db->GetDisplayMessageHandler() == this) db->SetDisplayMessageHandler(nullptr);
  }
}

// May answer null; the callers here test the result before they use it, or rely on a save that has
// just succeeded.
CdnDatabase* CdnKernel::GetDatabase() { return m_project.GetCurrentDatabase(); }

// The flag stays up over the whole run, so code called by an action sees IsUndoing() as true. The
// loop runs n times whatever the single calls answer; with n of 0 or less nothing is undone and
// the result is 0.
int CdnKernel::UndoSteps(int n) {
  m_undoing = true;
  int result = 0;
  for (int i = 0; i < n; ++i)
    result = m_actions.Undo();
  m_undoing = false;
  return result;
}

int CdnKernel::RedoSteps(int n) {
  m_redoing = true;
  int result = 0;
  for (int i = 0; i < n; ++i)
    result = m_actions.Redo();
  m_redoing = false;
  return result;
}

bool CdnKernel::IsSelected(std::int32_t elementId) {
  CdnDatabase* db = GetDatabase();
  return db && db->IsSelected(elementId);
}

// On failure the name is emptied, so the caller never keeps an old text. Kinds 10 to 14 are
// answered here as well as 1 to 8; kind 9 is refused before the database is asked.
bool CdnKernel::GetElementName(std::int32_t elementId, CdnString& name) {
  const std::int32_t kind = ElementKindOf(elementId);
  CdnDatabase* db = GetDatabase();
  CdnElementNamed* element = db && IsSelectableKind(kind) ? db->GetNamedElement(elementId) : nullptr;
  if (!element) {
    name.Empty();
    return false;
  }
  name = element->GetName();
  return true;
}

// Renames directly and submits no action to m_actions itself. An unknown element, an unselectable
// kind or a refusal by the database ends silently, so the refresh and the notifier go out only for
// a rename that took place.
void CdnKernel::RenameElement(std::int32_t elementId, const CdnString& name) {
  CdnDatabase* db = GetDatabase();
  if (!db || !IsSelectableKind(ElementKindOf(elementId)) || !db->GetNamedElement(elementId)) return;
  // The database releases the old name and makes the new one unique.
  if (!db->RenameElement(elementId, name)) return;
  Refresh(kElementNameItem, kRefreshEverything);
  CdnElementRenamedNotifier notifier(elementId);
  Publish(&notifier);
}

// Fills one half of the notifier from the selection as it is now, so the moment of the call
// decides what "before" and "after" mean. A multi-kind kernel merges the ids of all selectable
// kinds into one set; otherwise the notifier takes its own snapshot. Without a database the
// notifier stays as it was.
void CdnKernel::FillSelectionState(CdnSelectionChangeNotifier& notifier, bool after) {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  if (!m_multiKind) {
    notifier.TakeSnapshot(*db, after);
    return;
  }
  (after ? notifier.kindAfter : notifier.kindBefore) = db->GetCurrentSelectionKind();
  std::set<std::int32_t>& ids = after ? notifier.idsAfter : notifier.idsBefore;
  for (std::int32_t kind = 1; kind <= 14; ++kind) {
    if (!IsSelectableKind(kind)) continue;
    for (auto it = db->GetSelection(kind); !it.IsDone(); it.Next())
      ids.insert(it.Current());
  }
}

// For changes where no earlier selection is at hand, such as a load or an emptying. Both halves
// are read from the present state, so a listener finds no difference between them and has to go by
// the code.
void CdnKernel::PublishSelectionChange(std::int32_t code) {
  CdnSelectionChangeNotifier notifier(code);
  FillSelectionState(notifier, false);
  FillSelectionState(notifier, true);
  Publish(&notifier);
}

// The first state must be read before change() runs and the second after it, since both come from
// the live database. Without notify the change is still made, but nothing is captured or
// published. The code is only passed on to the listeners; it does not steer the change.
void CdnKernel::ChangeSelection(std::int32_t code, bool notify, const std::function<void(CdnDatabase&)>& change) {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  CdnSelectionChangeNotifier notifier(code);
  if (notify) FillSelectionState(notifier, false);
  change(*db);
  if (!notify) return;
  FillSelectionState(notifier, true);
  Publish(&notifier);
}

void CdnKernel::SelectOnly(std::int32_t elementId) {
  // Published as one replacement: the clearing and the new selection happen inside the same
  // change, so listeners are not told of an empty state in between.
  ChangeSelection(CdnSelectionChangeNotifier::Replaced, true, [this, elementId](CdnDatabase& db) {
    if (m_multiKind) ClearSelectableKinds(db);
    db.SelectOnly(elementId);
  });
}

void CdnKernel::SelectElement(std::int32_t elementId) {
  // The code follows what the change does: with multiKind the other selections go first, which
  // makes it a replacement; without it the element joins those already selected.
  const std::int32_t code = m_multiKind ? CdnSelectionChangeNotifier::Replaced : CdnSelectionChangeNotifier::Added;
  ChangeSelection(code, true, [this, elementId](CdnDatabase& db) {
    if (m_multiKind) ClearSelectableKinds(db);
    db.AddToSelection(elementId);
  });
}

void CdnKernel::AddToSelection(std::int32_t elementId) {
  ChangeSelection(CdnSelectionChangeNotifier::Added, true,
                  [elementId](CdnDatabase& db) { db.AddToSelection(elementId); });
}

void CdnKernel::RemoveFromSelection(std::int32_t elementId) {
  ChangeSelection(CdnSelectionChangeNotifier::Removed, true,
                  [elementId](CdnDatabase& db) { db.RemoveFromSelection(elementId); });
}

void CdnKernel::ClearSelection(std::int32_t kind, bool notify) {
  ChangeSelection(CdnSelectionChangeNotifier::KindCleared, notify,
                  [kind](CdnDatabase& db) { db.ClearSelection(kind); });
}

// The text reaches only the database that is current now. Without one the values are merely
// stored.
void CdnKernel::SetCreator(const CdnString& name, int major, int minor, int revision, int build) {
  m_creatorName = name;
  m_creatorVersion[0] = major;
  m_creatorVersion[1] = minor;
  m_creatorVersion[2] = revision;
  m_creatorVersion[3] = build;
  if (CdnDatabase* db = GetDatabase()) db->SetApplicationName(GetCreatorText());
}

CdnString CdnKernel::GetCreatorText() const {
  if (m_creatorName.IsEmpty()) return CdnString();
  const int* v = m_creatorVersion;
  CdnString text = m_creatorName;
  if (v[0] + v[1] + v[2] + v[3] == 0) return text;
  CdnString part;
  text += part.Format(u" %d.%d", v[0], v[1]);
  if (v[2] + v[3] != 0) text += part.Format(u".%d", v[2]);
  if (v[3] != 0) text += part.Format(u".%d", v[3]);
  return text;
}

// False means "not known" and must be kept apart from true with an empty set, which means that no
// texture file is in use. CleanTextureFolder deletes on the strength of this answer, so a missing
// scene content has to end in false.
bool CdnKernel::CollectUsedTextureFiles(CdnDatabase& database, std::set<CdnString>& paths) {
  CdnSceneContent_Itf* content = database.GetSceneContent();
  if (!content) {
    CdnReportMissingHook(kTextureNamesHook, kTextureNamesInstaller);
    return false;
  }
  for (auto it = database.GetMaterialIterator(); !it.IsDone(); it.Next()) {
    const CdnMaterial* material = it.Current();
    // Each test narrows the material down: a texturable colour, a readable description with a
    // texture, and a texture that comes from a file. A material that fails one is skipped and does
    // not make the whole answer false.
    if (content->GetMaterialKind(material) != CdnSceneContent_Itf::MaterialTexturableColor) continue;
    CdnColorMaterialDesc desc;
    if (!content->GetColorMaterial(material, desc) || !desc.texture) continue;
    const auto kind = content->GetTextureKind(desc.texture);
    if (kind != CdnSceneContent_Itf::TextureFile && kind != CdnSceneContent_Itf::TextureFileExtracted) continue;
    const CdnString file = content->GetTextureFileName(desc.texture);
    if (!file.IsEmpty()) paths.insert(NormalizeSeparators(file));
  }
  return true;
}

// Works in three stages: find the texture folder from the document name, gather the textures in
// use, then hand both to the removal. Every doubt on the way, such as an unnamed document, a
// missing folder or unknown texture names, ends in 0 with nothing deleted. For the title "Bridge"
// in /jobs the folder is /jobs/Bridge_TX.
int CdnKernel::CleanTextureFolder() {
  CdnDatabase* db = GetDatabase();
  if (!db || m_documentName.IsEmpty()) return 0;
  const CdnString document = NormalizeSeparators(m_documentName);
  const CdnString title = GetFileTitle(document);
  if (title.IsEmpty()) return 0;
  const CdnString folder = JoinPath(GetDirectoryPart(document), title + CdnString(u"_TX"));
  const std::string fsFolder = CdnFsPath(folder);
  // Only a real folder: a link named like the texture folder is not followed.
  struct stat info {};
  if (::lstat(fsFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
  std::set<CdnString> usedPaths;
  if (!CollectUsedTextureFiles(*db, usedPaths)) return 0;
  // Any file of the folder named like a used texture stays.
  std::set<std::string> used;
  // Compared by file name without the folder: a material that uses /photos/wall.jpg also keeps a
  // wall.jpg in the texture folder. This errs towards keeping files.
  for (const CdnString& path : usedPaths)
    used.insert(CdnFsPath(GetFileNameAndExtension(path)));
  // Only a file a save wrote there (recorded when written) and unchanged
  // since (its digest) that no material uses any more goes.
  return RemoveUnusedWrittenTextures(fsFolder, used);
}

// Hands a new object to the caller, and the kernel keeps no pointer to it. InitNewShot is virtual,
// so a derived kernel's settings apply to shots made while loading too.
CdnShot* CdnKernel::CreateShot() {
  auto* shot = new CdnShot;
  InitNewShot(shot);
  return shot;
}

// Answers whether the shot's photo was found. The handler is bound to this shot and takes part in
// the search, and the shot is announced only after a find; otherwise the result is false and no
// notifier goes out.
bool CdnKernel::OnShotLoaded(CdnShot* shot, const CdnString& firstBase, const CdnString& secondBase,
                             const CdnString& imagePath) {
  CdnDatabase* db = GetDatabase();
  if (!db || !shot) return false;
  CdnShotCheckFileHandler handler(shot);
  const CdnString key = ShotPhotoKey(*shot);
  CdnString found;
  if (!db->FindReferencedFile(handler, firstBase, secondBase, imagePath, &found, true, key)) return false;
  CdnDatabaseShotLoadedNotifier notifier(shot->GetId());
  Publish(&notifier);
  return true;
}

// The kind is an index into the table below, so the range test must come first and has to grow
// with the table. Kind 1, for example, shows kMsgLaterVersionUnreadable.
void CdnKernel::DisplayMessage(std::int32_t kind) {
  if (kind < 0 || kind > 2) return;
  const std::int32_t messages[] = {kMsgLaterVersionCompatible, kMsgLaterVersionUnreadable, kMsgEqualizationNotLoaded};
  ShowMessage(messages[kind]);
}

// Static, so that an import without a kernel object at hand can use it too; the prompt therefore
// goes through CdnPublisher directly. A null database or an empty warning list shows nothing.
void CdnKernel::ReportLoadWarnings(const CdnDatabase* db, const CdnString& path) {
  if (!db || db->GetLoadWarnings().empty()) return;
  // Told before the caller's own checks, which may still refuse the file.
  CdnString text = path;
  text += CdnString(u"\n\nPart of the 3D content of this file is damaged; what could not be read was left out:");
  for (const CdnString& line : db->GetLoadWarnings())
    text += CdnString(u"\n- ") + line;
  text += CdnString(u"\n\nSaving the project keeps the meshes as they are now.");
  CdnMessagePromptNotifier prompt(text, 1);
  CdnPublisher::Publish(&prompt);
}

void CdnKernel::ShowMessage(std::int32_t messageId) {
  CdnMessagePromptNotifier prompt(KernelMessage(messageId));
  Publish(&prompt);
}

// An item id added to the kernel must lie strictly between the bounds of its range, or the bounds
// must be widened with it.
void CdnKernel::RegisterIds() {
  RegisterItemRanges(kDialogItemsBefore, kDialogItemsAfter, kDataItemsBefore, kDataItemsAfter, kCommandItemsBefore,
                     kCommandItemsAfter);
}

// Leaves the database marked as changed, even when the name is the same as before. Load, Save and
// Empty set the state they need afterwards; a new caller has to do the same if the document should
// count as unmodified.
void CdnKernel::SetDocumentName(const CdnString& name) {
  m_documentName = name;
  CdnDatabase* db = GetDatabase();
  if (db) {
    db->SetName(name);
    db->NotifyChanged(true);
  }
  Refresh(kDocumentNameItem, kRefreshEverything);
  CdnDatabaseNameChangedNotifier notifier;
  Publish(&notifier);
}

// The name is set before reading, so listeners hear of the new name even when the load then fails;
// in that case Empty() clears it again. Without a database it answers false with no message.
bool CdnKernel::Load(const CdnString& path) {
  SetDocumentName(path);
  CdnDatabase* db = GetDatabase();
  if (!db) return false;
  // The handlers must be in place before LoadDocument, because the database calls them while it
  // reads the file.
  db->SetCreateShotHandler(this);
  db->SetShotLoadedHandler(this);
  db->SetDisplayMessageHandler(this);
  // The status of an earlier failed load must not be read for this one.
  db->SetLoadError(0);
  m_loadFailure = CdnString();
  if (db->LoadDocument(path, -1, nullptr)) {
    CdnDatabaseLoadedNotifier loaded;
    Publish(&loaded);
    PublishSelectionChange(CdnSelectionChangeNotifier::Loaded);
    // SetDocumentName above marked the database as changed. This puts the state right: modified
    // only if the loading itself had to adjust something.
    db->NotifyChanged(db->IsChangedWhileLoading());
    ReportLoadWarnings(db, path);
    return true;
  }
  // Read before Empty(), which works on the same database, so the choice of message rests on the
  // status this load left behind.
  const std::int32_t status = db->GetLoadError();
  Empty();
  // Status 1 has a message of its own and leaves m_loadFailure empty, status 2 ends without any
  // message from here, and every other value gets a described reason.
  if (status == 1) {
    ShowMessage(kMsgLoadFailedHotspotFile);
  } else if (status != 2) {
    // One message: what happens, the file and why it did not load.
    CdnString reason = DescribeProjectFileProblem(path);
    if (reason.IsEmpty()) reason = DescribeLoadFailure(*db);
    m_loadFailure = path + CdnString(u":\n") + reason;
    // While a CdnLoadFailureReport exists the prompt is held back, but the reason is already
    // stored, so its holder can read GetLoadFailure() and tell the user in its own way.
    if (!CdnLoadFailureReport::IsHeld()) {
      CdnMessagePromptNotifier prompt(KernelMessage(kMsgLoadFailedReverting) + CdnString(u"\n\n") + m_loadFailure);
      Publish(&prompt);
    }
  }
  return false;
}

namespace {
// A count and not a flag, so reporters may nest: with two alive, the end of the inner one leaves 1
// and the prompt is still held. The plain int relies on the kernel's rule of running on the GUI
// thread only.
int& LoadFailureReporters() {
  static int count = 0;
  return count;
}
}  // namespace

CdnLoadFailureReport::CdnLoadFailureReport() { ++LoadFailureReporters(); }

CdnLoadFailureReport::~CdnLoadFailureReport() { --LoadFailureReporters(); }

bool CdnLoadFailureReport::IsHeld() { return LoadFailureReporters() > 0; }

namespace {
// Permissions as they bind the program (the effective user): root writes
// through any mode.
bool MayWrite(const std::string& path, int mode) { return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0; }
}  // namespace

// Looks at the present state and writes nothing. An existing file must be writable itself although
// it gets replaced by a rename, which would need rights on the folder alone; without this test a
// read-only file would be overwritten.
CdnString CdnKernel::UnwritableTarget(const CdnString& path) {
  const CdnString file = GetFileNameAndExtension(NormalizeSeparators(path));
  const std::string target = CdnFsPath(path);
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return CdnString();
    if (!MayWrite(target, W_OK)) {
      CdnString message;
      message.Format(KernelMessage(kMsgFileReadOnly), file);
      return message;
    }
  }
  // The new file is written beside the target and renamed over it.
  std::u16string folderText = GetDirectoryPart(NormalizeSeparators(path)).Text();
  // Drops trailing slashes but leaves a single character, so "/jobs/" becomes "/jobs" while the
  // root stays "/".
  while (folderText.size() > 1 && folderText.back() == u'/')
    folderText.pop_back();
  // A bare file name has no directory part, and its file would be made in the working directory.
  const CdnString folder(folderText.empty() ? std::u16string(u".") : folderText);
  const std::string fsFolder = CdnFsPath(folder);
  // Making and renaming a file inside a folder takes both write and search permission on it, hence
  // the two bits.
  if (::stat(fsFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && MayWrite(fsFolder, W_OK | X_OK))
    return CdnString();
  return file + CdnString(u": The folder ") + folder + CdnString(u" cannot be written. Please choose another folder.");
}

// The link test comes before UnwritableTarget because that one uses stat, which follows links and
// would judge the file behind the link. An empty text means that the save may go ahead.
CdnString CdnKernel::SaveRefusal(const CdnString& path) {
  // Never written through another user's link: it could name any file of
  // the user's.
  if (const std::string link = CdnOthersLinkFailure(CdnFsPath(path)); !link.empty())
    return GetFileNameAndExtension(NormalizeSeparators(path)) + CdnString(u": The project could not be saved.\n") +
           CdnString(link);
  return UnwritableTarget(path);
}

// The common path of Save, SaveTo, ExportDocument and WriteCopy. It tells the user of a failure
// itself, so callers only pass the result on. A true result also proves that a database exists.
// The modified state, the undo history and the saved notifier are left to the callers.
bool CdnKernel::SaveWith(const CdnString& path, std::int32_t kinds, bool plain, bool variant, CdnString* text) {
  CdnDatabase* db = GetDatabase();
  // Refused before anything is written, side files included.
  CdnString refusal = SaveRefusal(path);
  const bool saved = refusal.IsEmpty() && db && db->SaveToFile(path, 2, kinds, plain, variant, text, true);
  if (!saved) {
    // The reason is chosen from the most exact to the most general: the refusal before writing,
    // then the database's own failure text, then the read-only message. The last one also covers a
    // missing database, so the prompt is never without text.
    if (refusal.IsEmpty() && db && !db->GetSaveFailure().IsEmpty())
      refusal = GetFileNameAndExtension(NormalizeSeparators(path)) + CdnString(u": The project could not be saved.\n") +
                db->GetSaveFailure();
    if (refusal.IsEmpty())
      refusal.Format(KernelMessage(kMsgFileReadOnly), GetFileNameAndExtension(NormalizeSeparators(path)));
    CdnMessagePromptNotifier prompt(refusal);
    Publish(&prompt);
  }
  return saved;
}

// Takes note of what a save alters, writes, then puts it all back. The restoring does not depend
// on the result, so a failed write leaves the document as it was too.
bool CdnKernel::WriteCopy(const CdnString& path, std::int32_t kinds, CdnString* text) {
  CdnDatabase* db = GetDatabase();
  if (!db) return false;
  // What writing a document changes in the database: its paths, the side
  // files' state and the cross-references the stored side files point at.
  const bool modified = db->IsModified(), savedOnce = db->IsSavedOnce(), locatorsChanged = db->IsLocatorsChanged();
  const CdnString documentPath = db->GetDocumentPath(), previousPath = db->GetPreviousDocumentPath();
  struct Reference {
    CdnString url, project;
  };
  std::map<std::int32_t, Reference> references;
  for (auto it = db->GetXreferenceIterator(); !it.IsDone(); it.Next())
    if (CdnXreference* xref = it.Current()) references[xref->GetId()] = {xref->GetUrl(), xref->GetRefProject()};
  // Changed only for the length of the write; the value kept above is put back below.
  db->SetSavedOnce(false);
  const bool written = SaveWith(path, kinds, false, true, text);
  // Cross-references that the write added are collected first and removed after the loop, so that
  // the list does not change under the running iterator.
  std::vector<std::int32_t> added;
  for (auto it = db->GetXreferenceIterator(); !it.IsDone(); it.Next()) {
    CdnXreference* xref = it.Current();
    if (!xref) continue;
    const auto kept = references.find(xref->GetId());
    // An id missing from the map did not exist before the write. The others get back the url and
    // project they had.
    if (kept == references.end()) {
      added.push_back(xref->GetId());
      continue;
    }
    xref->SetUrl(kept->second.url);
    xref->SetRefProject(kept->second.project);
  }
  // RemoveXreference hands the object back, and it is deleted here.
  for (const std::int32_t id : added)
    delete db->RemoveXreference(id, false);
  db->SetDocumentPath(documentPath);
  db->SetPreviousDocumentPath(previousPath);
  db->SetLocatorsChanged(locatorsChanged);
  db->SetSavedOnce(savedOnce);
  // Comes last, so that it also corrects any change of state caused by the steps above. The
  // comparison spares listeners a notification when nothing differs.
  if (db->IsModified() != modified) db->NotifyChanged(modified);
  return written;
}

// Writes to m_documentName, which is why SaveAs sets the name first. The order matters to
// listeners: when the saved notifier arrives, the document already counts as unmodified and the
// undo history is already cleared if the preference asks for it.
bool CdnKernel::Save(CdnString* text) {
  if (!SaveWith(m_documentName, -1, false, false, text)) return false;
  GetDatabase()->NotifyChanged(false);
  if (CdnPreferences* prefs = GetPreferences(); prefs && prefs->GetClearUndoBufferOnSave()) ClearUndo();
  CdnDatabaseSavedNotifier saved;
  Publish(&saved);
  return true;
}

bool CdnKernel::SaveAs(const CdnString& path, CdnString* text) {
  const CdnString previous = m_documentName;
  CdnDatabase* db = GetDatabase();
  // Captured before SetDocumentName, which marks the database as changed and would hide the
  // earlier state.
  const bool modified = db && db->IsModified();
  SetDocumentName(path);
  if (Save(text)) return true;
  // Nothing was saved: the document keeps its name and state.
  if (previous != path) {
    // Listeners have already heard the new name, so the old one is set through the same call and
    // announced again. That marks the database as changed once more, hence the explicit state
    // after it.
    SetDocumentName(previous);
    if (db) db->NotifyChanged(modified);
  }
  return false;
}

// Counts as a save of the document although the name stays: the modified state is cleared, the
// undo history may be cleared and the save is announced. WriteCopy is the call for a copy that
// should leave no such trace.
bool CdnKernel::SaveTo(const CdnString& path, std::int32_t kinds, CdnString* text, bool /*extra*/) {
  if (!SaveWith(path, kinds, false, true, text)) return false;
  GetDatabase()->NotifyChanged(false);
  if (CdnPreferences* prefs = GetPreferences(); prefs && prefs->GetClearUndoBufferOnSave()) ClearUndo();
  CdnDatabaseSavedNotifier saved;
  Publish(&saved);
  return true;
}

bool CdnKernel::ExportDocument(const CdnString& path, std::int32_t kinds, CdnString* text, bool /*extra*/) {
  return SaveWith(path, kinds, true, false, text);
}

// False covers several outcomes: nothing to revert, an answer of 4 that keeps the document, or a
// reload that failed. In the last case the old content is already gone and the kernel is left
// empty.
bool CdnKernel::Revert() {
  CdnDatabase* db = GetDatabase();
  if (m_documentName.IsEmpty() || !db || !db->IsModified()) return false;
  CdnMessagePromptNotifier question(KernelMessage(kMsgLoseChangesQuestion), 3, 2);
  Publish(&question);
  if (question.answer == 4) return false;
  // A copy is needed because Empty() clears m_documentName before Load gets to use it.
  const CdnString name = m_documentName;
  Empty();
  return Load(name);
}

// The first notifier goes out while the content still exists, so listeners can let go of elements
// they hold; the others follow once everything is gone. Load calls this after a failure and Revert
// before reading again.
void CdnKernel::Empty() {
  CdnDatabaseBeforeEmptyNotifier before;
  Publish(&before);
  if (CdnDatabase* db = GetDatabase()) db->Empty();
  // This marks the database as changed, so the reset to unmodified has to follow it.
  SetDocumentName(CdnString());
  if (CdnDatabase* db = GetDatabase()) db->NotifyChanged(false);
  // The recorded actions belong to content that no longer exists.
  ClearUndo();
  CdnDatabaseEmptiedNotifier emptied;
  Publish(&emptied);
  PublishSelectionChange(CdnSelectionChangeNotifier::Emptied);
}

void CdnKernel::ClearMarkers() {
  if (CdnDatabase* db = GetDatabase()) db->GetMarkerDatabase().Clear();
}

bool CdnKernel::CanRenameElement(std::int32_t) { return true; }

bool CdnKernel::AcceptElementName(std::int32_t, const CdnString&) { return true; }

void CdnKernel::InitNewShot(CdnShot* shot) {
  shot->SetChannelCode(14);
  shot->SetAuxiliaryChannelCode(10);
  shot->SetOverlayChannelCode(10);
}

// Parameter 0 lists the undo labels and 1 the redo labels; any other value gives an empty list.
// With no labels the record is only reset and is not enabled here.
void CdnKernel::FillUndoList(CdnDataControl& record) {
  std::vector<CdnString> names;
  if (record.GetParameter() == 0)
    m_actions.GetUndoLabels(names);
  else if (record.GetParameter() == 1)
    m_actions.GetRedoLabels(names);
  record.ResetNamedValues();
  if (names.empty()) return;
  record.SetEnabled(true);
  // Keys count down, so the last label gets 1. It is the next one to undo, as UpdateConditional
  // also takes it, which makes each key the number of steps that reaches its label: with A, B, C
  // the keys are 3, 2, 1, and undoing back through A takes 3 steps.
  std::int32_t key = static_cast<std::int32_t>(names.size());
  for (const CdnString& name : names)
    record.SetNamedString(key--, name);
}

// Shows the name of the first selected element, even when several are selected. If the name cannot
// be read, the record keeps its text.
void CdnKernel::QueryElementName(CdnDataControl& record) {
  CdnDatabase* db = GetDatabase();
  // Without a database a null iterator stands in for an empty selection, so both cases share the
  // disabled placeholder below.
  auto selection = db ? db->GetCurrentSelection() : CdnDequeIterator<std::int32_t>(nullptr);
  if (selection.IsDone()) {
    record.SetText(CdnString(u"Element Name"));
    record.SetEnabled(false);
    return;
  }
  const std::int32_t id = selection.Current();
  CdnString name;
  if (GetElementName(id, name)) record.SetText(name);
  if (!CanRenameElement(id)) {
    record.SetEnabled(false);
    record.SetReadOnly(true);
  }
}

void CdnKernel::ApplyElementName(CdnDataControl& record) {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  // The ids are copied before any naming, so the selection iterator is finished by the time
  // elements change.
  std::vector<std::int32_t> ids;
  for (auto it = db->GetCurrentSelection(); !it.IsDone(); it.Next())
    ids.push_back(it.Current());
  const CdnString name = record.GetText();
  auto refuse = [&] {
    CdnDataRejectedNotifier rejected(record);
    rejected.SetReservedMessage(CdnString(u"\"") + name + CdnString(u"\""));
    Publish(&rejected);
  };
  // A single element needs no group around it.
  if (ids.size() == 1) {
    if (AcceptElementName(ids.front(), name))
      NameElement(ids.front(), name);
    else
      refuse();
    return;
  }
  // The group joins the renames, so the user takes them back in one undo step.
  BeginActionGroup(CdnString(u"Change Element Name labels"));
  for (std::int32_t id : ids) {
    if (!AcceptElementName(id, name)) {
      refuse();
      // Names given before the refused one stay. Leaving the loop and not the method lets
      // EndActionGroup close the group.
      break;
    }
    NameElement(id, name);
  }
  EndActionGroup();
}

void CdnKernel::ExecuteCommand(CdnDataControl& record) {
  switch (record.GetCommandId()) {
    case kDocumentNameItem: SetDocumentName(record.GetText()); break;
    case kUndoRedoStepsItem: {
      const auto& selected = record.GetValueList();
      if (selected.empty()) break;
      // The last entry of the value list is the number of steps, matching the keys that
      // FillUndoList hands out. The record's parameter then picks the direction, 0 for undo and 1
      // for redo.
      const int n = selected.back();
      if (record.GetParameter() == 0)
        UndoSteps(n);
      else if (record.GetParameter() == 1)
        RedoSteps(n);
      break;
    }
    case kElementNameItem: ApplyElementName(record); break;
    default: break;
  }
}

void CdnKernel::UpdateCommand(CdnDataControl& record) {
  CdnDatabase* db = GetDatabase();
  switch (record.GetCommandId()) {
    case kDocumentNameItem:
    case kDatabaseNameItem: record.SetText(db ? db->GetName() : CdnString()); break;
    case kUndoRedoStepsItem: record.SetIntValue(0); break;
    case kUndoRedoListItem: FillUndoList(record); break;
    case kElementNameItem: QueryElementName(record); break;
    default: break;
  }
}

// Save and Revert are virtual, so a derived kernel's refinements run from here as well. Their
// results are dropped, since both tell the user of a failure themselves.
void CdnKernel::ExecuteConditional(CdnDataControl& record) {
  switch (record.GetCommandId()) {
    case kSaveCommand: Save(nullptr); break;
    case kRevertCommand: Revert(); break;
    case kUndoCommand:
      // The flags frame the single step as they do in UndoSteps, so IsUndoing() and IsRedoing()
      // hold for menu commands too.
      m_undoing = true;
      m_actions.Undo();
      m_undoing = false;
      break;
    case kRedoCommand:
      m_redoing = true;
      m_actions.Redo();
      m_redoing = false;
      break;
    default: break;
  }
}

void CdnKernel::UpdateConditional(CdnDataControl& record) {
  CdnDatabase* db = GetDatabase();
  const std::int32_t id = record.GetCommandId();
  if (id == kSaveCommand || id == kRevertCommand) {
    // Revert() makes the same tests again, because it can also be called without passing through
    // this state.
    record.SetEnabled(!m_documentName.IsEmpty() && db && db->IsModified());
    return;
  }
  if (id != kUndoCommand && id != kRedoCommand) return;
  const bool undo = id == kUndoCommand;
  const bool available = undo ? CanUndo() > 0 : CanRedo() > 0;
  record.SetEnabled(available);
  if (!m_menuTexts) return;
  std::vector<CdnString> names;
  if (undo)
    m_actions.GetUndoLabels(names);
  else
    m_actions.GetRedoLabels(names);
  CdnString text = undo ? CdnString(u"Undo") : CdnString(u"Redo");
  // The last label is the next action, so an available "Move" gives "Undo Move" before the
  // shortcut; with nothing to undo the text is just "Undo" and its shortcut.
  if (available && !names.empty()) text += CdnString(u" ") + names.back();
  text += CdnString(undo ? u"\tCtrl+Z" : u"\tCtrl+Y");
  record.SetText(text);
}

}  // namespace kernel_main
}  // namespace zp
