#include "interchange/base/plugins/KFbxPluginLibrary.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

void* KFbxLoadLibrary(const char* path) {
  if (!path || !*path) return nullptr;
  // A bare name would be searched in the loader's library path.
  std::string file = std::strchr(path, '/') ? std::string(path) : "./" + std::string(path);
  return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* KFbxFindLibrarySymbol(void* library, const char* name) {
  return library && name ? dlsym(library, name) : nullptr;
}

bool KFbxFreeLibrary(void* library) { return library && dlclose(library) == 0; }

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
    struct stat info {};
    std::string path = base + "/" + name;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) found.emplace_back(name);
  }
  closedir(directory);
  std::sort(found.begin(), found.end());
  for (const std::string& name : found)
    names.Add(name.c_str());
  return true;
}
