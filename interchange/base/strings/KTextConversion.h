#pragma once
// Conversions between UTF-8, wide text and the "ANSI" code page. Wide text is
// UTF-16 in char16_t units; the ANSI code page of this platform is UTF-8. Each
// routine stores in *out a block from KFbxAllocate that the caller frees with
// KFbxFree; a null input stores null and allocates nothing. Malformed input is
// converted with U+FFFD in place of each bad sequence; nothing is reported.

// Block of 2 x n + 2 bytes (n = input bytes).
void KConvertUtf8ToWide(const char* in, char16_t** out);
// Block of 8 x n + 8 bytes (n = input units).
void KConvertWideToUtf8(const char16_t* in, char** out);
// Block of 2 x n + 2 bytes, or larger when the UTF-8 text needs it (a unit may
// take 3 bytes), so that nothing is cut.
void KConvertWideToAnsi(const char16_t* in, char** out);
// Block of 2 x n + 2 bytes (n = input bytes).
void KConvertAnsiToWide(const char* in, char16_t** out);
// Block of exactly the converted size.
void KConvertAnsiToUtf8(const char* in, char** out);
// Block of n + 1 bytes.
void KConvertUtf8ToAnsi(const char* in, char** out);

// Length of a NUL-terminated wide text in units.
int KWideLength(const char16_t* text);
