/*
 * Keeps a registry of notice kinds and a list of occurrences in the order raised, and turns both
 * into text. A notice enters through the manager's log into AddNotice, which looks up its kind and
 * appends an occurrence pointing at it. The output methods first call the overridable OutputOne,
 * then, unless quiet, WriteNotice, which feeds the accumulator and the listener list. The log owns
 * its kinds, so occurrences must not outlive them, while a filter holds copies of its own.
 * Initialize has to run before anything can be queried or written, and Terminate empties the
 * registry again.
 */
#include "interchange/base/logs/KFbxNoticeLog.h"

#include "interchange/base/logs/KFbxLogMsg.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {
struct BuiltInKind {
  int32_t id;
  int32_t level;
  const char* title;
  const char* description;
};

// In registration order (7 before 6).
constexpr BuiltInKind kBuiltInKinds[] = {
    {0, 1, "BindPose - Invalid BindPose", "This object is not a BindPose."},
    {1, 1, "BindPose - Invalid Argument", "The pRoot pointer is NULL."},
    {2, 2, "BindPose - Incomplete BindPose [nodes parents]",
     "The following parent and/or ancestor node(s) is/are not part of the BindPose definition."},
    {3, 2, "BindPose - Incomplete BindPose [link nodes]",
     "The following Link node(s) is/are not part of the BindPose definition."},
    {4, 2, "BindPose - Incomplete BindPose [link nodes parents]",
     "The following parent and/or ancestor node of the Link(s) is/are not part of the BindPose definition."},
    {5, 2, "BindPose - Mismatched Matrices",
     "The relative matrix of the following link(s) do not match the one stored in the BindPose definition."},
    {7, 2, "Reading or writing file.", "While reading or writing a file the following notifications have been raised."},
    {6, 2,
     "Embed Media:", "The following texture(s) will not be embedded in your scene, as the plug-in cannot locate them:"},
};

// Leaves details and detailIndex empty, because the filter's constructor fills them differently
// for each source. The caller owns the copy.
KFbxNoticeKind* CopyNoticeKind(const KFbxNoticeKind& kind) {
  auto* copy = new KFbxNoticeKind;
  copy->id = kind.id;
  copy->silent = kind.silent;
  copy->level = kind.level;
  copy->title = kind.title;
  copy->description = kind.description;
  return copy;
}
}  // namespace

// When the manager already has a log, it is returned as it is and both text arguments are ignored.
// A new log reaches the manager only after Initialize, so KFbxRaiseNotice finds none until the
// kinds are registered.
KFbxNoticeLog* KFbxNoticeLog::Create(KFbxKitManager* manager, const char* logFileName, const char* openingText) {
  if (!manager) return nullptr;
  if (KFbxNoticeLog* existing = manager->GetUserNotification()) return existing;
  auto* log = KFbxNew<KFbxNoticeLog>(manager, logFileName, openingText);
  if (!log) return nullptr;
  log->Initialize();
  manager->SetUserNotification(log);
  return log;
}

int32_t KFbxRaiseNotice(KFbxKitManager* manager, int32_t kindId, const char* detail) {
  KFbxNoticeLog* log = manager ? manager->GetUserNotification() : nullptr;
  return log ? log->AddNotice(kindId, detail) : -1;
}

void KFbxNoticeLog::Destroy(KFbxKitManager* manager) {
  if (!manager) return;
  KFbxNoticeLog* log = manager->GetUserNotification();
  if (!log) return;
  // The destructor does not call Terminate. Running it here, while the object is still whole, lets
  // the hooks reach a derived class's overrides.
  log->Terminate();
  KFbxDelete(log);
  manager->SetUserNotification(nullptr);
}

// Only stores its arguments. Null texts become empty, and an empty file name makes Initialize skip
// the file listener.
KFbxNoticeLog::KFbxNoticeLog(KFbxKitManager* manager, const char* logFileName, const char* openingText)
    : mLogFileName(logFileName ? logFileName : ""), mOpeningText(openingText ? openingText : ""), mManager(manager) {}

