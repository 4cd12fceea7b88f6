/*
 * Keeps a registry of keys and typed values as text files, with a folder tree for each root.
 * Connect picks the root, CreateKey or OpenKey then makes one key below it current, and the query
 * and write methods work on that key. No values are cached: each query reads the key's file again,
 * and a write replaces the whole file. Failures put a code into mLastError through Fail and answer
 * false. KFbxRegistrySettings sits on top, using the current user's root and opening the section's
 * key before it reads or writes a value.
 */
#include "interchange/base/system/KFbxRegistry.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The open root or key: the store folder of its root, its path parts and
// whether it may be written.
struct KFbxRegistryKey {
  // Includes the root's name, for example /etc/kfbx-registry/HKEY_USERS.
  std::string folder;
  // Filled in for the root record only; writers take it from mRoot, never from an opened key.
  size_t trusted = 0;  // length of the configuration folder above the store
  // Empty for the root itself; A\B\C gives three parts.
  std::vector<std::string> parts;
  // For a root this follows from which root it is, for a key from the access asked for. WriteValue
  // needs both.
  bool writable = false;
};

namespace {

// Codes stored in mLastError, where 0 stands for success.
constexpr uint32_t kRegistryNotFound = 2;
constexpr uint32_t kRegistryAccessDenied = 5;
constexpr uint32_t kRegistryInvalidHandle = 6;
constexpr uint32_t kRegistryWriteFault = 29;
constexpr uint32_t kRegistryInvalidParameter = 87;
constexpr uint32_t kRegistryBadPath = 161;
constexpr uint32_t kRegistryMoreData = 234;
constexpr uint32_t kRegistryWriteAccess = 0x0006;  // set value, create sub-key
constexpr uint32_t kRegistryBufferSize = 2048;
constexpr size_t kRegistryMaxValueName = 255;

struct IniValue {
  std::string name;
  uint32_t type = 0;
  // Raw content: a dword in the host's byte order, a text with its terminating zero byte.
  std::string bytes;
};

struct IniSection {
  std::string name;
  std::vector<IniValue> values;
};

struct IniFile {
  std::vector<IniSection> sections;
  int64_t modified = 0;

  // The pointer refers into the vector, so adding a section may invalidate it.
  IniSection* Find(const std::string& name) {
    for (IniSection& section : sections)
      if (section.name == name) return &section;
    return nullptr;
  }
};

uint32_t RegistryErrorOf(int error) {
  // open gives ELOOP for a link under O_NOFOLLOW, so a link in place of a store file is reported
  // as access denied.
  if (error == EACCES || error == EPERM || error == EROFS || error == ELOOP) return kRegistryAccessDenied;
  if (error == ENOENT || error == ENOTDIR) return kRegistryNotFound;
  return kRegistryWriteFault;
}

// Keeps a name or text on one line and clear of the characters the format uses itself. For example
// a=b[0] becomes a\eb\o0\c, so the first plain = on a line is the one that separates name and
// value.
std::string IniEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '=': out += "\\e"; break;
      case '[': out += "\\o"; break;
      case ']': out += "\\c"; break;
      case '\0': out += "\\0"; break;
      default: out += c;
    }
  }
  return out;
}

std::string IniUnescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to combine with and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'e': out += '='; break;
      case 'o': out += '['; break;
      case 'c': out += ']'; break;
      case '0': out += '\0'; break;
      // Covers the doubled backslash, and drops the backslash of an escape it does not know.
      default: out += text[i];
    }
  }
  return out;
}

std::string IniHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, because a negative char would give a negative index after the shift. The byte 0xAF
  // becomes "af".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

bool IniUnhex(const std::string& text, std::string& out) {
  if (text.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char* end = nullptr;
    const long value = std::strtol(pair, &end, 16);
    // strtol must use up both characters; for "4g" it stops after the 4 and the text is refused.
    if (end != pair + 2) return false;
    out += char(value);
  }
  return true;
}

