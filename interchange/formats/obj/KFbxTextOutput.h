#pragma once
// KFbxTextOutput: the text file of a writer. Lines of any length are
// formatted into a buffer in the C number format ("%lf": fixed, six
// decimals; "%d"), whatever the locale. The file is a replaced file
// (framework/CdnReplacedFile.h): written under a temporary name beside the
// target and renamed over it by Commit, so a write that fails leaves the
// target as it was and no temporary file; Abandon (and the destructor
// without a Commit) removes the temporary file. The first failed write,
// flush or close is remembered: Failed() is then true, GetFailure() names
// the target and the system's reason, and Commit refuses.

#include "framework/CdnReplacedFile.h"

#include <cstdint>
#include <string>
#include <string_view>

class KFbxTextOutput {
public:
  KFbxTextOutput() = default;
  KFbxTextOutput(const KFbxTextOutput&) = delete;
  KFbxTextOutput& operator=(const KFbxTextOutput&) = delete;
  ~KFbxTextOutput() { Abandon(); }

  // Creates the temporary file beside path (its folder must exist); false
  // (with the reason in GetFailure) when it cannot be made. An open output
  // is abandoned first.
  bool Open(const std::string& path);
  bool IsOpen() const { return mOpen; }
  const std::string& GetPath() const { return mPath; }

  KFbxTextOutput& Text(std::string_view text);
  // "%d".
  KFbxTextOutput& Int(int64_t value);
  // "%lf".
  KFbxTextOutput& Fixed(double value);
  KFbxTextOutput& Line(std::string_view text) { return Text(text).Text("\n"); }

  bool Failed() const { return !mFile.GetFailure().empty(); }
  // "<target>: <reason>" of the first failure; empty while none.
  const std::string& GetFailure() const { return mFile.GetFailure(); }
  // Writes what is buffered and closes the temporary file without placing
  // it (a full disk shows here at the latest); false when anything failed.
  bool Finish();
  // Finishes, then renames the file over the target; false (and the
  // temporary file removed) when anything failed.
  bool Commit();
  // Closes and removes the temporary file.
  void Abandon();

private:
  void Flush();

  CdnReplacedFile mFile;
  std::string mPath, mBuffer;
  bool mOpen = false;
  bool mFinished = false;
};

// "%lf" of value: fixed notation, six decimals, C locale.
std::string KFbxFormatFixed(double value);
