#include "interchange/io/KFbxLegacyFbxTransfer.h"

#include <mutex>

const char* const kKFbxLegacyFbxTransferHook = "the legacy FBX transfer (KFbxSetLegacyFbxTransfer)";
const char* const kKFbxLegacyFbxTransferInstaller = "installed by the FBX readers' and writers' library";

namespace {

std::mutex& LegacyTransferLock() {
  static std::mutex lock;
  return lock;
}

KFbxLegacyFbxTransfer& LegacyTransfer() {
  static KFbxLegacyFbxTransfer transfer;
  return transfer;
}

}  // namespace

void KFbxSetLegacyFbxTransfer(const KFbxLegacyFbxTransfer* transfer) {
  std::lock_guard<std::mutex> lock(LegacyTransferLock());
  LegacyTransfer() = transfer ? *transfer : KFbxLegacyFbxTransfer();
}

KFbxLegacyFbxTransfer KFbxGetLegacyFbxTransfer() {
  std::lock_guard<std::mutex> lock(LegacyTransferLock());
  return LegacyTransfer();
}
