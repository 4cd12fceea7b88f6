#pragma once
// Messages of the kit, their relay, and the log listeners. A message is a
// KFbxMessage: a class path ("KFbxLogMsg:Warning") and named values.
// It is made by one of the KFbxLogMsg creators, owned by its creator until it
// is sent through a KFbxListenerList, which hands it to every listener in the
// order they were added and then destroys it. Three listeners: the console
// (one line per message on the standard error stream), a text file (lines end
// in CR LF) and a host's callback. Lines read: local time "%Y-%m-%d %H:%M:%S",
// ": ", the label of the message's class path (KFbxFindLogLabel, "LOG" when
// none), ": ", the expanded text. Used from one thread at a time.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KFbxTranslationTable.h"
#include "interchange/base/strings/KString.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class KFbxError;

// The process-wide table of log labels by class path. The kit manager sets
// its ten rows ("KFbxLogMsg" "LOG", "KFbxLogMsg:Warning" "WARNING"...) when it
// registers its classes and removes them when it unregisters them.
// Setting inserts the entry or replaces its label; a null path is ignored.
void KFbxSetLogLabel(const char* classPath, const char* label);
void KFbxRemoveLogLabel(const char* classPath);
// The label of the class path; null when the table has none.
const char* KFbxFindLogLabel(const char* classPath);

class KFbxMessage {
public:
  // The class path is also stored as the value "KFbxMessageClass".
  explicit KFbxMessage(const char* classPath);
  KFbxMessage(const KFbxMessage&) = delete;
  KFbxMessage& operator=(const KFbxMessage&) = delete;
  // Runs the destructor and frees the message (made with KFbxNew).
  virtual void Destroy();
  void Release() { Destroy(); }
  virtual ~KFbxMessage() = default;
  virtual const char* GetClassName() const { return "KFbxMessage"; }

  // Values are kept base64-encoded, keys in byte order; a text is encoded
  // with its terminating zero byte. SetValue keeps an existing key's value.
  void SetValue(const char* key, const char* text);
  void SetInt(const char* key, int value);
  void SetDouble(const char* key, double value);
  void SetBool(const char* key, bool value);
  void SetBytes(const char* key, const void* bytes, int length);
  // False (out untouched) when the key is absent.
  bool GetValue(const char* key, KString& out) const;
  int GetInt(const char* key) const;
  double GetDouble(const char* key) const;
  bool GetBool(const char* key) const;
  // A new buffer from the kit's allocator (free with KFbxFree); false when the
  // key is absent or its value does not decode.
  bool GetBytes(const char* key, unsigned char** out, int* length) const;
  // The first bytes of the key's value taken as a raw little-endian value;
  // false when absent or shorter.
  bool GetRawInt32(const char* key, int32_t& out) const;
  bool GetRawInt64(const char* key, int64_t& out) const;
  bool GetRawByte(const char* key, uint8_t& out) const;
  int GetValueCount() const { return int(mValues.size()); }

  // Like SetValue, but replaces an earlier value of the key.
  void SetAttribute(const char* name, const char* text);
  bool GetAttribute(const char* name, KString& out) const { return GetValue(name, out); }
  // True when name equals the class path or one of its ':'-separated parts
  // (case counts).
  bool IsOfClass(const char* name) const;
  bool BelongsTo(const char* category) const { return IsOfClass(category); }
  const KString& GetClassPath() const { return mClassPath; }

private:
  struct KeyLess {
    bool operator()(const KString& a, const KString& b) const;
  };
  bool GetDecoded(const char* key, KString& text) const;

  KString mClassPath;
  std::map<KString, KString, KeyLess> mValues;
};

// Whatever receives messages: the relay's receivers and the log listeners.
class KFbxMessageReceiver {
public:
  virtual ~KFbxMessageReceiver() = default;
  // The message stays the sender's.
  virtual void Handle(KFbxMessage* message) = 0;
};

// Hands messages to its receivers (not owned) in the order they were added.
class KFbxMessageRelay {
public:
  virtual ~KFbxMessageRelay() = default;
  virtual void AddReceiver(KFbxMessageReceiver* receiver);
  // Removes the first occurrence; false when absent.
  virtual bool RemoveReceiver(KFbxMessageReceiver* receiver);
  virtual int GetReceiverCount() const { return mReceivers.GetCount(); }
  virtual KFbxMessageReceiver* GetReceiver(int index) const;
  // Emit, then release the message (nothing for null).
  virtual void EmitAndRelease(KFbxMessage* message);
  virtual void Emit(KFbxMessage* message);

private:
  KPtrArray<KFbxMessageReceiver*> mReceivers;
};