// "dword:0000002a" for 4-byte values, "sz:text" for texts ending in their one
// zero byte, "hex(type):bytes" otherwise.
std::string IniValueText(const IniValue& value) {
  // The number is written as digits rather than as memory bytes, so the file does not depend on
  // the host's byte order.
  if (value.type == kKFbxRegistryDword && value.bytes.size() == 4) {
    uint32_t number = 0;
    std::memcpy(&number, value.bytes.data(), 4);
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", number);
    return text;
  }
  // A text with no zero byte at its end, or with another one inside, could not be restored from
  // the sz form, which adds exactly one zero. It falls through to the hex form, which also carries
  // the type, as in hex(3):01ff.
  if (value.type == kKFbxRegistryText && !value.bytes.empty() && value.bytes.back() == '\0' &&
      value.bytes.find('\0') == value.bytes.size() - 1)
    return "sz:" + IniEscape(value.bytes.substr(0, value.bytes.size() - 1));
  return "hex(" + std::to_string(value.type) + "):" + IniHex(value.bytes);
}

bool IniParseValue(const std::string& text, IniValue& value) {
  if (text.rfind("dword:", 0) == 0) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(text.c_str() + 6, &end, 16);
    // Characters left over after the hexadecimal digits make the value invalid.
    if (!end || *end) return false;
    const uint32_t word = uint32_t(number);
    value.type = kKFbxRegistryDword;
    value.bytes.assign(reinterpret_cast<const char*>(&word), 4);
    return true;
  }
  if (text.rfind("sz:", 0) == 0) {
    value.type = kKFbxRegistryText;
    value.bytes = IniUnescape(text.substr(3));
    // Puts back the zero byte that IniValueText left out.
    value.bytes += '\0';
    return true;
  }
  if (text.rfind("hex(", 0) == 0) {
    const size_t close = text.find("):");
    if (close == std::string::npos) return false;
    // The type is decimal, and strtoul stops by itself at the closing parenthesis.
    value.type = uint32_t(std::strtoul(text.c_str() + 4, nullptr, 10));
    return IniUnhex(text.substr(close + 2), value.bytes);
  }
  return false;
}

// A missing file reads as empty (true); a link is never followed.
bool IniRead(const std::string& path, IniFile& file, uint32_t& error) {
  file = IniFile();
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    error = RegistryErrorOf(errno);
    return false;
  }
  struct stat info {};
  // Checks the descriptor and not the path, so the file examined is the very file that is read.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    error = kRegistryAccessDenied;
    return false;
  }
  file.modified = int64_t(info.st_mtime);
  std::string content;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    content.append(buffer, size_t(n));
  close(fd);
  IniSection* section = nullptr;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    // The last line may lack its newline; start then moves beyond the content and the loop ends.
    if (end == std::string::npos) end = content.size();
    const std::string line = content.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    // "[]" is valid and gives the empty name, the section that holds the root's own values.
    if (line[0] == '[' && line.back() == ']') {
      file.sections.push_back(IniSection{IniUnescape(line.substr(1, line.size() - 2)), {}});
      // Taken anew after each push_back, since the vector may have moved its sections.
      section = &file.sections.back();
      continue;
    }
    const size_t equals = line.find('=');
    IniValue value;
    // A line before the first section, without = or with an unreadable value is skipped. Since
    // IniWrite writes only what was parsed, such lines and comments disappear at the next write.
    if (!section || equals == std::string::npos || !IniParseValue(line.substr(equals + 1), value)) continue;
    value.name = IniUnescape(line.substr(0, equals));
    section->values.push_back(value);
  }
  return true;
}

