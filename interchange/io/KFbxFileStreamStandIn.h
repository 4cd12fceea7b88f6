#pragma once
// KFbxFileStream: the kit's file stream as far as the FBX field file needs it
// for writing, standing in until the base library offers one (then this file
// goes). It owns one stdio file opened by name; every multi-byte value is
// written by the caller as explicit bytes, so the stream itself moves bytes
// only. Text mode ("w+t") is the same as binary here: a line feed stays one
// byte. Output errors are sticky: once a write, seek or flush fails,
// GetOutputError answers non-zero until the stream is closed.

#include <cstddef>
#include <cstdint>
#include <cstdio>

class KFbxFileStream {
public:
    enum ESeek { eBegin = 0, eCurrent = 1, eEnd = 2 };

    KFbxFileStream() = default;
    ~KFbxFileStream();
    KFbxFileStream(const KFbxFileStream&) = delete;
    KFbxFileStream& operator=(const KFbxFileStream&) = delete;

    // Opens the named file with a stdio mode ("w+b", "w+t", "r+b", "rb"); the
    // buffer setting scales the stdio buffer (kilobytes, 0 keeps stdio's).
    // Closes a file already open first. True when open.
    bool Open(const char* path, const char* mode, int bufferSetting);
    // Flushes and closes; false when nothing was open or the flush or close
    // failed (a full device shows here at the latest).
    bool Close();
    bool IsOpen() const { return mFile != nullptr; }

    // Bytes read (at most size); 0 at the end, on failure or when not open.
    size_t Read(void* buffer, size_t size);
    // Bytes written; fewer than size marks the output error.
    size_t Write(const void* buffer, size_t size);
    size_t WriteText(const char* text);
    bool Seek(int64_t offset, ESeek origin);
    // Current position, -1 when not open or unknown.
    int64_t Tell() const;
    bool SetPosition(int64_t position) { return Seek(position, eBegin); }
    // Forces buffered bytes out so that a failing device reports now.
    bool Flush();
    int GetOutputError() const { return mOutputError ? 1 : 0; }

private:
    FILE* mFile = nullptr;
    char* mBuffer = nullptr;
    bool mOutputError = false;
};
