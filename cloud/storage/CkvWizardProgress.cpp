/*
 * Holds one process-wide progress receiver behind a mutex, so it can be replaced while downloads
 * report from other threads. The seam looks at the same pointer to tell whether a receiver is
 * installed.
 */
#include "cloud/storage/CkvWizardProgress.h"

#include <memory>
#include <mutex>

namespace zp {
inline namespace storage {

namespace cloud {

namespace {
std::mutex gLock;
std::shared_ptr<const DownloadProgressReceiver> gReceiver;
}  // namespace

void SetDownloadProgressReceiver(DownloadProgressReceiver receiver) {
  // An empty function becomes a null pointer, so one null test covers both "never installed" and
  // "removed".
  auto next = receiver ? std::make_shared<const DownloadProgressReceiver>(std::move(receiver)) : nullptr;
  std::lock_guard<std::mutex> guard(gLock);
  gReceiver = std::move(next);
}

bool ReportDownloadProgress(std::int64_t bytesSoFar, std::uint32_t total) {
  std::shared_ptr<const DownloadProgressReceiver> receiver;
  {
    std::lock_guard<std::mutex> guard(gLock);
    receiver = gReceiver;
  }
  // Called on a copy outside the lock, so a receiver may itself replace the receiver without
  // deadlock.
  if (receiver) (*receiver)(bytesSoFar, total);
  return true;
}

const CdnSeam kDownloadProgressSeam = {"the download progress receiver (cloud::SetDownloadProgressReceiver)",
                                       "the wizard installs it", [] {
                                         std::lock_guard<std::mutex> guard(gLock);
                                         return gReceiver != nullptr;
                                       }};

}  // namespace cloud

}  // namespace storage
}  // namespace zp
