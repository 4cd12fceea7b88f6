#pragma once
// Seams of the kit that a library above the base, or the program, fills in.
// A seam used while its hook is missing calls KFbxReportMissingHook: the first
// report of a hook writes one line naming it and who installs it to the
// standard error stream, later ones only count; readers, writers, importers
// and exporters also put the text into their status object. A program checks
// at start that every hook it needs is installed (KFbxCheckBaseHooks here,
// KFbxCheckIOHooks in the IO library).

#include "interchange/base/strings/KString.h"
#include "interchange/base/strings/KStringList.h"

// Answers true for the first report of the hook in the process. Thread-safe.
bool KFbxReportMissingHook(const char* hook, const char* installer);
// How often the hook was reported so far (0 when never).
int KFbxMissingHookReports(const char* hook);
// "<hook> is not installed (<installer>)".
KString KFbxMissingHookText(const char* hook, const char* installer);

// The hooks of the base library, with who installs them.
extern const char* const kKFbxFileFactoriesHook;
extern const char* const kKFbxFileFactoriesInstaller;
extern const char* const kKFbxIORegistryHook;
extern const char* const kKFbxIORegistryInstaller;
extern const char* const kKFbxCurveFilterHook;
extern const char* const kKFbxCurveFilterInstaller;
extern const char* const kKFbxAnimationHook;
extern const char* const kKFbxAnimationInstaller;
extern const char* const kKFbxSceneRootHook;
extern const char* const kKFbxSceneRootInstaller;
extern const char* const kKFbxXRefHook;
extern const char* const kKFbxXRefInstaller;
extern const char* const kKFbxBindPoseHook;
extern const char* const kKFbxBindPoseInstaller;

// A library above the base installs all its hooks in one call (its
// initialiser), so that a program checking one hook of each library it
// links knows the others installed too.
enum EKFbxBaseHook {
  eKFbxHookFileFactories = 1,
  eKFbxHookIORegistry = 2,
  eKFbxHookCurveFilters = 4,
  eKFbxHookAnimation = 8,
  eKFbxHookSceneRoot = 16,
  eKFbxHookXRef = 32,
  eKFbxHookBindPose = 64,
  eKFbxAllBaseHooks = 127
};

// Adds to missing the text of each base hook of the set `which` (the hooks
// the program needs) that is not installed; true when none is missing.
bool KFbxCheckBaseHooks(KStringList& missing, int which = eKFbxAllBaseHooks);
