/*
 * Resolves names to folders by trying a process-wide current list in order, and holds the helpers
 * for temporary files, raw writes and name parsing. kessinFindFile does the lookup; the command
 * and driver searches build their own list, make it current, call kessinFindFile and put the
 * previous list back. Results are the folder alone, so a caller joins it with the name itself.
 * Failed lookups leave their reason in errno, from which kessinSystemError sets the library's
 * codes.
 */
#include "interchange/components/iff/Kessin/KessinSearch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "interchange/components/iff/IffEngine.h"

namespace {

// Null means no search at all: names are then tried as given. A list without folders is different,
// as every relative name fails against it.
std::shared_ptr<KessinFolderList> gKessinCurrent;
bool gKessinPromotion = false;
std::string gKessinGraph, gKessinProject;
// Tell a value already taken from the environment or a setter from one still to be read, since an
// empty string is a valid value.
bool gKessinGraphRead = false, gKessinProjectRead = false;

// Restores errno along with the library codes, so a caller can read either; a zero err clears the
// error code instead of setting 40.
void kessinSystemError(int err) {
  errno = err;
  iffSetSystemError(err);
  iffSetError(err == 0 ? 0 : 40);
}

bool kessinRelative(const char* name) {
  return name[0] != '0' && !(name[0] && name[1] == ':') && name[0] != '/' && name[0] != '\\';
}

// Accessible with the access asked, status readable and not a folder.
bool kessinAccept(const char* path, int access) {
  if (::access(path, access) != 0) return false;
  struct stat st {};
  if (kessinStatPath(path, &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    // stat succeeded here, so errno must be set by hand: kessinFindFile reads it to choose the
    // error it reports.
    errno = EISDIR;
    return false;
  }
  return true;
}

const char* kessinEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::shared_ptr<KessinFolderList> kessinFolderList(const char* text) {
  auto list = std::allocate_shared<KessinFolderList>(rmHookAllocator<KessinFolderList>());
  list->keep = true;
  // Text past the first 4095 characters is ignored.
  const std::string all = std::string(text ? text : "").substr(0, 4095);
  size_t start = 0;
  // A start equal to the size is valid after a trailing separator; it gives one empty folder,
  // which is dropped, and the loop ends.
  while (start <= all.size()) {
    const size_t stop = all.find_first_of("\t;", start);
    std::string folder = all.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    // The length is tested before trailing slashes are removed. A folder that is too long sets the
    // error, yet the ones after it are still taken.
    if (folder.size() > 260) {
      kessinSystemError(38);
    } else if (!folder.empty()) {
      // "a;;b//" gives "a/" and "b/", and a lone "/" is emptied here and becomes "/" again below.
      while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
      list->folders.emplace_back(folder + "/");
    }
    if (stop == std::string::npos) break;
    start = stop + 1;
  }
  return list;
}

// Extends the current list in place, so anyone holding it from kessinCurrentFolders sees the new
// folders; kessinSetFolders installs a new list and leaves such holders with the old one.
// Duplicates are kept.
void kessinAddFolders(const char* text) {
  auto more = kessinFolderList(text);
  if (!gKessinCurrent) {
    more->keep = false;
    gKessinCurrent = more;
    return;
  }
  gKessinCurrent->folders.insert(gKessinCurrent->folders.end(), more->folders.begin(), more->folders.end());
}

void kessinSetFolders(const char* text) {
  auto list = kessinFolderList(text);
  list->keep = false;
  gKessinCurrent = list;
}

// Callers that switch lists for a single search must pass the returned pointer back afterwards,
// even when it is null.
std::shared_ptr<KessinFolderList> kessinUseFolderList(std::shared_ptr<KessinFolderList> list) {
  auto previous = gKessinCurrent;
  gKessinCurrent = std::move(list);
  return previous;
}

std::shared_ptr<KessinFolderList> kessinCurrentFolders() { return gKessinCurrent; }
void kessinSetPromotion(bool on) { gKessinPromotion = on; }

std::optional<std::string> kessinFindFile(const char* name, const char* mode) {
  if (!name || !*name) {
    iffSetError(21);
    return std::nullopt;
  }
  if (!mode || mode[0] != 'r') {
    iffSetError(24);
    return std::nullopt;
  }
  // Only the exact mode "r+" asks for write access; other modes starting with "r" ask for reading.
  const int access = std::strcmp(mode, "r+") == 0 ? (R_OK | W_OK) : R_OK;
  if (gKessinCurrent && kessinRelative(name)) {
    auto& folders = gKessinCurrent->folders;
    if (folders.empty()) {
      kessinSystemError(errno);
      return std::nullopt;
    }
    // Remembers a permission refusal, so that a later folder where the name is merely absent does
    // not hide it: EACCES followed by ENOENT is reported as EPERM.
    bool denied = false;
    for (size_t k = 0; k < folders.size(); ++k) {
      if (kessinAccept((folders[k] + name).c_str(), access)) {
        errno = 0;
        // Copied before the rotation, which changes what index k refers to. With promotion on, a
        // hit at k = 2 turns a, b, c into c, a, b, so the next search starts there.
        const std::string found(folders[k]);
        if (gKessinPromotion && k > 0)
          std::rotate(folders.begin(), folders.begin() + static_cast<long>(k),
                      folders.begin() + static_cast<long>(k) + 1);
        return found;
      }
      if (errno == EPERM || errno == EACCES) denied = true;
    }
    kessinSystemError(denied ? EPERM : (errno ? errno : ENOENT));
    return std::nullopt;
  }
  if (kessinAccept(name, access)) return std::string();
  kessinSystemError(errno ? errno : ENOENT);
  return std::nullopt;
}

// The order is the precedence, because kessinFindFile stops at the first folder that has the name.
// Unset variables count as empty, so without HOME an entry begins with "/.kessin/".
std::string kessinLibraryPath(const char* s) {
  const std::string home = kessinEnv("HOME"), graph = kessinGraphFolder();
  const std::string sub = s ? s : "";
  const std::vector<std::string> entries = {".",
                                            home + "/.kessin/" + sub,
                                            home + "/.mardle/" + sub,
                                            graph + "/kessin/" + sub,
                                            graph + "/mardle/" + sub,
                                            std::string(kessinEnv("KESSIN")) + "/" + sub,
                                            std::string(kessinEnv("MARDLE")) + "/" + sub,
                                            "/usr/lib/kessin/" + sub,
                                            "/usr/lib/mardle/" + sub,
                                            "/usr/local/mardle/lib/" + sub,
                                            "/usr/local/orvil/lib/" + sub};
  std::string text;
  for (const std::string& e : entries)
    text += (text.empty() ? "" : ";") + e;
  return text;
}

std::optional<std::string> kessinFindCommand(const char* commandLine) {
  // Built on the first call and kept, so later changes to PATH are not seen. Colons become
  // semicolons because kessinFolderList splits only at tabs and semicolons.
  static const std::shared_ptr<KessinFolderList> path = [] {
    std::string text = kessinEnv("PATH");
    std::replace(text.begin(), text.end(), ':', ';');
    return kessinFolderList(text.c_str());
  }();
  std::string line = commandLine ? commandLine : "";
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) {
    iffSetError(21);
    return std::nullopt;
  }
  // For "  ls -l" start is 2 and the next blank is at 4, giving "ls". Without a later blank the
  // count is huge and substr stops at the end.
  const std::string program = line.substr(start, line.find_first_of(" \t", start) - start);
  auto previous = kessinUseFolderList(path);
  auto found = kessinFindFile(program.c_str(), "r");
  kessinUseFolderList(previous);
  return found;
}

// Drivers are searched only in the library folders, never in "." or the home folder.
std::optional<std::string> kessinFindDriver(const char* name) {
  if (!name || !*name || std::strchr(name, '/')) {
    iffSetError(21);
    return std::nullopt;
  }
  // A new list on each call, so the removals below touch no list that others hold.
  auto list = kessinFolderList(kessinLibraryPath("drivers").c_str());
  const std::string home = kessinEnv("HOME");
  // The "/." test catches the home entries when HOME is unset. The slash added to home keeps
  // "/home/ann" from matching "/home/anna/".
  std::erase_if(list->folders, [&](const rmHookString& f) {
    return f == "./" || (!home.empty() && f.rfind(home + "/", 0) == 0) || f.rfind("/.", 0) == 0;
  });
  auto previous = kessinUseFolderList(list);
  const std::optional<std::string> found = kessinFindFile(name, "r");
  kessinUseFolderList(previous);
  // An empty folder means the name was accepted as given, outside the list, as can happen for one
  // starting with a backslash; that does not count as a driver.
  if (!found.has_value() || found.value().empty()) return std::nullopt;
  return found;
}

std::string kessinTempName(const char* prefix) {
  const char* d = std::getenv("KESSINTMPDIR");
  if (!d || !*d) d = std::getenv("TMPDIR");
  const std::string folder = d && *d ? d : "/tmp";
  std::string tmpl = folder + "/" + (prefix ? prefix : "") + "XXXXXX";
  // mkstemp replaces the six X characters in place and creates the file. Only the descriptor is
  // closed, so the file stays and the caller has to remove it.
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return std::string();
  ::close(fd);
  return tmpl;
}

int kessinCreateTemp() {
  const std::string name = kessinTempName("floc");
  if (name.empty()) return -1;
  // The name is unlinked right after opening, so the file lives only as long as its descriptor;
  // O_CLOEXEC closes it in programs started by exec.
  const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
  ::unlink(name.c_str());
  return fd;
}

int kessinStatPath(const char* name, struct stat* status) {
  std::string n = name ? name : "";
  // Drops one trailing separator, so "dir/" is looked up as "dir", but keeps "/" and "C:/", where
  // it is part of the root.
  if (n.size() > 1 && (n.back() == '/' || n.back() == '\\') && n[n.size() - 2] != ':') n.pop_back();
  return ::stat(n.c_str(), status);
}

// Continues after partial writes: if 4096 of 10000 bytes were taken, the next call offers the
// remaining 5904. A result below count means failure, with the system error set.
long kessinWriteAll(int fd, const void* data, long count) {
  const auto* p = static_cast<const char*>(data);
  long done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      kessinSystemError(errno);
      break;
    }
    done += n;
  }
  return done;
}