// Creates the missing folders of the path (mode 0700); below the first
// `trusted` characters (the configuration folder) a link is refused.
bool IniMakeFolders(const std::string& path, size_t trusted, uint32_t& error) {
  // Starts behind the leading slash and handles each prefix that ends before a slash, so the file
  // name itself is never made a folder. For /etc/kfbx-registry/HKEY_USERS/.ini the prefixes are
  // /etc, /etc/kfbx-registry and the root's folder.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    struct stat info {};
    // stat follows links, so the configuration folder may be reached through one; lstat reports
    // the link itself, which then fails the folder test.
    if ((slash <= trusted ? stat(folder.c_str(), &info) : lstat(folder.c_str(), &info)) == 0) {
      if (!S_ISDIR(info.st_mode)) {
        error = kRegistryAccessDenied;
        return false;
      }
      continue;
    }
    // EEXIST means that the folder appeared after the test above, which is no failure.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      error = RegistryErrorOf(errno);
      return false;
    }
  }
  return true;
}

// Written to a new file beside it, then renamed over it.
bool IniWrite(const std::string& path, const IniFile& file, size_t trusted, uint32_t& error) {
  if (!IniMakeFolders(path, trusted, error)) return false;
  std::string content;
  for (const IniSection& section : file.sections) {
    content += "[" + IniEscape(section.name) + "]\n";
    for (const IniValue& value : section.values)
      content += IniEscape(value.name) + "=" + IniValueText(value) + "\n";
  }
  // In the same folder as the target, so that rename stays within one file system and readers find
  // either the old file or the complete new one. mkstemp replaces the six X characters in place.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = RegistryErrorOf(errno);
    return false;
  }
  bool written = true;
  for (size_t done = 0; done < content.size() && written;) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    written = n > 0;
    // write may take only part of the data; the loop goes on from where it stopped.
    if (written) done += size_t(n);
  }
  // close comes first in the expression so that the descriptor is released even after a failed
  // write.
  written = close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    error = RegistryErrorOf(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// The file holding the key's section: the parent path's parts as folders and
// file, ".ini" for the first level and the root.
std::string IniFileOf(const std::string& folder, const std::vector<std::string>& parts, size_t count) {
  std::string path = folder;
  // The root and its first-level keys share this file, told apart by section name: empty for the
  // root, the key's name for the others.
  if (count <= 1) return path + "/.ini";
  // A\B\C with count 3 gives folder/A/B.ini, where C is a section; with count 2 it gives
  // folder/A.ini with section B. CreateKey passes smaller counts to reach the parents.
  for (size_t i = 0; i + 1 < count; ++i)
    path += "/" + parts[i];
  return path + ".ini";
}

std::string IniSectionOf(const std::vector<std::string>& parts, size_t count) {
  return count == 0 ? std::string() : parts[count - 1];
}

// Backslash-separated parts; false for an empty part, ".", ".." or a "/".
bool SplitKeyPath(const char* path, std::vector<std::string>& parts) {
  parts.clear();
  std::string text(path);
  // The empty path is valid and means the root itself, with no parts.
  if (text.empty()) return true;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\\', start);
    std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Parts become folder and file names: ".." would lead out of the store folder and "/" would
    // add a level. The empty-part test also refuses a leading, doubled or trailing backslash.
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) return false;
    parts.push_back(part);
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

std::string UserStoreFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // Only an absolute path is taken; otherwise the folder is derived from HOME. When that is not
  // absolute either, the empty result makes Connect fail with kRegistryNotFound.
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::string();
    base = std::string(home) + "/.config";
  }
  return base + "/kfbx-registry";
}

KString ThisMachineName() {
  char name[260] = "";
  if (gethostname(name, sizeof name - 1) != 0) return KString();
  // gethostname need not terminate a name it had to cut, so the last byte is set here.
  name[259] = '\0';
  return KString(name);
}

}  // namespace

