#pragma once
// The input of a reader's fuzz target as a file: a memory file reached by a
// path (the kit's readers open files by name), refilled for every input.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

class KitFuzzInputFile {
public:
  explicit KitFuzzInputFile(const char* name) : mFd(memfd_create(name, 0)) {
    if (mFd < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    mPath = "/proc/self/fd/" + std::to_string(mFd);
  }
  // The file holds exactly the bytes given; its path.
  const char* Fill(const uint8_t* data, size_t size) {
    if (ftruncate(mFd, 0) != 0 || pwrite(mFd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    return mPath.c_str();
  }

private:
  int mFd;
  std::string mPath;
};
