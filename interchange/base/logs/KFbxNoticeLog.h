#pragma once
// The notice log: notices that kit components raise for the user (a bind pose
// that does not describe its skeleton, textures a writer cannot embed,
// problems met while reading or writing). Notices are grouped into kinds (id,
// level, title, description); each recorded occurrence may carry a detail
// text, stored once per kind. Writing a notice appends its text to the
// accumulator and sends it as a log message through the manager's listener
// list. A host makes at most one per manager (Create) and may override the
// output operations; nothing in the kit's own programs makes one, so
// components skip their notices when the manager has none.
//
// Every query answers "nothing" (null, -1, 0 or false) while not initialised.

#include "interchange/base/strings/KString.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class KFbxKitManager;
class KFbxListenerList;
class KFbxFileLog;
class KFbxObject;

// Levels (a bit set).
enum : int32_t { eKFbxNoticeError = 1, eKFbxNoticeWarning = 2, eKFbxNoticeInformation = 4 };

// Built-in kind ids.
enum : int32_t {
  eKFbxNoticeBindPoseInvalidObject = 0,
  eKFbxNoticeBindPoseInvalidRoot = 1,
  eKFbxNoticeBindPoseNotAllAncestorsNodes = 2,
  eKFbxNoticeBindPoseNotAllDeformingNodes = 3,
  eKFbxNoticeBindPoseNotAllAncestorsDefinitionNodes = 4,
  eKFbxNoticeBindPoseRelativeMatrix = 5,
  eKFbxNoticeEmbedMedia = 6,
  eKFbxNoticeFileIONotification = 7,
};

struct KFbxNoticeKind {
  int32_t id = 0;
  bool silent = true;  // nothing recorded yet: never written or collected
  int32_t level = 0;
  KString title;
  KString description;
  std::vector<KString> details;
  // Index of each detail text, so that a repeated detail costs one lookup.
  std::unordered_map<std::string, int> detailIndex;
};

struct KFbxNoticeOccurrence {
  KFbxNoticeKind* kind;
  int32_t detail;  // -1: no detail
};

class KFbxNoticeFilter;

// Records a notice of kind (a built-in id, or one added with AddKind first)
// in the manager's notice log; -1, and nothing recorded, when the manager is
// null or has no notice log. The readers and writers raise theirs this way.
int32_t KFbxRaiseNotice(KFbxKitManager* manager, int32_t kindId, const char* detail);

class KFbxNoticeLog {
public:
  // The manager's notice log, made, initialised and handed to the manager
  // when it has none. Null for a null manager.
  static KFbxNoticeLog* Create(KFbxKitManager* manager, const char* logFileName, const char* openingText);
  // Terminates and deletes the manager's notice log and clears its pointer.
  static void Destroy(KFbxKitManager* manager);

  KFbxNoticeLog(KFbxKitManager* manager, const char* logFileName, const char* openingText);
  KFbxNoticeLog(const KFbxNoticeLog&) = delete;
  KFbxNoticeLog& operator=(const KFbxNoticeLog&) = delete;
  virtual ~KFbxNoticeLog();

  // The folder of the log file: $TMPDIR, else the system's temporary folder.
  virtual void GetLogFolder(KString& folder) const;
  virtual int32_t CloseHook() { return 1; }
  virtual void KindsRegisteredHook() {}
  virtual void TerminatingHook() {}
  virtual void InitialisedHook() {}
  // A host's output of one kind (detail -1: all its details); the default
  // outputs nothing and answers true.
  virtual bool OutputOne(bool flag, KFbxNoticeKind* kind, int32_t detail);
  // When flag is set, the AND of OutputOne over the list; true otherwise.
  virtual bool OutputOccurrenceList(bool flag, const std::vector<KFbxNoticeOccurrence>& list);
  virtual bool OutputKindList(bool flag, const std::vector<KFbxNoticeKind*>& list);
  virtual void StoppingHook() {}

  // Opens the log file (when named) and registers its listener with the
  // manager's listeners, registers the built-in kinds.
  void Initialize();
  void Terminate();
  bool IsInitialized() const { return mInitialized; }

  // Adds a silent kind unless the id exists (then nothing changes); the id.
  int32_t AddKind(int32_t id, const char* title, const char* description, int32_t level);
  // Index of the new occurrence; -1 for a negative or unregistered id.
  int32_t AddNotice(int32_t kindId, const char* detail);
  int32_t AddNoticeNoDetail(int32_t kindId) { return AddNotice(kindId, ""); }
  int32_t AddObjectNotice(int32_t kindId, const KFbxObject* object);

  int32_t GetKindCount() const;
  int32_t GetNoticeCount() const;
  KFbxNoticeKind* GetKind(int32_t index) const;
  KFbxNoticeKind* FindKind(int32_t id) const;
  // The detail index; -2 out of range; 0 (kind null) when not initialised.
  int32_t GetNotice(int32_t index, KFbxNoticeKind*& kind) const;

  // Writes one notice: "[LABEL  ] title - description" and the details.
  void WriteNotice(KFbxNoticeKind* kind, int32_t detail);
  // Source 0 kinds (by registration index), 1 occurrences; index -1 all.
  void WriteNotices(int32_t source, int32_t index);
  bool Output(int32_t source, int32_t index, bool quiet);
  bool OutputKind(int32_t id, int32_t mode, bool quiet);
  bool OutputFiltered(KFbxNoticeFilter& filter, bool quiet);
  bool OutputText(const char* title, const char* description, int32_t level, bool quiet);

  // Every text written so far, one after the other.
  const KString& GetAccumulator() const { return mAccumulator; }
  KFbxFileLog* GetFileListener() const { return mFileListener; }
  // Told by the manager when its listener list is replaced.
  void SetListenerList(KFbxListenerList* list) { mListeners = list; }
  int32_t GetCloseResult() const { return mCloseResult; }
  KFbxKitManager* GetManager() const { return mManager; }
  // The label of a level: "ERROR  ", "WARNING" or "INFO   ".
  static const char* LevelLabel(int32_t level);

private:
  friend class KFbxNoticeFilter;
  void RegisterBuiltInKinds();
  void ClearAll();

  KString mLogFileName;
  KString mAccumulator;
  KFbxFileLog* mFileListener = nullptr;
  KFbxListenerList* mListeners = nullptr;
  bool mInitialized = false;
  KString mOpeningText;
  int32_t mCloseResult = 0;
  std::unordered_map<int32_t, KFbxNoticeKind*> mKindsById;
  std::vector<KFbxNoticeKind*> mKinds;
  std::vector<KFbxNoticeOccurrence> mOccurrences;
  KFbxKitManager* mManager;
};

// Copies of the kinds of a notice log that share a bit with a level mask:
// source 0 the kinds (details copied unless copyDetails is set, as the kit
// always did), source 1 one kind per occurrence with its one detail.
class KFbxNoticeFilter {
public:
  KFbxNoticeFilter(const KFbxNoticeLog& log, int32_t levelMask, int32_t source, bool copyDetails);
  ~KFbxNoticeFilter();
  KFbxNoticeFilter(const KFbxNoticeFilter&) = delete;
  KFbxNoticeFilter& operator=(const KFbxNoticeFilter&) = delete;
  int GetCount() const { return int(mKinds.size()); }
  KFbxNoticeKind* GetAt(int index) const;
  KFbxNoticeKind* First();
  KFbxNoticeKind* Next();
  KFbxNoticeKind* Previous();

private:
  int32_t mLevelMask;
  int32_t mSource;
  bool mCopyDetails;
  std::vector<KFbxNoticeKind*> mKinds;
  int mCursor = -1;
};