// These names are also the folder names in the store, so changing one would leave existing data
// under the old name. Connect relies on "Unknown" to refuse a bad root.
const char* KFbxRegistryRootName(KFbxRegistryRoot root) {
  switch (root) {
    case kKFbxClassesRoot: return "HKEY_CLASSES_ROOT";
    case kKFbxCurrentUser: return "HKEY_CURRENT_USER";
    case kKFbxLocalMachine: return "HKEY_LOCAL_MACHINE";
    case kKFbxUsers: return "HKEY_USERS";
    case kKFbxPerformanceData: return "HKEY_PERFORMANCE_DATA";
    case kKFbxCurrentConfig: return "HKEY_CURRENT_CONFIG";
    case kKFbxDynData: return "HKEY_DYN_DATA";
    default: return "Unknown";
  }
}

// ---- KFbxRegistry ---------------------------------------------------------------

KFbxRegistry::KFbxRegistry() = default;

KFbxRegistry::~KFbxRegistry() {
  // The handles are the store's own records: forgetting them frees them.
  KFbxDelete(mKey);
  KFbxDelete(mRoot);
}

// Answers false so that callers can record the code and return in one statement.
bool KFbxRegistry::Fail(uint32_t error) {
  mLastError = error;
  return false;
}

void KFbxRegistry::Reset() {
  mClassName.Clear();
  mMachineName.Clear();
  mRootName.Clear();
  mKeyPath.Clear();
  mSubKeys = mValues = mMaxSubKeyLength = mMaxClassLength = 0;
  mMaxValueNameLength = mMaxValueLength = mSecurityLength = 0;
  mLastWriteTime = 0;
  KFbxDelete(mKey);
  KFbxDelete(mRoot);
  mKey = mRoot = nullptr;
  mLastError = 0;
}

bool KFbxRegistry::Connect(KFbxRegistryRoot root, const char* machine) {
  const bool userRoot = root == kKFbxClassesRoot || root == kKFbxCurrentUser;
  // The two per-user roots accept no machine name at all, not even this machine's; the others
  // accept null, an empty name or this machine's name.
  if (userRoot && machine) return Fail(kRegistryInvalidHandle);
  const KString thisMachine = ThisMachineName();
  if (machine && *machine && thisMachine != machine) return Fail(kRegistryInvalidHandle);
  const std::string rootName = KFbxRegistryRootName(root);
  if (rootName == "Unknown") return Fail(kRegistryInvalidHandle);
  std::string folder = userRoot ? UserStoreFolder() : std::string("/etc/kfbx-registry");
  if (folder.empty()) return Fail(kRegistryNotFound);
  // Allocated before the old handles are dropped, so a failure up to this point leaves the
  // previous root and key in use.
  KFbxRegistryKey* key = KFbxNew<KFbxRegistryKey>();
  if (!key) return Fail(kRegistryWriteFault);
  // Position of the slash before the store's own folder name, which equals the length of the path
  // above it: 4 for /etc/kfbx-registry.
  key->trusted = folder.rfind('/');
  key->folder = folder + "/" + rootName;
  key->writable = userRoot;
  // A key belongs to the root it was opened under, so it goes before the root is replaced.
  CloseKey();
  KFbxDelete(mRoot);
  mRoot = key;
  mMachineName = machine ? KString(machine) : thisMachine;
  mRootName = rootName.c_str();
  mLastError = 0;
  return true;
}

bool KFbxRegistry::CloseKey() {
  // Only the handle goes; the path, the counts and the last error keep their values until Reset or
  // a later call changes them.
  KFbxDelete(mKey);
  mKey = nullptr;
  return true;
}

bool KFbxRegistry::Close() {
  CloseKey();
  if (!mRoot) return true;
  Reset();
  return true;
}