KFbxNoticeLog::~KFbxNoticeLog() {
  ClearAll();
  // Null once Terminate has deleted the listener, which makes this delete a no-op.
  delete mFileListener;
}

void KFbxNoticeLog::GetLogFolder(KString& folder) const {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && *tmp) {
    folder = tmp;
    return;
  }
  // With an error_code, a failed lookup yields an empty path instead of an exception.
  std::error_code error;
  folder = std::filesystem::temp_directory_path(error).string().c_str();
}

bool KFbxNoticeLog::OutputOne(bool, KFbxNoticeKind*, int32_t) { return true; }

// OutputOne stands left of && so that it still runs for the entries after a failed one. An empty
// list gives true.
bool KFbxNoticeLog::OutputOccurrenceList(bool flag, const std::vector<KFbxNoticeOccurrence>& list) {
  if (!flag) return true;
  bool result = true;
  for (const KFbxNoticeOccurrence& occurrence : list)
    result = OutputOne(flag, occurrence.kind, occurrence.detail) && result;
  return result;
}

bool KFbxNoticeLog::OutputKindList(bool flag, const std::vector<KFbxNoticeKind*>& list) {
  if (!flag) return true;
  bool result = true;
  for (KFbxNoticeKind* kind : list)
    result = OutputOne(flag, kind, -1) && result;
  return result;
}

void KFbxNoticeLog::Initialize() {
  mAccumulator = "";
  KString folder;
  GetLogFolder(folder);
  if (!mLogFileName.IsEmpty()) {
    if (!mFileListener) mFileListener = new KFbxFileLog;
    // Normalising removes doubled separators: a folder "/tmp/" with the name "a.log" gives
    // "/tmp//a.log", then "/tmp/a.log". The name may contain subfolders, which are created next.
    std::filesystem::path path = std::string(folder.Text()) + "/" + mLogFileName.Text();
    path = path.lexically_normal();
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    // A file that cannot be opened leaves the listener without file.
    mFileListener->Open(path.string().c_str(), false);
    mListeners = mManager ? &mManager->GetEventListeners() : nullptr;
    if (mListeners) {
      mListeners->Add(mFileListener);
      // Sent after Add, so that the opening text also goes to the file listener. Without a log
      // file name no opening text is sent.
      mListeners->Send(KFbxLogMsg::CreateInfo(mOpeningText.Text()));
    }
  } else if (mManager) {
    mListeners = &mManager->GetEventListeners();
  }
  // Drops the kinds of an earlier run and also those added before Initialize. Kinds of a host's
  // own therefore belong in KindsRegisteredHook or after this call.
  ClearAll();
  RegisterBuiltInKinds();
  KindsRegisteredHook();
  InitialisedHook();
  // Set last: inside the two hooks above, on a first run, AddKind works but GetKindCount still
  // answers -1 and WriteNotice does nothing.
  mInitialized = true;
}

void KFbxNoticeLog::Terminate() {
  if (!mInitialized) return;
  // Both hooks run before ClearAll, so they can still read and write the recorded notices.
  StoppingHook();
  TerminatingHook();
  ClearAll();
  mAccumulator = "";
  if (mListeners && mListeners->GetCount() > 0 && mFileListener) {
    // Taken out of the list before the delete, so that the list keeps no pointer to a deleted
    // listener.
    mListeners->Remove(mFileListener);
    delete mFileListener;
    mFileListener = nullptr;
  }
  // CloseHook still sees an initialised log, but an empty one: GetNoticeCount gives 0 here, not
  // -1.
  mCloseResult = CloseHook();
  mInitialized = false;
}

// Occurrences go first because they point into the kinds. mKinds owns the kinds and mKindsById
// only refers to them, so each is deleted once. Pointers obtained from GetKind or FindKind are
// invalid afterwards.
void KFbxNoticeLog::ClearAll() {
  mOccurrences.clear();
  for (KFbxNoticeKind* kind : mKinds)
    delete kind;
  mKinds.clear();
  mKindsById.clear();
}

