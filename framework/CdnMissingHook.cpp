/*
 * Counts the uses of hooks that are not installed in one map under one mutex, and reports a hook
 * at its first use. The start-up checks keep no state: they gather texts in the caller's list and
 * report them together.
 */
#include "framework/CdnMissingHook.h"

#include "framework/CdnReport.h"

#include <map>
#include <mutex>

namespace {

std::mutex& ReportLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, int>& Reports() {
  static std::map<std::string, int> reports;
  return reports;
}

}  // namespace

std::string CdnMissingHookText(const char* hook, const char* installer) {
  std::string text = hook ? hook : "hook";
  text += " is not installed";
  if (installer && *installer) {
    text += " (";
    text += installer;
    text += ")";
  }
  return text;
}

bool CdnReportMissingHook(const char* hook, const char* installer) {
  const std::string key = hook ? hook : "";
  {
    // The block ends before CdnReport, so the sink runs without the lock held. The count before
    // the increment decides: 0 at the first call goes on to report, 1 at the second returns false.
    std::lock_guard<std::mutex> guard(ReportLock());
    if (Reports()[key]++ != 0) return false;
  }
  const std::string line = "missing hook: " + CdnMissingHookText(hook, installer) + "\n";
  CdnReport("%s", line.c_str());
  return true;
}

int CdnMissingHookReports(const char* hook) {
  std::lock_guard<std::mutex> guard(ReportLock());
  const auto it = Reports().find(hook ? hook : "");
  return it == Reports().end() ? 0 : it->second;
}

bool CdnCheckSeams(std::initializer_list<const CdnSeam*> seams, CdnMissingHooks& missing) {
  // Texts left in the list by earlier checks do not count: with two before and two after, the
  // answer is true.
  const std::size_t before = missing.size();
  for (const CdnSeam* seam : seams)
    if (!seam->isInstalled()) missing.push_back(CdnMissingHookText(seam->hook, seam->installer));
  return missing.size() == before;
}

bool CdnCheckProgramSeams(const char* program, const CdnMissingHooks& missing) {
  if (missing.empty()) return true;
  std::string text = program ? program : "the program";
  text += ": cannot start without these hooks:\n";
  for (const std::string& hook : missing)
    text += "  " + hook + "\n";
  CdnReport("%s", text.c_str());
  return false;
}
