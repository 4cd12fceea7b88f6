#pragma once
// Stand-in for the capture wizard's download progress report until the wizard
// exists: the wizard (or a test) installs a receiver, and the cloud connection reports
// each downloaded piece through ReportDownloadProgress.

#include "framework/CdnMissingHook.h"

#include <cstdint>
#include <functional>

namespace zp {
inline namespace storage {

namespace cloud {

// bytesSoFar of total (the low 32 bits of the object's length).
using DownloadProgressReceiver = std::function<void(std::int64_t bytesSoFar, std::uint32_t total)>;

// Replaces the receiver; an empty one stops the reports.
void SetDownloadProgressReceiver(DownloadProgressReceiver receiver);
// Hands the progress to the receiver, if any; always true.
bool ReportDownloadProgress(std::int64_t bytesSoFar, std::uint32_t total);
// The receiver as a seam, for a program's start-up check.
extern const CdnSeam kDownloadProgressSeam;

}  // namespace cloud

}  // namespace storage
}  // namespace zp