void KFbxNoticeLog::RegisterBuiltInKinds() {
  for (const BuiltInKind& kind : kBuiltInKinds)
    AddKind(kind.id, kind.title, kind.description, kind.level);
}

// The vector keeps registration order and the map serves lookup by id, so both must change
// together. The new kind stays silent until AddNotice first raises it. AddNotice refuses negative
// ids, so a kind should not use one.
int32_t KFbxNoticeLog::AddKind(int32_t id, const char* title, const char* description, int32_t level) {
  if (mKindsById.count(id)) return id;
  auto* kind = new KFbxNoticeKind;
  kind->id = id;
  kind->level = level;
  kind->title = title ? title : "";
  kind->description = description ? description : "";
  mKinds.push_back(kind);
  mKindsById.emplace(id, kind);
  return id;
}

int32_t KFbxNoticeLog::AddNotice(int32_t kindId, const char* detail) {
  if (kindId < 0) return -1;
  auto found = mKindsById.find(kindId);
  if (found == mKindsById.end()) return -1;
  KFbxNoticeKind* kind = found->second;
  // From here on WriteNotice and the filters no longer skip this kind.
  kind->silent = false;
  int32_t index = -1;
  if (detail && *detail) {
    // emplace keeps an existing entry, so a repeated detail reuses its first index. Raising "a",
    // "b", "a" for a fresh kind stores two details and three occurrences with detail 0, 1 and 0. A
    // null or empty detail leaves index at -1.
    auto [entry, added] = kind->detailIndex.emplace(detail, int(kind->details.size()));
    if (added) kind->details.emplace_back(detail);
    index = entry->second;
  }
  mOccurrences.push_back({kind, index});
  return int32_t(mOccurrences.size() - 1);
}

// A null object is still recorded, as an occurrence without detail.
int32_t KFbxNoticeLog::AddObjectNotice(int32_t kindId, const KFbxObject* object) {
  return AddNotice(kindId, object ? object->GetName() : "");
}

int32_t KFbxNoticeLog::GetKindCount() const { return mInitialized ? int32_t(mKinds.size()) : -1; }
int32_t KFbxNoticeLog::GetNoticeCount() const { return mInitialized ? int32_t(mOccurrences.size()) : -1; }

// The index is the registration position, not the id: after Initialize, GetKind(6) returns the
// kind with id 7, while FindKind(6) returns the one with id 6.
KFbxNoticeKind* KFbxNoticeLog::GetKind(int32_t index) const {
  return mInitialized && index >= 0 && index < int32_t(mKinds.size()) ? mKinds[size_t(index)] : nullptr;
}

KFbxNoticeKind* KFbxNoticeLog::FindKind(int32_t id) const {
  if (!mInitialized) return nullptr;
  auto found = mKindsById.find(id);
  return found == mKindsById.end() ? nullptr : found->second;
}

// A result of -1 is a valid occurrence without detail. A null kind is what marks failure, since 0
// can also be a real detail index.
int32_t KFbxNoticeLog::GetNotice(int32_t index, KFbxNoticeKind*& kind) const {
  kind = nullptr;
  if (!mInitialized) return 0;
  if (index < 0 || index >= int32_t(mOccurrences.size())) return -2;
  kind = mOccurrences[size_t(index)].kind;
  return mOccurrences[size_t(index)].detail;
}

// The lowest set bit wins: level 3 gives "ERROR  " and 6 gives "WARNING". A level with none of the
// three bits counts as an error. Equal widths keep the written texts aligned.
const char* KFbxNoticeLog::LevelLabel(int32_t level) {
  if (level & 1) return "ERROR  ";
  if (level & 2) return "WARNING";
  if (level & 4) return "INFO   ";
  return "ERROR  ";
}

