#pragma once
// Base64 coding of raw values (FBX file fields, event and message values): the standard alphabet with '='
// padding, no line breaks written or accepted.

#include "interchange/base/strings/KString.h"

#include <cstdint>

// Characters written (no terminating zero); 0 for no input (null bytes with n
// 0, or n below 1); -1 for null bytes with n above 0 or a capacity of 3 or less
// or below (4n + 8) / 3.
int KFbxBase64Encode(const void* bytes, int n, char* out, int capacity);
// As KFbxBase64Encode into a string, which is cleared when the result is not
// positive.
int KFbxBase64EncodeToString(const void* bytes, int n, KString& out);
// Bytes written; 0 for n below 1; -1 when n is not a multiple of 4, the
// capacity is below n * 3 / 4, or a character before the first '=' is outside
// the alphabet. Characters after the first '=' are ignored.
int KFbxBase64Decode(const char* text, int n, void* out, int capacity);
// KFbxBase64Decode of a zero-terminated text.
int KFbxBase64DecodeText(const char* text, void* out, int capacity);

// Event attribute values: base64 texts of raw bytes.
KString KFbxEncodeBytes(const void* bytes, int n);
// The string's characters and its terminating zero byte.
KString KFbxEncodeString(const KString& value);
// The value's bytes, least significant first.
KString KFbxEncodeInt(int32_t value);
KString KFbxEncodeInt64(int64_t value);
KString KFbxEncodeBool(bool value);
// A new buffer of the text's length + 1 bytes from the kit's allocator (free
// it with KFbxFree) holding the decoded bytes; answers their count, or -1.
int KFbxDecodeBytes(const char* text, unsigned char** out, int* length);
// The decoded bytes taken as zero-terminated text; the string is cleared when
// nothing decodes. Answers the decoded byte count, or -1.
int KFbxDecodeString(const char* text, KString& out);