bool KFbxRegistry::CreateKey(const char* path, const char* className, uint32_t, uint32_t access, void*,
                             uint32_t* disposition) {
  if (!path) return Fail(kRegistryInvalidParameter);
  // From here on the previous key is gone, so a call that fails later leaves no key open. A null
  // path, refused above, keeps it.
  CloseKey();
  if (!mRoot) return Fail(kRegistryInvalidHandle);
  std::vector<std::string> parts;
  if (!SplitKeyPath(path, parts)) return Fail(kRegistryBadPath);
  // Needed even when the key already exists, because this method may have to write; OpenKey can
  // open keys of a read-only root.
  if (!mRoot->writable) return Fail(kRegistryAccessDenied);
  bool created = false;
  // Makes sure of every parent before the key itself: A\B first looks for section A in .ini, then
  // for section B in A.ini. Levels already written stay when a later one fails.
  for (size_t level = 1; level <= parts.size(); ++level) {
    const std::string file = IniFileOf(mRoot->folder, parts, level);
    IniFile ini;
    uint32_t error = 0;
    if (!IniRead(file, ini, error)) return Fail(error);
    if (ini.Find(IniSectionOf(parts, level))) continue;
    ini.sections.push_back(IniSection{IniSectionOf(parts, level), {}});
    if (!IniWrite(file, ini, mRoot->trusted, error)) return Fail(error);
    // Only the last level counts for the disposition; new parents above an existing key do not
    // make it created.
    created = level == parts.size();
  }
  KFbxRegistryKey* key = KFbxNew<KFbxRegistryKey>();
  if (!key) return Fail(kRegistryWriteFault);
  key->folder = mRoot->folder;
  key->parts = parts;
  // One of the two write bits is enough.
  key->writable = (access & kRegistryWriteAccess) != 0;
  mKey = key;
  if (disposition) *disposition = created ? kKFbxKeyCreated : kKFbxKeyOpened;
  mClassName = className ? className : "";
  mKeyPath = path;
  mLastError = 0;
  return true;
}

bool KFbxRegistry::OpenKey(const char* path, uint32_t access) {
  if (!path) return Fail(kRegistryInvalidParameter);
  CloseKey();
  if (!mRoot) return Fail(kRegistryInvalidHandle);
  std::vector<std::string> parts;
  if (!SplitKeyPath(path, parts)) return Fail(kRegistryBadPath);
  if ((access & kRegistryWriteAccess) && !mRoot->writable) return Fail(kRegistryAccessDenied);
  // The root needs no section to be opened; WriteValue adds its section with the first value. For
  // other paths only the last level is looked up.
  if (!parts.empty()) {
    IniFile ini;
    uint32_t error = 0;
    if (!IniRead(IniFileOf(mRoot->folder, parts, parts.size()), ini, error)) return Fail(error);
    if (!ini.Find(IniSectionOf(parts, parts.size()))) return Fail(kRegistryNotFound);
  }
  KFbxRegistryKey* key = KFbxNew<KFbxRegistryKey>();
  if (!key) return Fail(kRegistryWriteFault);
  key->folder = mRoot->folder;
  key->parts = parts;
  key->writable = (access & kRegistryWriteAccess) != 0;
  // Must be set before QueryKeyInfo, which works on the current key.
  mKey = key;
  if (!QueryKeyInfo()) return false;
  mKeyPath = path;
  mLastError = 0;
  return true;
}

