/*
 * Loads whole files, creates uniquely named ones and picks the error that stops a write early;
 * only the name counter lasts between calls.
 */
#include "interchange/formats/obj/KFbxTextFiles.h"

#include "interchange/base/objects/KFbxIO.h"
#include "interchange/scene/document/KFbxScene.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <fstream>
#include <sstream>

bool KFbxReadRegularFile(const std::string& path, std::string& text) {
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  // An empty file sets a fail flag on content, not on in, so it still succeeds, with empty text.
  if (in.bad()) return false;
  text = content.str();
  return true;
}

int KFbxCreateExclusiveFile(const std::string& prefix, std::string& path) {
  static std::atomic<uint64_t> counter{0};
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The atomic counter gives each attempt in the process its own value, across threads too.
    uint64_t bits = (uint64_t(device()) << 32) ^ device() ^ (++counter * 0x9E3779B97F4A7C15ull) ^ uint64_t(::getpid());
    path = prefix;
    for (int k = 0; k < 6; ++k, bits /= 62)
      path += kLetters[bits % 62];
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    // Only a taken name is worth another try; other errors, such as a missing folder, return -1 at
    // once.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

KFbxScene* KFbxSceneToWrite(KFbxWriter& writer, KFbxDocument* document, bool outputOpen) {
  int error = -1;
  if (!document)
    error = KFbxWriter::eInvalidDocumentHandle;
  else if (!document->Is(KFbxScene::ClassId()))
    error = KFbxWriter::eDocumentNotSupported;
  else if (!outputOpen)
    error = KFbxWriter::eFileNotOpened;
  // Still -1 when no check failed; the class test above makes the cast valid.
  if (error < 0) return static_cast<KFbxScene*>(document);
  writer.GetError().SetLastError(error);
  return nullptr;
}
