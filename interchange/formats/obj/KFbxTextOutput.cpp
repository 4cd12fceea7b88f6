#include "interchange/formats/obj/KFbxTextOutput.h"

#include "interchange/formats/obj/KFbxTextFiles.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kTextOutputFlushSize = 1 << 20;

// "%lf" for one value into out (C locale); answers the length.
int TextOutputFixed(double value, char* out, size_t capacity) {
  if (std::isnan(value)) return std::snprintf(out, capacity, "%s", std::signbit(value) ? "-nan" : "nan");
  if (std::isinf(value)) return std::snprintf(out, capacity, "%s", value < 0 ? "-inf" : "inf");
  const auto [end, error] = std::to_chars(out, out + capacity, value, std::chars_format::fixed, 6);
  return error == std::errc() ? int(end - out) : 0;
}

}  // namespace

std::string KFbxFormatFixed(double value) {
  char text[400];
  return std::string(text, size_t(TextOutputFixed(value, text, sizeof(text))));
}

bool KFbxTextOutput::Open(const std::string& path) {
  Abandon();
  mFailed = false;
  mBuffer.clear();
  std::string pattern;
  const int fd = KFbxCreateExclusiveFile(path + ".part", pattern);
  if (fd < 0) return false;
  mFile = ::fdopen(fd, "wb");
  if (!mFile) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return false;
  }
  mPath = path;
  mTemporary = pattern;
  return true;
}

KFbxTextOutput& KFbxTextOutput::Text(std::string_view text) {
  if (!mFile) {
    mFailed = true;
    return *this;
  }
  mBuffer.append(text);
  if (mBuffer.size() >= kTextOutputFlushSize) Flush();
  return *this;
}

KFbxTextOutput& KFbxTextOutput::Int(int64_t value) {
  char text[24];
  const auto [end, error] = std::to_chars(text, text + sizeof(text), value);
  return Text(std::string_view(text, size_t(end - text)));
}

KFbxTextOutput& KFbxTextOutput::Fixed(double value) {
  char text[400];
  return Text(std::string_view(text, size_t(TextOutputFixed(value, text, sizeof(text)))));
}

void KFbxTextOutput::Flush() {
  if (!mFile || mBuffer.empty()) return;
  if (std::fwrite(mBuffer.data(), 1, mBuffer.size(), mFile) != mBuffer.size()) mFailed = true;
  mBuffer.clear();
}

bool KFbxTextOutput::Commit() {
  if (!mFile) return false;
  Flush();
  if (std::fflush(mFile) != 0 || std::ferror(mFile)) mFailed = true;
  if (std::fclose(mFile) != 0) mFailed = true;
  mFile = nullptr;
  if (!mFailed && std::rename(mTemporary.c_str(), mPath.c_str()) != 0) mFailed = true;
  if (mFailed) ::unlink(mTemporary.c_str());
  mTemporary.clear();
  return !mFailed;
}

void KFbxTextOutput::Abandon() {
  if (!mFile) return;
  std::fclose(mFile);
  mFile = nullptr;
  ::unlink(mTemporary.c_str());
  mTemporary.clear();
  mBuffer.clear();
}
