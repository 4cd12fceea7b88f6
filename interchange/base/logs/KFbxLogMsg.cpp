/*
 * Builds log messages as maps of encoded named values, expands their text and writes them out
 * through listeners. A creator fills in the class path, raw text and id; the sender passes the
 * message to a relay or listener list, whose listeners turn it into a line with FormatLine, which
 * calls GetText and GetLabel. Labels come from one process-wide table keyed by class path. Sending
 * ends the message's life, so neither sender nor listener may use the pointer afterwards.
 */
#include "interchange/base/logs/KFbxLogMsg.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/strings/KFbxBase64.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {
constexpr const char* kRawMessage = "KFbxLogMsgRawMessage";
constexpr const char* kMessageId = "KFbxLogMsgID";
constexpr int kLogTextSize = 1024;

// Null means "no translation", which lets callers fall back to their own text. An empty text is
// never looked up, so a message without an id falls through to its raw text.
const char* LogTranslate(const KFbxTranslationTable* table, const char* text) {
  if (!table || !text || !*text) return nullptr;
  const KFbxTranslationTable::Entry* entry = table->FindEntry(text);
  return entry && entry->value ? entry->value : nullptr;
}

KFbxLogMsg* MakeLogMsg(const char* classPath, const char* text, const char* id) {
  KFbxLogMsg* message = KFbxNew<KFbxLogMsg>(classPath);
  if (!message) return nullptr;
  message->SetAttribute(kRawMessage, text ? text : "");
  message->SetAttribute(kMessageId, id ? id : "");
  return message;
}

// Seventeen significant digits let a double survive the trip through text unchanged: 0.5 gives
// "0.5", while 0.1 gives "0.10000000000000001".
std::string LogNumberText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}
}  // namespace

// KFbxMessage ---------------------------------------------------------------------

bool KFbxMessage::KeyLess::operator()(const KString& a, const KString& b) const {
  // Compares bytes, so keys that differ only in case are separate entries.
  return std::strcmp(a.Text(), b.Text()) < 0;
}

KFbxMessage::KFbxMessage(const char* classPath) : mClassPath(classPath ? classPath : "") {
  // Stored first, so a later SetValue on this key changes nothing. SetAttribute can replace the
  // stored value, but IsOfClass and GetLabel read mClassPath and are not affected.
  SetValue("KFbxMessageClass", mClassPath.Text());
}

// The object frees itself, so it must come from KFbxNew, never from the stack, and the pointer is
// dead on return.
void KFbxMessage::Destroy() { KFbxDelete(this); }

void KFbxMessage::SetValue(const char* key, const char* text) {
  if (!key || mValues.count(KString(key))) return;
  mValues.emplace(KString(key), KFbxEncodeString(KString(text ? text : "")));
}

void KFbxMessage::SetAttribute(const char* name, const char* text) {
  if (!name) return;
  mValues[KString(name)] = KFbxEncodeString(KString(text ? text : ""));
}

void KFbxMessage::SetInt(const char* key, int value) {
  char text[32];
  std::snprintf(text, sizeof text, "%d", value);
  SetValue(key, text);
}

void KFbxMessage::SetDouble(const char* key, double value) {
  // The largest double takes 309 digits before the point; with sign, point and six decimals that
  // is 317 characters, which fits. Only six decimals are kept, so 0.0000001 is stored as
  // "0.000000".
  char text[512];
  std::snprintf(text, sizeof text, "%f", value);
  SetValue(key, text);
}

void KFbxMessage::SetBool(const char* key, bool value) { SetValue(key, value ? "true" : "false"); }

void KFbxMessage::SetBytes(const char* key, const void* bytes, int length) {
  // The first value wins, as in SetValue; checking beforehand also avoids encoding bytes that
  // would be dropped.
  if (!key || mValues.count(KString(key))) return;
  mValues.emplace(KString(key), KFbxEncodeBytes(bytes, length));
}

