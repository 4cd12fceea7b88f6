// The guard against another user's link, for any write or removal that would
// follow a link at a name (CdnReplacedFile applies it to every save).
#pragma once

#include <string>

// True when the path is a link of a user other than this one and root,
// wherever its folder is (a sticky one anyone may write in as /tmp, one a
// group shares, or any other): following it would let that user aim a write
// or a removal at any file of ours. The user's own links and root's give
// false.
bool IsOthersLink(const std::string& path);