bool KFbxRegistry::QueryKeyInfo() {
  if (!mKey) return Fail(kRegistryInvalidHandle);
  uint32_t error = 0;
  IniFile own;
  if (!IniRead(IniFileOf(mKey->folder, mKey->parts, mKey->parts.size()), own, error)) return Fail(error);
  mSubKeys = mValues = mMaxSubKeyLength = mMaxValueNameLength = mMaxValueLength = 0;
  mMaxClassLength = mSecurityLength = 0;
  // This is the time of the whole file, so keys that share a file also share it; it is 0 when the
  // file is missing.
  mLastWriteTime = own.modified;
  if (const IniSection* section = own.Find(IniSectionOf(mKey->parts, mKey->parts.size()))) {
    mValues = uint32_t(section->values.size());
    for (const IniValue& value : section->values) {
      mMaxValueNameLength = std::max(mMaxValueNameLength, uint32_t(value.name.size()));
      mMaxValueLength = std::max(mMaxValueLength, uint32_t(value.bytes.size()));
    }
  }
  // Sub-keys: the sections of the file named after this key.
  std::vector<std::string> child = mKey->parts;
  // IniFileOf leaves out the last part, so any name serves here: for A\B the path A\B\x leads to
  // folder/A/B.ini, whose sections are the sub-keys of B.
  child.push_back("x");
  IniFile children;
  if (!IniRead(IniFileOf(mKey->folder, child, child.size()), children, error)) return Fail(error);
  for (const IniSection& section : children.sections) {
    // For the root this is the same file as its own, and the empty name is the root's section
    // rather than a sub-key.
    if (section.name.empty()) continue;
    ++mSubKeys;
    mMaxSubKeyLength = std::max(mMaxSubKeyLength, uint32_t(section.name.size()));
  }
  // The class name is not kept by the store: at most 2,047 characters.
  if (mClassName.GetLen() >= int(kRegistryBufferSize)) mClassName = mClassName.Left(int(kRegistryBufferSize) - 1);
  mLastError = 0;
  return true;
}

bool KFbxRegistry::QueryValue(const char* name, uint32_t* type, void* data, uint32_t* size) {
  if (!name) return Fail(kRegistryInvalidParameter);
  if (!mKey) return Fail(kRegistryInvalidHandle);
  IniFile ini;
  uint32_t error = 0;
  if (!IniRead(IniFileOf(mKey->folder, mKey->parts, mKey->parts.size()), ini, error)) return Fail(error);
  const IniSection* section = ini.Find(IniSectionOf(mKey->parts, mKey->parts.size()));
  if (!section) return Fail(kRegistryNotFound);
  for (const IniValue& value : section->values) {
    // Compared byte for byte, so upper and lower case differ.
    if (value.name != name) continue;
    if (type) *type = value.type;
    const uint32_t needed = uint32_t(value.bytes.size());
    // Without a data pointer the call only asks for type and size. A buffer that is too small gets
    // nothing copied, but size receives what is needed: "abc" takes 4 bytes, so a size of 3 fails
    // and comes back as 4.
    if (data) {
      if (!size || *size < needed) {
        if (size) *size = needed;
        return Fail(kRegistryMoreData);
      }
      std::memcpy(data, value.bytes.data(), needed);
    }
    if (size) *size = needed;
    mLastError = 0;
    return true;
  }
  return Fail(kRegistryNotFound);
}

bool KFbxRegistry::GetDword(const char* name, uint32_t& value) {
  uint32_t type = 0;
  // A value of more than 4 bytes is refused with kRegistryMoreData. The caller's variable is
  // written only on success.
  uint32_t size = 4;
  uint32_t number = 0;
  if (!QueryValue(name, &type, &number, &size)) return false;
  value = number;
  return true;
}

bool KFbxRegistry::GetString(const char* name, KString& text) {
  // Holds texts of up to 2,047 characters and their zero byte; longer ones fail and need the
  // overload with the caller's buffer.
  char buffer[kRegistryBufferSize];
  return GetString(name, text, buffer, sizeof buffer);
}

bool KFbxRegistry::GetString(const char* name, KString& text, char* buffer, uint32_t size) {
  if (!buffer || size == 0) {
    text.Clear();
    return Fail(kRegistryInvalidParameter);
  }
  // QueryValue copies raw bytes, which need not end in a zero; the cleared rest of the buffer then
  // ends the text.
  std::memset(buffer, 0, size);
  uint32_t type = 0;
  uint32_t length = size;
  if (!QueryValue(name, &type, buffer, &length)) {
    text.Clear();
    return false;
  }
  // Covers a value that fills the whole buffer without a zero byte; its last byte is given up.
  buffer[size - 1] = '\0';
  text = buffer;
  return true;
}

