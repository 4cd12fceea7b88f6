#pragma once
// A temporary folder for file tests, removed (links as links) at the end.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class KitTempTree {
public:
  KitTempTree() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kfbxkitXXXXXX";
    if (mkdtemp(pattern.data())) root = pattern;
  }
  ~KitTempTree() {
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
  }
  KitTempTree(const KitTempTree&) = delete;
  KitTempTree& operator=(const KitTempTree&) = delete;

  // Writes the file (making its folders); answers its path.
  std::string Write(const std::string& relative, const std::string& content) const {
    const std::string path = root + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(root + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(root + "/" + relative); }
  std::string Path(const std::string& relative) const { return root + "/" + relative; }

  std::string root;
};

// Sets an environment variable for the scope, restoring it afterwards.
class KitScopedEnv {
public:
  KitScopedEnv(const char* name, const std::string& value) : mName(name) {
    if (const char* old = std::getenv(name)) {
      mHad = true;
      mOld = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~KitScopedEnv() {
    if (mHad)
      setenv(mName.c_str(), mOld.c_str(), 1);
    else
      unsetenv(mName.c_str());
  }

private:
  std::string mName;
  std::string mOld;
  bool mHad = false;
};
