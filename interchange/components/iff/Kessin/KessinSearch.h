#pragma once
// Search lists, driver and command searches, temporary files and the graph
// and project folders of the file library. All state here is process-wide
// and unguarded: one thread at a time.

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interchange/components/rmUtil/rmMemory.h"

// Folders, each with exactly one trailing "/". `keep`: not freed on
// replacement. Lists and their folders live on the allocation hooks.
using KessinFolders = std::vector<rmHookString, rmHookAllocator<rmHookString>>;
struct KessinFolderList {
  KessinFolders folders;
  bool keep = false;
};

// Splits at tab and ";" (not at blanks); folders over 260 characters are
// skipped with system error 38 (code 40).
std::shared_ptr<KessinFolderList> kessinFolderList(const char* text);
void kessinAddFolders(const char* text);
void kessinSetFolders(const char* text);
// Makes the list current and returns the previous one.
std::shared_ptr<KessinFolderList> kessinUseFolderList(std::shared_ptr<KessinFolderList> list);
std::shared_ptr<KessinFolderList> kessinCurrentFolders();
void kessinSetPromotion(bool on);

// The folder where the name was found, "" when found as given, none when not
// found (codes 21 no name, 24 bad mode, 40 with the system error).
std::optional<std::string> kessinFindFile(const char* name, const char* mode);
std::optional<std::string> kessinFindCommand(const char* commandLine);
std::optional<std::string> kessinFindDriver(const char* name);
std::string kessinLibraryPath(const char* subfolder);

// An unpredictable name in KESSINTMPDIR, TMPDIR or /tmp, created exclusively
// (mode 0600) so that nobody else can take it; "" on failure.
std::string kessinTempName(const char* prefix);
// An anonymous temporary file open for reading and writing, -1 on failure.
int kessinCreateTemp();
int kessinStatPath(const char* name, struct stat* status);
long kessinWriteAll(int fd, const void* data, long count);
void kessinSetGraphProject(const char* graph, const char* project);
std::string kessinGraphFolder(std::string* project = nullptr);

// Names: an extension followed by the end, "," or "."; not for "|" or "pipe:" names.
bool kessinHasExtension(const char* name, const char* extension);
void kessinSplitName(const char* name, std::string* base, std::string* extension, std::string* frame);
