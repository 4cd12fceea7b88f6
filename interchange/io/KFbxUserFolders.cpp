/*
 * Derives the folder from environment variables on each call, without checking that it exists; an
 * empty variable counts as unset.
 */
#include "interchange/io/KFbxUserFolders.h"

#include <cstdlib>
#include <string>

KString KFbxGetUserDocumentsFolder() {
  const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
  if (documents && *documents) return KString(documents);
  const char* home = std::getenv("HOME");
  if (!home || !*home) return KString();
  std::string folder = home;
  // "/home/u" and "/home/u/" both lead to "/home/u/Documents".
  if (folder.back() != '/') folder += '/';
  return KString((folder + "Documents").c_str());
}

int KFbxDetectInstalledLanguage(const char*) { return 0; }