// Also stores the values in the environment, where programs started later inherit them. A null
// argument leaves that value as it was.
void kessinSetGraphProject(const char* graph, const char* project) {
  if (graph) {
    gKessinGraph = graph;
    gKessinGraphRead = true;
    ::setenv("GRAPH", graph, 1);
  }
  if (project) {
    gKessinProject = project;
    gKessinProjectRead = true;
    ::setenv("PROJ", project, 1);
  }
}

// Each variable is read once, on first need, with "." when unset; afterwards only
// kessinSetGraphProject changes the result.
std::string kessinGraphFolder(std::string* project) {
  if (!gKessinGraphRead) {
    const char* g = std::getenv("GRAPH");
    gKessinGraph = g ? g : ".";
    gKessinGraphRead = true;
  }
  if (project) {
    if (!gKessinProjectRead) {
      const char* p = std::getenv("PROJ");
      gKessinProject = p ? p : ".";
      gKessinProjectRead = true;
    }
    *project = gKessinProject;
  }
  return gKessinGraph;
}

bool kessinHasExtension(const char* name, const char* extension) {
  if (!name || !extension || name[0] == '|' || std::strncmp(name, "pipe:", 5) == 0) return false;
  const size_t n = std::strlen(extension);
  // Every dot is tried, so "a.Z.3" has extension "Z" while "a.Zip" does not. Case matters.
  for (const char* p = std::strchr(name, '.'); p; p = std::strchr(p + 1, '.')) {
    if (std::strncmp(p + 1, extension, n) == 0) {
      const char after = p[1 + n];
      if (after == 0 || after == ',' || after == '.') return true;
    }
  }
  return false;
}

