#pragma once
// The longest line scan of the OBJ reader: one pass over an open text stream
// that answers the longest line's length (at least 1024) plus 2, leaving the
// stream where it was. A line ending in a backslash runs on into the next;
// bytes after the last line end form no line.

#include <atomic>

class KFbxStream;

// The answer of the last scan (1024 before any), for line buffers sized by
// it; the scan also returns it.
extern std::atomic<int> KFbxLineBufferLength;

int KFbxScanLongestLine(KFbxStream* stream);
