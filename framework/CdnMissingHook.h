// Seams filled in later: a lower library declares an interface and a library
// above it, or the program's main, installs the implementation. A seam used
// while its hook is missing calls CdnReportMissingHook: the first report of a
// hook reports one line naming it and who installs it (CdnReport: the
// program's sink, else the standard error stream); later reports only count. Programs check at start, with each
// library's hook check, that every hook they need is installed.
#pragma once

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
