#pragma once
// Helpers of the chunk-engine tests: a scratch folder, whole-file reads and
// writes, and handles on both ends of a pipe.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "interchange/components/iff/IffEngine.h"

using IffBytes = std::vector<uint8_t>;

inline IffBytes iffTestBytes(std::initializer_list<const char*> words) {
  // Each word: 4 ASCII letters, or "#xxxxxxxx" for a big-endian hex number,
  // "'text" for the literal text, or "~n" for n zero bytes.
  IffBytes out;
  for (const char* w : words) {
    std::string s(w);
    if (s[0] == '#') {
      const uint32_t v = static_cast<uint32_t>(std::stoul(s.substr(1), nullptr, 16));
      for (int k = 3; k >= 0; --k)
        out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    } else if (s[0] == '~') {
      out.insert(out.end(), std::stoul(s.substr(1)), 0);
    } else if (s[0] == '\'') {
      out.insert(out.end(), s.begin() + 1, s.end());
    } else {
      out.insert(out.end(), s.begin(), s.end());
    }
  }
  return out;
}

inline IffBytes iffTestSlurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return IffBytes(std::istreambuf_iterator<char>(in), {});
}

inline void iffTestSpit(const std::string& path, const IffBytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline IffBytes iffTestDrain(int fd) {
  IffBytes out;
  uint8_t buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0)
    out.insert(out.end(), buf, buf + n);
  ::close(fd);
  return out;
}

// A read handle on a pipe already holding `bytes` (small enough for the pipe).
inline KessinFile* iffTestPipeReader(const IffBytes& bytes) {
  int fds[2];
  if (::pipe(fds) != 0) return nullptr;
  if (!bytes.empty() && ::write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    return nullptr;
  ::close(fds[1]);
  return kessinOpenDescriptor(fds[0], "r", true, "pipe");
}

class IffScratch {
public:
  IffScratch() {
    char tmpl[] = "/tmp/iff-test-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  ~IffScratch() { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& dir() const { return dir_; }

private:
  std::string dir_;
};