bool KFbxMessage::GetDecoded(const char* key, KString& text) const {
  if (!key) return false;
  const auto found = mValues.find(KString(key));
  if (found == mValues.end()) return false;
  // The text handed out is still in its stored, encoded form; GetValue and GetBytes do the
  // decoding.
  text = found->second;
  return true;
}

bool KFbxMessage::GetValue(const char* key, KString& out) const {
  KString encoded;
  if (!GetDecoded(key, encoded)) return false;
  KFbxDecodeString(encoded.Text(), out);
  return true;
}

int KFbxMessage::GetInt(const char* key) const {
  KString text;
  // An absent key and a text that is not a number both give 0; use GetValue to tell them apart.
  return GetValue(key, text) ? std::atoi(text.Text()) : 0;
}

double KFbxMessage::GetDouble(const char* key) const {
  KString text;
  return GetValue(key, text) ? std::atof(text.Text()) : 0.0;
}

bool KFbxMessage::GetBool(const char* key) const {
  KString text;
  // Only the exact text "true" counts; "TRUE" or "1" reads as false.
  return GetValue(key, text) && text == "true";
}

bool KFbxMessage::GetBytes(const char* key, unsigned char** out, int* length) const {
  KString encoded;
  if (!out || !GetDecoded(key, encoded)) return false;
  *out = nullptr;
  // A negative result means the value did not decode. Whatever buffer was made is then freed and
  // out set to null, so the caller has nothing to free after false.
  const int decoded = KFbxDecodeBytes(encoded.Text(), out, length);
  if (decoded >= 0) return true;
  KFbxFree(*out);
  *out = nullptr;
  return false;
}

namespace {
template <typename T> bool MessageRawValue(const KFbxMessage& message, const char* key, T& out) {
  unsigned char* bytes = nullptr;
  int length = 0;
  if (!message.GetBytes(key, &bytes, &length)) return false;
  // Longer values are accepted and their extra bytes ignored; shorter ones leave out untouched.
  const bool ok = length >= int(sizeof(T));
  if (ok) {
    uint64_t value = 0;
    // The lowest byte comes first whatever the host's byte order: the bytes 2C 01 00 00 give 44 +
    // 1 x 256 = 300. Only values stored as raw bytes suit this. The number 300 stored by SetInt is
    // the text "300" with its zero byte and would read as 3158067.
    for (size_t k = 0; k < sizeof(T); ++k)
      value |= uint64_t(bytes[k]) << (8 * k);
    out = T(value);
  }
  KFbxFree(bytes);
  return ok;
}
}  // namespace

bool KFbxMessage::GetRawInt32(const char* key, int32_t& out) const { return MessageRawValue(*this, key, out); }
bool KFbxMessage::GetRawInt64(const char* key, int64_t& out) const { return MessageRawValue(*this, key, out); }
bool KFbxMessage::GetRawByte(const char* key, uint8_t& out) const { return MessageRawValue(*this, key, out); }

// Tries the whole path, then each part between colons. "KFbxLogMsg:Warning" matches itself,
// "KFbxLogMsg" and "Warning". For a path "A:B:C", the name "A:B" does not match, being neither the
// whole nor a single part.
bool KFbxMessage::IsOfClass(const char* name) const {
  if (!name) return false;
  const char* path = mClassPath.Text();
  if (std::strcmp(path, name) == 0) return true;
  const size_t length = std::strlen(name);
  for (const char* part = path;;) {
    const char* end = std::strchr(part, ':');
    const size_t partLength = end ? size_t(end - part) : std::strlen(part);
    // The lengths must agree first, since strncmp alone would accept "Warning" for the name when
    // the part is "WarningX".
    if (partLength == length && std::strncmp(part, name, length) == 0) return true;
    if (!end) return false;
    part = end + 1;
  }
}

// KFbxMessageRelay ----------------------------------------------------------------

void KFbxMessageRelay::AddReceiver(KFbxMessageReceiver* receiver) { mReceivers.Add(receiver); }

bool KFbxMessageRelay::RemoveReceiver(KFbxMessageReceiver* receiver) {
  const int index = mReceivers.Find(receiver);
  if (index < 0) return false;
  mReceivers.RemoveAt(index);
  return true;
}

