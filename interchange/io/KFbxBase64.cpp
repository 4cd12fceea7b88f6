/*
 * Converts between raw bytes and base64 text, three bytes to four characters, with '=' filling up
 * a short last group. The encoder indexes one alphabet table and the decoder maps characters back
 * by ranges, so the two must stay in step. The string form sizes a work buffer and runs the buffer
 * encoder on it. Results are counts written, and -1 reports refused input.
 */
#include "interchange/io/KFbxBase64.h"

#include <cstdint>
#include <string>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

int KFbxBase64Encode(const void* bytes, int n, char* out, int capacity)
{
    if (!bytes)
        return n == 0 ? 0 : -1;
    if (n < 1)
        return 0;
    // The bound is never below the padded length: one byte needs (4 + 8) / 3 = 4. Three bytes need
    // a capacity of 6 although 4 characters are written. No zero byte is appended.
    if (!out || capacity <= 3 || int64_t(capacity) < (4 * int64_t(n) + 8) / 3)
        return -1;
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    int written = 0;
    for (int i = 0; i < n; i += 3) {
        int group = n - i < 3 ? n - i : 3;
        unsigned char b[3] = {in[i], group > 1 ? in[i + 1] : (unsigned char)0,
                              group > 2 ? in[i + 2] : (unsigned char)0};
        char quad[4] = {kAlphabet[b[0] >> 2], kAlphabet[((b[0] & 3) << 4) | (b[1] >> 4)],
                        kAlphabet[((b[1] & 15) << 2) | (b[2] >> 6)], kAlphabet[b[2] & 63]};
        // A group of g bytes gives g + 1 characters, then padding: the single byte 77 gives
        // indices 19 and 16, hence "TQ==".
        for (int k = 0; k < 4; ++k)
            out[written++] = k <= group ? quad[k] : '=';
    }
    return written;
}

int KFbxBase64EncodeToString(const void* bytes, int n, KString& out)
{
    int64_t size = n > 0 ? (4 * int64_t(n) + 8) / 3 : 0;
    if (size < 4)
        size = 4;
    std::string work(size_t(size), '\0');
    int result = KFbxBase64Encode(bytes, n, work.data(), int(size));
    if (result > 0)
        out = KString(work.data(), result);
    else
        out.Clear();
    return result;
}

int KFbxBase64Decode(const char* text, int n, void* out, int capacity)
{
    if (n < 1)
        return 0;
    // Capacity is counted for full groups whatever the padding, so "TQ==" asks for 3 bytes and
    // writes 1.
    if (!text || n % 4 != 0 || capacity < n / 4 * 3 || !out)
        return -1;
    unsigned char* bytes = static_cast<unsigned char*>(out);
    int written = 0;
    int values[4];
    int group = 0;
    for (int i = 0; i < n; ++i) {
        if (text[i] == '=')
            break;
        int v = DecodeChar(text[i]);
        if (v < 0)
            return -1;
        values[group++] = v;
        if (group == 4) {
            bytes[written++] = (unsigned char)((values[0] << 2) | (values[1] >> 4));
            bytes[written++] = (unsigned char)((values[1] << 4) | (values[2] >> 2));
            bytes[written++] = (unsigned char)((values[2] << 6) | values[3]);
            group = 0;
        }
    }
    // A group cut short by '=' yields one byte fewer than its characters: "TWE=" leaves 19, 22, 4
    // and writes 77 and 97.
    if (group > 0) {
        for (int k = group; k < 4; ++k)
            values[k] = 0;
        unsigned char b[3] = {(unsigned char)((values[0] << 2) | (values[1] >> 4)),
                              (unsigned char)((values[1] << 4) | (values[2] >> 2)),
                              (unsigned char)((values[2] << 6) | values[3])};
        for (int k = 0; k < group - 1; ++k)
            bytes[written++] = b[k];
    }
    return written;
}