void KFbxNoticeLog::WriteNotice(KFbxNoticeKind* kind, int32_t detail) {
  if (!mInitialized || !kind || kind->silent) return;
  std::string text = "[";
  text += LevelLabel(kind->level);
  text += "] ";
  text += kind->title.Text();
  text += " - ";
  text += kind->description.Text();
  const int32_t count = int32_t(kind->details.size());
  // Here -1 appends all details of the kind. Any other index out of range appends none, but the
  // notice is still written.
  if (detail == -1) {
    for (const KString& d : kind->details) {
      text += " ";
      text += d.Text();
    }
  } else if (detail >= 0 && detail < count) {
    text += " ";
    text += kind->details[size_t(detail)].Text();
  }
  mAccumulator += text.c_str();
  // Compares the whole value rather than bits, so a level other than 2 or 4 is sent as an error.
  KFbxLogMsg* message = kind->level == 2   ? KFbxLogMsg::CreateWarning(text.c_str())
                        : kind->level == 4 ? KFbxLogMsg::CreateInfo(text.c_str())
                                           : KFbxLogMsg::CreateError(text.c_str());
  // The message is destroyed here only when there is no list to hand it to.
  if (mListeners)
    mListeners->Send(message);
  else if (message)
    message->Destroy();
}

void KFbxNoticeLog::WriteNotices(int32_t source, int32_t index) {
  if (source == 0) {
    if (index == -1) {
      for (KFbxNoticeKind* kind : mKinds)
        WriteNotice(kind, -1);
    } else {
      WriteNotice(GetKind(index), -1);
    }
  } else if (source == 1) {
    auto write = [this](const KFbxNoticeOccurrence& o) {
      // The cast keeps the comparison signed, so a detail of -1 passes, and WriteNotice then
      // appends every detail of the kind.
      if (o.detail < int32_t(o.kind->details.size())) WriteNotice(o.kind, o.detail);
    };
    if (index == -1) {
      for (const KFbxNoticeOccurrence& o : mOccurrences)
        write(o);
    } else if (index >= 0 && index < int32_t(mOccurrences.size())) {
      write(mOccurrences[size_t(index)]);
    }
  }
}

bool KFbxNoticeLog::Output(int32_t source, int32_t index, bool quiet) {
  // Rejecting indices below -1 here lets the occurrence branch test only the upper bound.
  if (!mInitialized || index < -1 || (source != 0 && source != 1)) return false;
  bool result = false;
  if (source == 1) {
    if (index == -1) {
      result = OutputOccurrenceList(true, mOccurrences);
    } else if (index < int32_t(mOccurrences.size())) {
      const KFbxNoticeOccurrence& o = mOccurrences[size_t(index)];
      result = o.detail < int32_t(o.kind->details.size()) ? OutputOne(true, o.kind, o.detail) : false;
    }
  } else {
    // OutputOne also receives silent kinds, which WriteNotice skips.
    if (index == -1)
      result = OutputKindList(true, mKinds);
    else if (KFbxNoticeKind* kind = GetKind(index))
      result = OutputOne(true, kind, -1);
  }
  // The text is written whatever OutputOne answered, and writing does not affect the result.
  if (!quiet) WriteNotices(source, index);
  return result;
}

// Mode 0 outputs the kind once with all its details. Mode 1 outputs it once per occurrence that
// has a detail, repeats included, and returns the last answer, or false if there was none. The
// text is written once in either mode.
bool KFbxNoticeLog::OutputKind(int32_t id, int32_t mode, bool quiet) {
  if (!mInitialized || (mode != 0 && mode != 1)) return false;
  KFbxNoticeKind* kind = FindKind(id);
  if (!kind) return false;
  bool result = false;
  if (mode == 0) {
    result = OutputOne(true, kind, -1);
  } else {
    for (const KFbxNoticeOccurrence& o : mOccurrences)
      if (o.kind == kind && o.detail >= 0 && o.detail < int32_t(kind->details.size()))
        result = OutputOne(true, kind, o.detail);
  }
  if (!quiet) WriteNotice(kind, -1);
  return result;
}

