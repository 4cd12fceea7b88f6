// The guard against another user's link in a shared folder, for any write or
// removal that would follow a link at a name (CdnReplacedFile applies it to
// every save).
#pragma once

#include <string>

// True when the path is a link another user put in a sticky folder anyone
// may write in (as /tmp): following it would let that user aim a write or a
// removal at any file of ours. The user's own links, and links in folders
// not shared, give false.
bool IsOthersLinkInSharedFolder(const std::string& path);
