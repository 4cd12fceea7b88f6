#pragma once
// The system's dynamic loader as the plug-in holders use it: loading a library
// file, finding its registration entry, freeing it, and listing the library
// files of a plug-in folder.

#include "interchange/base/strings/KStringList.h"

// Name of the entry every plug-in library exports; it registers the library's
// plug-ins in the container holder.
inline constexpr const char* kKFbxPluginEntryName = "FBXPluginRegistration";

// True when path is absolute and names a regular file (not a link) that
// others cannot write, in a folder that others cannot write.
bool KFbxIsTrustedLibraryFile(const char* path);
// Loads the library file at path; null when it cannot be loaded or is not
// trusted (KFbxIsTrustedLibraryFile). Never searches the system's library
// folders or the working folder.
void* KFbxLoadLibrary(const char* path);
// The address of an exported symbol; null when the library has none.
void* KFbxFindLibrarySymbol(void* library, const char* name);
// False when the library could not be freed.
bool KFbxFreeLibrary(void* library);
// Names (not paths) of the regular files and links directly in folder whose extension
// (the text after the last '.', empty without one) equals extension exactly,
// in byte order of the names (an empty folder is the current one). False when
// the folder cannot be opened.
bool KFbxListLibraryFiles(const char* folder, const char* extension, KStringList& names);

// Formats a diagnostic line (printf form) whose output is discarded: the kit
// keeps no debug trace. The folder loader passes it the folders it cannot list.
void KFbxDebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
