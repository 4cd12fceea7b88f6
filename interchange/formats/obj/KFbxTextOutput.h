#pragma once
// KFbxTextOutput: the text file of a writer. Lines of any length are
// formatted into a buffer in the C number format ("%lf": fixed, six
// decimals; "%d"), whatever the locale. The file is written under a
// temporary name beside the target and renamed over it by Commit, so a write
// that fails leaves no partial file; Abandon (and the destructor without a
// Commit) removes the temporary file. Every failed write, flush or close is
// remembered: Failed() is then true and Commit refuses.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class KFbxTextOutput {
public:
  KFbxTextOutput() = default;
  KFbxTextOutput(const KFbxTextOutput&) = delete;
  KFbxTextOutput& operator=(const KFbxTextOutput&) = delete;
  ~KFbxTextOutput() { Abandon(); }

  // Creates the temporary file beside path (its folder must exist); false
  // when it cannot be made. An open output is abandoned first.
  bool Open(const std::string& path);
  bool IsOpen() const { return mFile != nullptr; }
  const std::string& GetPath() const { return mPath; }

  KFbxTextOutput& Text(std::string_view text);
  // "%d".
  KFbxTextOutput& Int(int64_t value);
  // "%lf".
  KFbxTextOutput& Fixed(double value);
  KFbxTextOutput& Line(std::string_view text) { return Text(text).Text("\n"); }

  bool Failed() const { return mFailed; }
  // Flushes, closes and renames the file over the target; false (and the
  // temporary file removed) when anything failed.
  bool Commit();
  // Closes and removes the temporary file.
  void Abandon();

private:
  void Flush();

  std::FILE* mFile = nullptr;
  std::string mPath, mTemporary, mBuffer;
  bool mFailed = false;
};

// "%lf" of value: fixed notation, six decimals, C locale.
std::string KFbxFormatFixed(double value);
