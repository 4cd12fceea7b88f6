/*
 * Names the hooks of the base library, counts the reports of missing ones and checks which are
 * installed. KFbxReportMissingHook counts in a process-wide map under a lock and prints only for
 * the first report of a text. KFbxCheckBaseHooks asks each seam directly whether it is filled and
 * neither reads nor changes those counts.
 */
#include "interchange/base/system/KFbxMissingHooks.h"

#include "interchange/base/files/KFbxStdioFile.h"
#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxProperty.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

// The header's extern declarations give these pointers external linkage; a const pointer at
// namespace scope would otherwise be local to this file.
const char* const kKFbxFileFactoriesHook = "the buffered and memory file factories (KFbxSetFileFactories)";
const char* const kKFbxFileFactoriesInstaller = "the geometry library installs them";
const char* const kKFbxIORegistryHook = "the reader and writer registry (KFbxSetIOFormatRegistryHooks)";
const char* const kKFbxIORegistryInstaller = "the IO library installs it";
const char* const kKFbxCurveFilterHook = "the curve filters (KFbxSetCurveFilterRegistration)";
const char* const kKFbxCurveFilterInstaller = "the curve filter library installs them";
const char* const kKFbxAnimationHook = "the property animation hooks (KFbxSetPropertyAnimationHooks)";
const char* const kKFbxAnimationInstaller = "the animation library installs them";
const char* const kKFbxSceneRootHook = "the scene root node function (KFbxSetSceneRootNodeFunction)";
const char* const kKFbxSceneRootInstaller = "the scene library installs it";
const char* const kKFbxXRefHook = "the external-reference table (KFbxSetXRefHooks)";
const char* const kKFbxXRefInstaller = "the IO library installs it";
const char* const kKFbxBindPoseHook = "the bind pose maker (KFbxSetMissingBindPosesHook)";
const char* const kKFbxBindPoseInstaller = "the geometry library installs it";

namespace {

// Created on first use, so a report made while another static object is being constructed finds
// the lock ready.
std::mutex& ReportLock() {
  static std::mutex lock;
  return lock;
}

// Keyed by the text, not its address, so equal texts share one count. The caller must hold
// ReportLock.
std::map<std::string, int>& Reports() {
  static std::map<std::string, int> reports;
  return reports;
}

}  // namespace

KString KFbxMissingHookText(const char* hook, const char* installer) {
  KString text(hook ? hook : "hook");
  text += " is not installed";
  if (installer && *installer) {
    text += " (";
    text += installer;
    text += ")";
  }
  return text;
}

bool KFbxReportMissingHook(const char* hook, const char* installer) {
  {
    std::lock_guard<std::mutex> guard(ReportLock());
    // A new entry starts at 0 and the old number is tested: the first report sees 0 and goes on to
    // print, the second sees 1 and answers false. A null hook is counted under the empty text.
    if (Reports()[hook ? hook : ""]++ != 0) return false;
  }
  std::fprintf(stderr, "missing hook: %s\n", KFbxMissingHookText(hook, installer).Text());
  return true;
}

int KFbxMissingHookReports(const char* hook) {
  std::lock_guard<std::mutex> guard(ReportLock());
  const auto it = Reports().find(hook ? hook : "");
  return it == Reports().end() ? 0 : it->second;
}

bool KFbxCheckBaseHooks(KStringList& missing, int which) {
  // The list may arrive with entries from other checks; only growth from here on makes the answer
  // false.
  const int before = missing.GetCount();
  // The set is tested bit by bit: 5 checks the file factories (1) and the curve filters (4) and
  // skips the rest.
  if ((which & eKFbxHookFileFactories) && !KFbxHasFileFactories())
    missing.Add(KFbxMissingHookText(kKFbxFileFactoriesHook, kKFbxFileFactoriesInstaller).Text());
  if ((which & eKFbxHookIORegistry) && !KFbxHasIOFormatRegistryHooks())
    missing.Add(KFbxMissingHookText(kKFbxIORegistryHook, kKFbxIORegistryInstaller).Text());
  if ((which & eKFbxHookCurveFilters) && !KFbxHasCurveFilterRegistration())
    missing.Add(KFbxMissingHookText(kKFbxCurveFilterHook, kKFbxCurveFilterInstaller).Text());
  if ((which & eKFbxHookAnimation) && !KFbxHasPropertyAnimationHooks())
    missing.Add(KFbxMissingHookText(kKFbxAnimationHook, kKFbxAnimationInstaller).Text());
  if ((which & eKFbxHookSceneRoot) && !KFbxHasSceneRootNodeFunction())
    missing.Add(KFbxMissingHookText(kKFbxSceneRootHook, kKFbxSceneRootInstaller).Text());
  if ((which & eKFbxHookXRef) && !KFbxHasXRefHooks())
    missing.Add(KFbxMissingHookText(kKFbxXRefHook, kKFbxXRefInstaller).Text());
  if ((which & eKFbxHookBindPose) && !KFbxHasMissingBindPosesHook())
    missing.Add(KFbxMissingHookText(kKFbxBindPoseHook, kKFbxBindPoseInstaller).Text());
  return missing.GetCount() == before;
}