class KFbxLogMsg : public KFbxMessage {
public:
  // Each creator makes a message of its class path ("KFbxLogMsg:Debug"...)
  // with the raw text ("KFbxLogMsgRawMessage") and the id ("KFbxLogMsgID",
  // empty for null); null when memory runs out.
  static KFbxLogMsg* CreateDebug(const char* text, const char* id = nullptr);
  static KFbxLogMsg* CreateInfo(const char* text, const char* id = nullptr);
  static KFbxLogMsg* CreateWarning(const char* text, const char* id = nullptr);
  static KFbxLogMsg* CreateFatal(const char* text, const char* id = nullptr);
  static KFbxLogMsg* CreateError(const char* text, const char* id = nullptr);
  // Raw text: the status holder's last error text.
  static KFbxLogMsg* CreateStatusError(const KFbxError& status, const char* id = nullptr);
  static KFbxLogMsg* CreateRendererCrash(const char* text, const char* id = nullptr);
  static KFbxLogMsg* CreateInsufficientDisk(const char* text, const char* id = nullptr);
  static KFbxLogMsg* CreateInsufficientMemory(const char* text, const char* id = nullptr);
  static KFbxLogMsg* CreateProgress(const char* text, double progress, const char* id = nullptr);
  static KFbxLogMsg* CreateBeginOp(const char* text, const char* id, double granularity, double initialCompleteness);
  static KFbxLogMsg* CreateEndOp(const char* text, const char* id = nullptr);
  static KFbxLogMsg* CreateJournal(const char* text, const char* id = nullptr);
  static KFbxLogMsg* CreateInvalidImages(const char* text, const char* id = nullptr);
  static KFbxLogMsg* CreatePluginError(const char* text, int32_t code, const char* id = nullptr);

  const char* GetClassName() const override { return "KFbxLogMsg"; }
  // Expands the text into out (at most size - 1 characters and a NUL): with a
  // table, the translation of the id, else of the raw text; "{name}" is
  // replaced by the attribute's value (translated through the table) and kept
  // as written when the message has no such attribute; a backslash before '{'
  // is dropped and that brace starts no reference. False when out is null,
  // size below 1, there is no raw text, or the text was cut.
  virtual bool GetText(char* out, int size, const KFbxTranslationTable* table = nullptr) const;
  // The label of the class path, "LOG" when the table has none.
  virtual const char* GetLabel() const;

  explicit KFbxLogMsg(const char* classPath) : KFbxMessage(classPath) {}
};

// Base of the listeners; each owns a translation table named "FBXLOG".
class KFbxLogListener : public KFbxMessageReceiver {
public:
  KFbxLogListener() { mTable.SetName("FBXLOG"); }
  KFbxLogListener(const KFbxLogListener&) = delete;
  KFbxLogListener& operator=(const KFbxLogListener&) = delete;
  KFbxTranslationTable& GetTranslationTable() { return mTable; }

protected:
  // The line without its end: time, ": ", label, ": ", text (cut to 1,023
  // characters); false when message is not a log message.
  static bool FormatLine(KFbxMessage* message, const KFbxTranslationTable* table, std::string& line);

  KFbxTranslationTable mTable;
};

// One line per message on a stream (the standard error stream by default).
class KFbxConsoleLog : public KFbxLogListener {
public:
  explicit KFbxConsoleLog(FILE* stream = stderr) : mStream(stream) {}
  void Handle(KFbxMessage* message) override;

private:
  FILE* mStream;
};

// Appends lines to a text file; every line feed is written as CR LF.
class KFbxFileLog : public KFbxLogListener {
public:
  ~KFbxFileLog() override { Close(); }
  // Closes any open file, keeps the path and opens it, truncated when
  // overwrite is set, else for appending. The file is created readable and
  // writable by the user only and a link is never followed. Null (no file)
  // when it cannot be opened.
  FILE* Open(const char* path, bool overwrite);
  void Close();
  void Handle(KFbxMessage* message) override;
  const KString& GetPath() const { return mPath; }
  bool IsOpen() const { return mFile != nullptr; }

private:
  KString mPath;
  FILE* mFile = nullptr;
};

// Calls a host function for every message, log message or not.
class KFbxCallbackLog : public KFbxLogListener {
public:
  using Callback = void (*)(KFbxMessage* message, void* userData);
  void SetCallback(Callback callback, void* userData) {
    mCallback = callback;
    mUserData = userData;
  }
  void Handle(KFbxMessage* message) override {
    if (mCallback) mCallback(message, mUserData);
  }

private:
  Callback mCallback = nullptr;
  void* mUserData = nullptr;
};

// The manager's event listeners; the listeners stay their owners'.
class KFbxListenerList {
public:
  void Add(KFbxLogListener* listener);
  // Removes the first entry equal to listener; false when absent.
  bool Remove(KFbxLogListener* listener);
  int GetCount() const { return int(mListeners.size()); }
  KFbxLogListener* GetAt(int index) const;
  // Hands the message to every listener in order.
  void Deliver(KFbxMessage* message) const;
  // Deliver, then destroy the message (also when no listener took it);
  // nothing for null.
  void Send(KFbxMessage* message) const;

private:
  std::vector<KFbxLogListener*> mListeners;
};