// One successful OutputOne is enough for true, unlike the list outputs, which need all to succeed.
// An empty filter gives false.
bool KFbxNoticeLog::OutputFiltered(KFbxNoticeFilter& filter, bool quiet) {
  bool any = false;
  for (int i = 0; i < filter.GetCount(); ++i) {
    KFbxNoticeKind* kind = filter.GetAt(i);
    if (OutputOne(true, kind, -1)) any = true;
    if (!quiet) WriteNotice(kind, -1);
  }
  return any;
}

// Uses a temporary kind that is never registered or recorded, so an OutputOne override must not
// keep the pointer. Its id stays 0, which is also a built-in id. Silent has to be cleared or
// WriteNotice would skip it.
bool KFbxNoticeLog::OutputText(const char* title, const char* description, int32_t level, bool quiet) {
  KFbxNoticeKind kind;
  kind.silent = false;
  kind.level = level;
  kind.title = title ? title : "";
  kind.description = description ? description : "";
  const bool result = OutputOne(true, &kind, -1);
  if (!quiet) WriteNotice(&kind, -1);
  return result;
}

// KFbxNoticeFilter ----------------------------------------------------------------

KFbxNoticeFilter::KFbxNoticeFilter(const KFbxNoticeLog& log, int32_t levelMask, int32_t source, bool copyDetails)
    : mLevelMask(levelMask), mSource(source), mCopyDetails(copyDetails) {
  // A mask of 3 selects errors and warnings. Kinds never raised are left out whatever their level.
  auto matches = [levelMask](const KFbxNoticeKind* kind) { return (kind->level & levelMask) != 0 && !kind->silent; };
  if (source == 0) {
    for (const KFbxNoticeKind* kind : log.mKinds) {
      if (!matches(kind)) continue;
      KFbxNoticeKind* copy = CopyNoticeKind(*kind);
      if (!copyDetails) {
        // The index map holds positions in details, so the two are copied together.
        copy->details = kind->details;
        copy->detailIndex = kind->detailIndex;
      }
      mKinds.push_back(copy);
    }
  } else if (source == 1) {
    // A kind raised three times gives three entries here. Any source other than 0 or 1 leaves the
    // filter empty.
    for (const KFbxNoticeOccurrence& o : log.mOccurrences) {
      if (!matches(o.kind)) continue;
      KFbxNoticeKind* copy = CopyNoticeKind(*o.kind);
      copy->silent = false;
      if (o.detail >= 0 && o.detail < int32_t(o.kind->details.size())) {
        copy->details.push_back(o.kind->details[size_t(o.detail)]);
        // Position 0, since the copy holds just this one detail.
        copy->detailIndex.emplace(o.kind->details[size_t(o.detail)].Text(), 0);
      }
      mKinds.push_back(copy);
    }
  }
}

// The copies belong to the filter: they stay valid after the log is cleared, but not after the
// filter is gone.
KFbxNoticeFilter::~KFbxNoticeFilter() {
  for (KFbxNoticeKind* kind : mKinds)
    delete kind;
}

KFbxNoticeKind* KFbxNoticeFilter::GetAt(int index) const {
  return index >= 0 && index < GetCount() ? mKinds[size_t(index)] : nullptr;
}

KFbxNoticeKind* KFbxNoticeFilter::First() {
  mCursor = 0;
  return GetAt(0);
}

// The cursor stops one past the end, where GetAt gives null. With two entries, First, Next, Next
// ends on null, and Previous then returns the second entry. Before any First, the cursor is -1 and
// Next returns the first entry.
KFbxNoticeKind* KFbxNoticeFilter::Next() {
  if (mCursor < GetCount()) ++mCursor;
  return GetAt(mCursor);
}

// Stops at -1, one before the start, so a following Next returns the first entry again.
KFbxNoticeKind* KFbxNoticeFilter::Previous() {
  if (mCursor >= 0) --mCursor;
  return GetAt(mCursor);
}