bool KFbxRegistry::WriteValue(KFbxRegistryKey* key, const char* name, uint32_t type, const void* data, uint32_t size) {
  if (!key) return Fail(kRegistryInvalidHandle);
  // A key opened for writing is not enough: the root must be connected and writable as well.
  if (!key->writable || !mRoot || !mRoot->writable) return Fail(kRegistryAccessDenied);
  const std::string file = IniFileOf(key->folder, key->parts, key->parts.size());
  IniFile ini;
  uint32_t error = 0;
  if (!IniRead(file, ini, error)) return Fail(error);
  const std::string sectionName = IniSectionOf(key->parts, key->parts.size());
  IniSection* section = ini.Find(sectionName);
  // Happens for the root before its first value, or when the section has gone from the file since
  // the key was opened.
  if (!section) {
    ini.sections.push_back(IniSection{sectionName, {}});
    section = &ini.sections.back();
  }
  // Built with an explicit size so that zero bytes inside the data are kept.
  IniValue value{name ? name : "", type, std::string(static_cast<const char*>(data), size)};
  bool replaced = false;
  // A value of the same name is replaced where it stands; a new one goes to the end, so
  // EnumValueNames lists values in the order they were first added.
  for (IniValue& existing : section->values)
    if (existing.name == value.name) {
      existing = value;
      replaced = true;
    }
  if (!replaced) section->values.push_back(value);
  if (!IniWrite(file, ini, mRoot->trusted, error)) return Fail(error);
  mLastError = 0;
  return true;
}

bool KFbxRegistry::SetDword(const char* name, uint32_t value) {
  return WriteValue(mKey, name, kKFbxRegistryDword, &value, 4);
}

bool KFbxRegistry::SetString(const char* name, const char* text) {
  if (!name || !text) return Fail(kRegistryInvalidParameter);
  // The zero byte is stored too; IniValueText uses the sz form only for a text that ends in one.
  return WriteValue(mKey, name, kKFbxRegistryText, text, uint32_t(std::strlen(text) + 1));
}

bool KFbxRegistry::SetValueOnRoot(const char* name, uint32_t type, const void* data, uint32_t size) {
  if (!name || !data) return Fail(kRegistryInvalidParameter);
  // The root record has no parts, so the value lands in the section with the empty name. No key
  // has to be open.
  return WriteValue(mRoot, name, type, data, size);
}

bool KFbxRegistry::EnumValueNames(KStringList& names) {
  if (!mKey) return Fail(kRegistryInvalidHandle);
  IniFile ini;
  uint32_t error = 0;
  if (!IniRead(IniFileOf(mKey->folder, mKey->parts, mKey->parts.size()), ini, error)) return Fail(error);
  if (const IniSection* section = ini.Find(IniSectionOf(mKey->parts, mKey->parts.size())))
    for (const IniValue& value : section->values)
      names.Add(value.name.substr(0, kRegistryMaxValueName).c_str());
  mLastError = 0;
  // When the list came in empty, false together with a last error of 0 means that the key has no
  // values.
  return names.GetCount() > 0;
}

// ---- KFbxRegistrySettings ---------------------------------------------------------

KFbxRegistrySettings::KFbxRegistrySettings() : mRegistry(KFbxNew<KFbxRegistry>()) {}

KFbxRegistrySettings::~KFbxRegistrySettings() { KFbxDelete(mRegistry); }

// Base path "A" and sub path "B" give A\B; an empty sub path adds no backslash, which SplitKeyPath
// would refuse.
KString KFbxRegistrySettings::SettingsKey() const {
  KString key = mBasePath;
  if (!mSubPath.IsEmpty()) {
    key += "\\";
    key += mSubPath;
  }
  return key;
}