KFbxMessageReceiver* KFbxMessageRelay::GetReceiver(int index) const {
  return index >= 0 && index < mReceivers.GetCount() ? mReceivers.GetAt(index) : nullptr;
}

void KFbxMessageRelay::Emit(KFbxMessage* message) {
  if (!message) return;
  for (int i = 0; i < mReceivers.GetCount(); ++i)
    if (KFbxMessageReceiver* receiver = mReceivers.GetAt(i)) receiver->Handle(message);
}

// The message is destroyed even when there are no receivers, so a receiver that needs its contents
// later has to copy them during Handle.
void KFbxMessageRelay::EmitAndRelease(KFbxMessage* message) {
  if (!message) return;
  Emit(message);
  message->Release();
}

// KFbxLogMsg ----------------------------------------------------------------------

KFbxLogMsg* KFbxLogMsg::CreateDebug(const char* t, const char* id) { return MakeLogMsg("KFbxLogMsg:Debug", t, id); }
KFbxLogMsg* KFbxLogMsg::CreateInfo(const char* t, const char* id) { return MakeLogMsg("KFbxLogMsg:Info", t, id); }
KFbxLogMsg* KFbxLogMsg::CreateWarning(const char* t, const char* id) { return MakeLogMsg("KFbxLogMsg:Warning", t, id); }
KFbxLogMsg* KFbxLogMsg::CreateFatal(const char* t, const char* id) { return MakeLogMsg("KFbxLogMsg:Fatal", t, id); }
KFbxLogMsg* KFbxLogMsg::CreateError(const char* t, const char* id) { return MakeLogMsg("KFbxLogMsg:Error", t, id); }
KFbxLogMsg* KFbxLogMsg::CreateStatusError(const KFbxError& status, const char* id) {
  return MakeLogMsg("KFbxLogMsg:Error", status.GetLastErrorText(), id);
}
KFbxLogMsg* KFbxLogMsg::CreateRendererCrash(const char* t, const char* id) {
  return MakeLogMsg("KFbxLogMsg:FbxOOPRendererCrash", t, id);
}
KFbxLogMsg* KFbxLogMsg::CreateInsufficientDisk(const char* t, const char* id) {
  return MakeLogMsg("KFbxLogMsg:InsufficientDisk", t, id);
}
KFbxLogMsg* KFbxLogMsg::CreateInsufficientMemory(const char* t, const char* id) {
  return MakeLogMsg("KFbxLogMsg:InsufficientMemory", t, id);
}
KFbxLogMsg* KFbxLogMsg::CreateProgress(const char* t, double progress, const char* id) {
  KFbxLogMsg* message = KFbxNew<KFbxLogMsg>("KFbxLogMsg:Progress");
  if (!message) return nullptr;
  // Stored under a plain name so that the text can show it: "{progress}" in the raw text is
  // replaced by this number when GetText expands it.
  message->SetAttribute("progress", LogNumberText(progress).c_str());
  message->SetAttribute(kRawMessage, t ? t : "");
  message->SetAttribute(kMessageId, id ? id : "");
  return message;
}
KFbxLogMsg* KFbxLogMsg::CreateBeginOp(const char* t, const char* id, double granularity, double initial) {
  KFbxLogMsg* message = KFbxNew<KFbxLogMsg>("KFbxLogMsg:BeginOp");
  if (!message) return nullptr;
  message->SetAttribute("granularity", LogNumberText(granularity).c_str());
  message->SetAttribute("initial_completeness", LogNumberText(initial).c_str());
  message->SetAttribute(kRawMessage, t ? t : "");
  message->SetAttribute(kMessageId, id ? id : "");
  return message;
}
KFbxLogMsg* KFbxLogMsg::CreateEndOp(const char* t, const char* id) { return MakeLogMsg("KFbxLogMsg:EndOp", t, id); }
KFbxLogMsg* KFbxLogMsg::CreateJournal(const char* t, const char* id) { return MakeLogMsg("KFbxLogMsg:Journal", t, id); }
KFbxLogMsg* KFbxLogMsg::CreateInvalidImages(const char* t, const char* id) {
  return MakeLogMsg("KFbxLogMsg:InvalidImages", t, id);
}
// The code is kept as decimal text, which a text can quote as "{KFbxLogMsgMessageCode}".
KFbxLogMsg* KFbxLogMsg::CreatePluginError(const char* t, int32_t code, const char* id) {
  KFbxLogMsg* message = MakeLogMsg("KFbxLogMsg:PluginError", t, nullptr);
  if (!message) return nullptr;
  message->SetAttribute("KFbxLogMsgMessageCode", std::to_string(code).c_str());
  message->SetAttribute(kMessageId, id ? id : "");
  return message;
}

