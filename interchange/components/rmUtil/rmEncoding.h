#pragma once
// Conversions between UTF-16 text (char16_t) and narrow text: UTF-8 (the
// strings' encoding 1) and the current locale's multibyte encoding (encoding
// 0), the latter with a lossy fallback that never fails.
//
// Counts are in characters of the destination. Without a destination the
// count needed is returned (no terminator counted); with one that is too
// small the result is 0.

#include <cstddef>

// Bytes to UTF-16; count -1: zero-terminated. A leading byte order mark is
// dropped unless `keepMark`.
long rmUtf8ToWide(const char* bytes, long count, char16_t* dest, long capacity, bool keepMark);
// UTF-16 to UTF-8; count -1: zero-terminated.
long rmWideToUtf8(const char16_t* text, long count, char* dest, long capacity);
// 3 when the bytes start with EF BB BF, else 0 (a count below 3 other than -1 gives 0).
int rmUtf8MarkLength(const char* bytes, long count);
// Locale text to UTF-16; the capacity must exceed the length (room for the
// terminator). Undecodable input falls back to rmLocaleToWideLossy.
long rmLocaleToWide(const char* text, long count, char16_t* dest, long capacity);
// UTF-16 to locale text; `exact` turns false when characters became "?".
long rmWideToLocale(const char16_t* text, char* dest, long capacity, bool* exact);
// At most `count` characters (and capacity - 1): undecodable bytes give "?",
// a zero ends the text; the destination is zero-terminated.
long rmLocaleToWideLossy(const char* text, long capacity, long count, char16_t* dest);
// Characters with a one-byte form keep it, any other gives "?".
long rmWideToLocaleLossy(long count, char* dest, const char16_t* text, long capacity);
// The runtime library's multibyte-to-wide conversion, forwarded.
size_t rmMultiByteToWide(wchar_t* dest, const char* text, size_t capacity);

// The length of a zero-terminated UTF-16 text.
long rmWideLength(const char16_t* text);
