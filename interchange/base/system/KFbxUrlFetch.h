#pragma once
// Fetching a text over the network: the kit's stand-in for the system's
// internet access, for plain HTTP URLs ("http://host[:port]/path") through a
// socket. Other schemes (https among them) are not served and answer null.

// The body of a fresh copy of the URL (no cache asked for), NUL-terminated,
// in a block from KFbxAllocate: at most the response's Content-Length bytes,
// or 1,048,576 without one. Null when the URL is not an HTTP URL, the host
// cannot be reached, the answer is not 200 or the read fails. A read waits
// at most 30 seconds for data.
char* KFbxFetchUrlText(const char* url);
// Frees a block from KFbxFetchUrlText; null does nothing.
void KFbxFreeFetchedText(char* text);
