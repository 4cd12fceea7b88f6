// The record, in a folder a save writes texture images to (a project's
// texture folder, a folder the user chose, the project's folder), of the
// texture files a save of the program wrote there: one line per file, the
// SHA-256 digest of the bytes written (64 hexadecimal digits), a space and
// the file's name. A file is recorded when the save writes it, never for
// being used, so that only the program's own bytes are ever replaced or
// removed.
#pragma once

#include <set>
#include <string>

// The record's name in the folder.
extern const char kWrittenTexturesRecord[];

// Records that the program has just written the file of that name in the
// folder (a real folder), with its content's digest. False when the file is
// not a regular file of the user's or the record could not be written.
bool RecordWrittenTexture(const std::string& folder, const std::string& name);

// True when the record names the file of that name in the folder and it
// still holds the bytes the program wrote (a regular file of the user's,
// not reached through a link): a texture's image may then replace it. Any
// other entry at the name is the user's.
bool IsWrittenTexture(const std::string& folder, const std::string& name);

// Removes the recorded files whose names are not in used and that still hold
// the bytes the program wrote (a regular file of the user's with the
// recorded digest): a file the user changed, replaced or put there is never
// touched. The record then keeps the recorded files still there unchanged.
// The number of files removed.
int RemoveUnusedWrittenTextures(const std::string& folder, const std::set<std::string>& used);
