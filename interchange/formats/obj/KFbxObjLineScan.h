#pragma once
// The longest line scan of the OBJ reader: one pass over an open text stream
// that answers the longest line's length (at least 1024) plus 2, leaving the
// stream where it was. A line ending in a backslash runs on into the next;
// bytes after the last line end form no line.

class KFbxStream;

int KFbxScanLongestLine(KFbxStream* stream);