// "dir/shot.tif.12" gives base "shot", extension "tif" and frame "12". Null outputs are skipped.
void kessinSplitName(const char* name, std::string* base, std::string* extension, std::string* frame) {
  std::string s = name ? name : "";
  size_t slash = s.rfind('/');
  // A backslash separates folders only when the name has no "/".
  if (slash == std::string::npos) slash = s.rfind('\\');
  if (slash != std::string::npos) s = s.substr(slash + 1);
  auto startsFrame = [&](size_t dot) {
    const char a = dot + 1 < s.size() ? s[dot + 1] : 0;
    const char b = dot + 2 < s.size() ? s[dot + 2] : 0;
    return std::isdigit(static_cast<unsigned char>(a)) || a == ',' ||
           (a == '-' && std::isdigit(static_cast<unsigned char>(b)));
  };
  std::string frameText;
  // The first dot followed by a digit, a comma or a minus and digit starts the frame, which runs
  // to the end: "shot.12.tif" gives frame "12.tif" and no extension.
  for (size_t dot = s.find('.'); dot != std::string::npos; dot = s.find('.', dot + 1))
    if (startsFrame(dot)) {
      frameText = s.substr(dot + 1);
      s = s.substr(0, dot);
      break;
    }
  std::string ext;
  // With the frame gone, the last dot decides: "a.b.c" gives base "a.b" and extension "c".
  const size_t last = s.rfind('.');
  if (last != std::string::npos) {
    ext = s.substr(last + 1);
    s = s.substr(0, last);
  }
  if (base) *base = s;
  if (extension) *extension = ext;
  if (frame) *frame = frameText;
}
