#pragma once
// Writing a file whole before it takes its name: the content goes to a new
// file beside the target, which is synced and renamed over it, so a failed
// write keeps what was at the name and leaves nothing beside it.

#include <string>

// Creates a new, empty file beside target under a name of its own (the
// umask applies as to any new file; an existing target's permissions are
// kept); answers its name, or "" when none can be made.
std::string rmFileCreateBeside(const std::string& target);

// True when path names nothing or a regular file: what a rename may replace
// (a link, a device or a pipe there is written in place).
bool rmFileReplaceableByRename(const char* path);

// Syncs the written file and renames it over target; false (the written
// file removed) when either fails.
bool rmFilePlaceOver(const std::string& written, const char* target);
