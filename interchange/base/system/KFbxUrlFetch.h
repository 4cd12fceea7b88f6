#pragma once
// Fetching a text over the network: the kit's stand-in for the system's
// internet access, for plain HTTP URLs ("http://host[:port]/path") through a
// socket. Other schemes (https among them) are not served and answer null.

#include <cstddef>

// What one fetch may take.
struct KFbxFetchLimits {
  // The most body bytes kept; a longer answer is cut to them.
  size_t maxBytes = size_t(16) << 20;
  // The whole fetch, name look-up, connection and every read included.
  int seconds = 60;
};

// The body of a fresh copy of the URL (no cache asked for), NUL-terminated,
// in a block from KFbxAllocate: the response's Content-Length bytes, or what
// comes until the peer closes (at most 1,048,576 bytes) without one, never
// more than limits.maxBytes. cut, when given, tells whether the body was
// longer than what is returned. Null when the URL is not an HTTP URL, the
// host cannot be reached, the answer is not 200, a read fails or the
// deadline passes first.
char* KFbxFetchUrlText(const char* url, bool* cut = nullptr, const KFbxFetchLimits& limits = KFbxFetchLimits());
// Frees a block from KFbxFetchUrlText; null does nothing.
void KFbxFreeFetchedText(char* text);