bool KFbxLogMsg::GetText(char* out, int size, const KFbxTranslationTable* table) const {
  if (!out || size < 1) return false;
  KString raw;
  if (!GetAttribute(kRawMessage, raw) || raw.IsEmpty()) return false;
  const char* text = raw.Text();
  if (table) {
    KString id;
    GetAttribute(kMessageId, id);
    // A translation of the id wins over one of the raw text; without either, the raw text stands.
    // Braces in the chosen text are expanded below, so translations can hold references too.
    if (const char* translated = LogTranslate(table, id.Text()))
      text = translated;
    else if (const char* rawTranslated = LogTranslate(table, raw.Text()))
      text = rawTranslated;
  }
  int written = 0;
  bool cut = false;
  // Writes one character while keeping the last byte for the NUL. With size 6, "Hello" fits and
  // the result is true; "Hello!" stores "Hello", sets cut and gives false. The text is terminated
  // in both cases.
  auto put = [&](char c) {
    if (written >= size - 1) {
      cut = true;
      return false;
    }
    out[written++] = c;
    return true;
  };
  for (const char* p = text; *p && !cut;) {
    // Both characters are consumed but only the brace is written, so "\{name}" comes out as
    // "{name}" without a lookup.
    if (p[0] == '\\' && p[1] == '{') {
      put('{');
      p += 2;
      continue;
    }
    if (*p == '{') {
      // A brace that is never closed falls through to the plain copy below and is written as it
      // stands.
      if (const char* close = std::strchr(p + 1, '}')) {
        const std::string name(p + 1, close);
        KString value;
        if (GetAttribute(name.c_str(), value)) {
          const char* shown = LogTranslate(table, value.Text());
          // The value is copied without being scanned again, so braces inside it stay literal and
          // values cannot refer to each other endlessly.
          for (const char* v = shown ? shown : value.Text(); *v && put(*v); ++v) {}
        } else {
          for (const char* v = p; v <= close && put(*v); ++v) {}
        }
        p = close + 1;
        continue;
      }
    }
    put(*p);
    ++p;
  }
  out[written] = '\0';
  return !cut;
}

namespace {

std::map<std::string, std::string>& KFbxLogLabels() {
  // Built on first use, so labels can be set even while other static objects are still being
  // constructed.
  static std::map<std::string, std::string> labels;
  return labels;
}

}  // namespace

void KFbxSetLogLabel(const char* classPath, const char* label) {
  if (classPath) KFbxLogLabels()[classPath] = label ? label : "";
}

void KFbxRemoveLogLabel(const char* classPath) {
  if (classPath) KFbxLogLabels().erase(classPath);
}

const char* KFbxFindLogLabel(const char* classPath) {
  const auto& labels = KFbxLogLabels();
  auto found = labels.find(classPath ? classPath : "");
  // The pointer leads into the table and holds only until that entry is replaced or removed.
  return found == labels.end() ? nullptr : found->second.c_str();
}

const char* KFbxLogMsg::GetLabel() const {
  // The whole path is looked up, with no fallback to its first part: a path without a row of its
  // own shows "LOG" even if "KFbxLogMsg" has a different label.
  const char* label = KFbxFindLogLabel(GetClassPath().Text());
  return label ? label : "LOG";
}

// Listeners -----------------------------------------------------------------------

