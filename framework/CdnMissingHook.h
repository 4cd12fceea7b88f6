// Seams filled in later: a lower library declares an interface and a library
// above it, or the program's main, installs the implementation. A seam used
// while its hook is missing calls CdnReportMissingHook: the first report of a
// hook reports one line naming it and who installs it (CdnReport: the
// program's sink, else the standard error stream); later reports only count.
//
// Each process-wide hook is also declared as a CdnSeam beside its setter.
// A program's main lists the seams it uses and, once it has installed them
// and before doing any work, checks them all (CdnCheckSeams, with the
// libraries' own checks) and ends with a failing status when one is missing
// (CdnCheckProgramSeams): a missing install then fails the program's tests
// rather than a user's click.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// Reports that `hook` was needed but is not installed; `installer` says who
// installs it. Answers true for the first report of the hook in the process.
// Thread-safe.
bool CdnReportMissingHook(const char* hook, const char* installer);
// How often the hook was reported so far (0 when never).
int CdnMissingHookReports(const char* hook);
// The text of a report: "<hook> is not installed (<installer>)".
std::string CdnMissingHookText(const char* hook, const char* installer);

// What the hook checks of the libraries hand to a program's main: the text
// of every hook that is not installed, in the order checked.
using CdnMissingHooks = std::vector<std::string>;

// A process-wide hook as the library that declares it states it: the names
// its missing-hook report uses, and whether it is installed now. The members
// point to static storage and are never null.
struct CdnSeam {
  const char* hook;
  const char* installer;
  bool (*isInstalled)();
};

// Appends the text (CdnMissingHookText) of each seam that is not installed,
// in the order given; true when none is missing.
bool CdnCheckSeams(std::initializer_list<const CdnSeam*> seams, CdnMissingHooks& missing);

// A program's start-up check over the texts of its missing hooks: true when
// there is none; otherwise reports one message (CdnReport) naming the program
// and every missing hook, one a line, and answers false, the program then
// ending with a failing status.
bool CdnCheckProgramSeams(const char* program, const CdnMissingHooks& missing);
