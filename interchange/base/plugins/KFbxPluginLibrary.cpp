/*
 * Wraps the POSIX loader and directory calls for the plug-in holders: list candidate files, check
 * and load one, look up a symbol, free the handle. Failures come back as null or false, without an
 * error text.
 */
#include "interchange/base/plugins/KFbxPluginLibrary.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// lstat does not follow a link in the last component, so a linked file is not a regular one and is
// refused; stat does follow a linked folder. For "/a/b.so" the folder is "/a"; for "/b.so" the
// only slash is the first character and the folder is "/".
bool KFbxIsTrustedLibraryFile(const char* path) {
  // Absolute only: a relative name would depend on the working folder.
  if (!path || path[0] != '/') return false;
  struct stat file {};
  if (lstat(path, &file) != 0 || !S_ISREG(file.st_mode) || (file.st_mode & S_IWOTH)) return false;
  const char* slash = std::strrchr(path, '/');
  const std::string folder = slash == path ? std::string("/") : std::string(path, slash);
  struct stat parent {};
  return stat(folder.c_str(), &parent) == 0 && S_ISDIR(parent.st_mode) && !(parent.st_mode & S_IWOTH);
}

void* KFbxLoadLibrary(const char* path) {
  struct stat before {};
  if (!KFbxIsTrustedLibraryFile(path) || lstat(path, &before) != 0) return nullptr;
  // RTLD_NOW resolves undefined symbols here, so a missing function fails the load instead of a
  // later call.
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  // The file loaded must be the one checked: refuse it when the path was
  // swapped meanwhile.
  struct stat after {};
  if (library && (!KFbxIsTrustedLibraryFile(path) || lstat(path, &after) != 0 || after.st_dev != before.st_dev ||
                  after.st_ino != before.st_ino)) {
    dlclose(library);
    library = nullptr;
  }
  return library;
}

void* KFbxFindLibrarySymbol(void* library, const char* name) {
  return library && name ? dlsym(library, name) : nullptr;
}

bool KFbxFreeLibrary(void* library) { return library && dlclose(library) == 0; }

void KFbxDebugTrace(const char* format, ...) {
  if (!format) return;
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
}

// The text after the last dot must match: "a.so" gives "so", "a.so.1" gives "1", and a name
// without a dot matches an empty extension. Names are appended to the list, and a folder that
// cannot be opened leaves it unchanged.
bool KFbxListLibraryFiles(const char* folder, const char* extension, KStringList& names) {
  const std::string base = folder && *folder ? folder : ".";
  DIR* directory = folder ? opendir(base.c_str()) : nullptr;
  if (!directory) return false;
  const std::string wanted = extension ? extension : "";
  std::vector<std::string> found;
  while (dirent* entry = readdir(directory)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    const char* dot = std::strrchr(name, '.');
    if ((dot ? std::string(dot + 1) : std::string()) != wanted) continue;
    // Links are listed too, so that the loader refuses them by name.
    struct stat info {};
    std::string path = base + "/" + name;
    if (lstat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) found.emplace_back(name);
  }
  closedir(directory);
  // readdir promises no order; sorting makes the load order repeatable.
  std::sort(found.begin(), found.end());
  for (const std::string& name : found)
    names.Add(name.c_str());
  return true;
}