bool KFbxLogListener::FormatLine(KFbxMessage* message, const KFbxTranslationTable* table, std::string& line) {
  // The class path stands in for a type check before the cast, so only real KFbxLogMsg objects may
  // carry "KFbxLogMsg" in their path.
  if (!message || !message->BelongsTo("KFbxLogMsg")) return false;
  auto* log = static_cast<KFbxLogMsg*>(message);
  // No text (GetText false, nothing written) leaves the line with time and label only.
  char text[kLogTextSize] = "";
  // The result is ignored on purpose: a cut text is still terminated and is logged as far as it
  // goes.
  log->GetText(text, kLogTextSize, table);
  char stamp[32] = "";
  // The time is that of formatting, not of the message's creation, so two listeners may stamp the
  // same message differently.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  line = stamp;
  line += ": ";
  line += log->GetLabel();
  line += ": ";
  line += text;
  return true;
}

void KFbxConsoleLog::Handle(KFbxMessage* message) {
  std::string line;
  if (!mStream || !FormatLine(message, &mTable, line)) return;
  line += '\n';
  std::fputs(line.c_str(), mStream);
  // Flushing after each line keeps the log current if the process ends abruptly.
  std::fflush(mStream);
}

FILE* KFbxFileLog::Open(const char* path, bool overwrite) {
  Close();
  mPath = path ? path : "";
  if (mPath.IsEmpty()) return nullptr;
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. The mode 0600
  // applies only to a file created here; an existing one keeps its permissions.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (overwrite ? O_TRUNC : O_APPEND);
  const int fd = ::open(mPath.Text(), flags, 0600);
  if (fd < 0) return nullptr;
  // Truncation has already been done by O_TRUNC, since fdopen with "w" does not truncate. The mode
  // only has to agree with the descriptor's flags.
  mFile = fdopen(fd, overwrite ? "w" : "a");
  // Until fdopen succeeds no stream owns the descriptor, so it has to be closed by hand.
  if (!mFile) ::close(fd);
  return mFile;
}

void KFbxFileLog::Close() {
  if (mFile) std::fclose(mFile);
  // Clearing the pointer lets Close run again, from Open or the destructor, without closing twice.
  mFile = nullptr;
}

void KFbxFileLog::Handle(KFbxMessage* message) {
  std::string line;
  // No table is passed, so the file gets untranslated text while the console uses its own table.
  if (!mFile || !FormatLine(message, nullptr, line)) return;
  line += '\n';
  // A written "\n" ends a line as well; then every line feed becomes CR LF
  // (so "\n" in a message gives CR CR LF).
  std::string escaped;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
      escaped += "\r\n";
      // Skips the "n", as the backslash and the letter together stand for one line end.
      ++i;
    } else {
      escaped += line[i];
    }
  }
  std::string crlf;
  for (char c : escaped) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::fwrite(crlf.data(), 1, crlf.size(), mFile);
  std::fflush(mFile);
}

// KFbxListenerList ---------------------------------------------------------------

void KFbxListenerList::Add(KFbxLogListener* listener) {
  // Null is kept out here because Deliver calls each entry without testing it. A listener added
  // twice receives each message twice.
  if (listener) mListeners.push_back(listener);
}

bool KFbxListenerList::Remove(KFbxLogListener* listener) {
  auto found = std::find(mListeners.begin(), mListeners.end(), listener);
  if (found == mListeners.end()) return false;
  mListeners.erase(found);
  return true;
}

KFbxLogListener* KFbxListenerList::GetAt(int index) const {
  return index >= 0 && index < GetCount() ? mListeners[size_t(index)] : nullptr;
}

void KFbxListenerList::Deliver(KFbxMessage* message) const {
  // The list must not change while this loop runs, so a listener may not add or remove entries of
  // this list from within Handle.
  for (KFbxLogListener* listener : mListeners)
    listener->Handle(message);
}

void KFbxListenerList::Send(KFbxMessage* message) const {
  if (!message) return;
  Deliver(message);
  message->Destroy();
}
