// A reader format library for the registry's library registration: one
// family of one entry whose reader cannot be made. It exports the reader entry
// points only.

#include <cstddef>

class KFbxKitManager;
class KFbxImporter;
class KFbxReader;

extern "C" {

__attribute__((visibility("default"))) const void* GetInfoReader(int request, int) {
  static const char* const extensions[] = {"kmod", nullptr};
  static const char* const descriptions[] = {"Kit module (*.kmod)", nullptr};
  return request == 0   ? static_cast<const void*>(extensions)
         : request == 1 ? static_cast<const void*>(descriptions)
                        : nullptr;
}

__attribute__((visibility("default"))) KFbxReader* CreateReader(KFbxKitManager*, KFbxImporter*, int, int) {
  return nullptr;
}
}
