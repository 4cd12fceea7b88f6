/*
 * Collects formatted text in memory and passes it to the replaced file in large blocks. Numbers go
 * through Text like any string, so its one state check covers all output, and failures are held by
 * mFile instead of being returned by each call. Open starts an output, Finish ends the writing,
 * and Commit, which runs Finish itself, puts the file in place.
 */
#include "interchange/formats/obj/KFbxTextOutput.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstdlib>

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
  // The longest finite value takes 317 characters: a sign, 309 digits, the point and six decimals.
  char text[400];
  return std::string(text, size_t(TextOutputFixed(value, text, sizeof(text))));
}

bool KFbxTextOutput::Open(const std::string& path) {
  Abandon();
  mBuffer.clear();
  mFinished = false;
  mPath = path;
  mOpen = mFile.CreateAtPath(path);
  return mOpen;
}

KFbxTextOutput& KFbxTextOutput::Text(std::string_view text) {
  if (!mOpen || mFinished) {
    // Text after Finish is recorded as a failure, which makes Commit refuse; an earlier reason is
    // kept.
    if (GetFailure().empty()) mFile.Fail(EBADF);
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
  if (mOpen && !mFinished && !mBuffer.empty()) mFile.Write(mBuffer.data(), mBuffer.size());
  mBuffer.clear();
}

bool KFbxTextOutput::Finish() {
  if (!mOpen) return false;
  // Commit after an explicit Finish skips this block and only reads the recorded result.
  if (!mFinished) {
    Flush();
    // Closing writes what the stream holds: a full disk shows here.
    if (mFile.Get() && (std::fflush(mFile.Get()) != 0 || std::ferror(mFile.Get()))) mFile.Fail(errno ? errno : EIO);
    mFile.ReleaseStream();
    mFinished = true;
  }
  return !Failed();
}

bool KFbxTextOutput::Commit() {
  if (!mOpen) return false;
  // Cleared so that Finish cannot report a code left from before this call.
  errno = 0;
  const bool ok = Finish() && mFile.Commit();
  if (!ok) mFile.Abandon();
  mOpen = false;
  return ok;
}

void KFbxTextOutput::Abandon() {
  mFile.Abandon();
  mOpen = false;
  mFinished = false;
  mBuffer.clear();
}