// With settings A\B the section C becomes A\B\C, stored as section C of A/B.ini. A null or empty
// section leaves a trailing backslash, so opening it fails and readers answer their default.
KString KFbxRegistrySettings::SectionKey(const char* section) const {
  KString key = SettingsKey();
  key += "\\";
  key += section ? section : "";
  return key;
}

bool KFbxRegistrySettings::Open(const char* basePath, const char* subPath) {
  mBasePath = basePath ? basePath : "";
  mSubPath = subPath ? subPath : "";
  // Must succeed before the other methods are of use: without a connected root OpenKey fails,
  // readers answer their defaults and writers answer false.
  return mRegistry && mRegistry->Connect(kKFbxCurrentUser, nullptr) &&
         mRegistry->CreateKey(SettingsKey().Text(), nullptr, 0, kKFbxKeyAllAccess, nullptr);
}

bool KFbxRegistrySettings::Close() { return mRegistry && mRegistry->Close(); }

int KFbxRegistrySettings::GetInt(const char* section, const char* name, int defaultValue) {
  uint32_t value = 0;
  // Opening the section replaces the registry's current key. A missing section, a missing value
  // and a read error all lead to the default.
  if (!mRegistry || !mRegistry->OpenKey(SectionKey(section).Text(), kKFbxKeyAllAccess) ||
      !mRegistry->GetDword(name, value))
    return defaultValue;
  return int(value);
}

// The float travels as its bit pattern, the default included, so no numeric conversion takes
// place: 1.0f is stored as dword:3f800000 and read back exactly.
float KFbxRegistrySettings::GetInt(const char* section, const char* name, float defaultValue) {
  uint32_t bits = 0;
  std::memcpy(&bits, &defaultValue, 4);
  bits = uint32_t(GetInt(section, name, int(bits)));
  float value = 0.0f;
  std::memcpy(&value, &bits, 4);
  return value;
}

void KFbxRegistrySettings::GetString(const char* section, const char* name, const char* defaultText, KString& out) {
  if (!mRegistry || !mRegistry->OpenKey(SectionKey(section).Text(), kKFbxKeyAllAccess) ||
      !mRegistry->GetString(name, out))
    out = defaultText ? defaultText : "";
}

void KFbxRegistrySettings::GetString(const char* section, const char* name, const char* defaultText, KString& out,
                                     char* buffer, uint32_t size) {
  if (!mRegistry || !mRegistry->OpenKey(SectionKey(section).Text(), kKFbxKeyAllAccess) ||
      !mRegistry->GetString(name, out, buffer, size))
    out = defaultText ? defaultText : "";
}

bool KFbxRegistrySettings::EnumNames(KStringList& names) {
  // Lists the values directly under the settings key, not those of its sections.
  return mRegistry && mRegistry->OpenKey(SettingsKey().Text(), kKFbxKeyAllAccess) && mRegistry->EnumValueNames(names);
}

bool KFbxRegistrySettings::OpenSectionForWriting(const char* section) {
  const KString key = SectionKey(section);
  // CreateKey runs only when the key could not be opened, and then also makes missing parents.
  return mRegistry && (mRegistry->OpenKey(key.Text(), kKFbxKeyAllAccess) ||
                       mRegistry->CreateKey(key.Text(), nullptr, 0, kKFbxKeyAllAccess, nullptr));
}

bool KFbxRegistrySettings::SetInt(const char* section, const char* name, int value) {
  return OpenSectionForWriting(section) && mRegistry->SetDword(name, uint32_t(value));
}

bool KFbxRegistrySettings::SetInt(const char* section, const char* name, float value) {
  uint32_t bits = 0;
  // Copies the bits instead of converting, to match the float overload of GetInt.
  std::memcpy(&bits, &value, 4);
  return OpenSectionForWriting(section) && mRegistry->SetDword(name, bits);
}

bool KFbxRegistrySettings::SetString(const char* section, const char* name, const char* text) {
  return OpenSectionForWriting(section) && mRegistry->SetString(name, text);
}
