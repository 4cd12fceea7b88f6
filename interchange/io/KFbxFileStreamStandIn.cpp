/*
 * Wraps one stdio file and keeps a failure flag beside it. Open sets up the file and an optional
 * larger buffer; Write, Seek and Flush raise the flag, and Close reports it and clears it. A
 * caller can therefore write many pieces and check once at the end.
 */
#include "interchange/io/KFbxFileStreamStandIn.h"

#include <cstdlib>
#include <cstring>

KFbxFileStream::~KFbxFileStream()
{
    Close();
}

bool KFbxFileStream::Open(const char* path, const char* mode, int bufferSetting)
{
    Close();
    if (!path || !*path || !mode)
        return false;
    // stdio knows no "t"; text and binary are the same on this platform.
    char stdioMode[8] = {};
    // At most seven characters are kept, leaving room for the NUL: "w+t" becomes "w+".
    size_t n = 0;
    for (const char* c = mode; *c && n + 1 < sizeof(stdioMode); ++c)
        if (*c != 't')
            stdioMode[n++] = *c;
    mFile = std::fopen(path, stdioMode);
    if (!mFile)
        return false;
    mOutputError = false;
    if (bufferSetting > 0 && bufferSetting <= 1024) {
        size_t size = size_t(bufferSetting) * 1024;
        mBuffer = static_cast<char*>(std::malloc(size));
        // setvbuf has to precede any other operation on the file. If the allocation fails, stdio's
        // own buffer stays in use.
        if (mBuffer)
            std::setvbuf(mFile, mBuffer, _IOFBF, size);
    }
    return true;
}

bool KFbxFileStream::Close()
{
    if (!mFile)
        return false;
    bool ok = std::fflush(mFile) == 0 && !mOutputError;
    // fclose is called first in the expression so that it runs even after a failed flush; the
    // buffer is freed afterwards because stdio uses it until then.
    ok = std::fclose(mFile) == 0 && ok;
    mFile = nullptr;
    std::free(mBuffer);
    mBuffer = nullptr;
    mOutputError = false;
    return ok;
}

size_t KFbxFileStream::Read(void* buffer, size_t size)
{
    if (!mFile || !buffer || size == 0)
        return 0;
    return std::fread(buffer, 1, size, mFile);
}

size_t KFbxFileStream::Write(const void* buffer, size_t size)
{
    if (!mFile || size == 0)
        return 0;
    if (!buffer) {
        mOutputError = true;
        return 0;
    }
    size_t written = std::fwrite(buffer, 1, size, mFile);
    if (written != size)
        mOutputError = true;
    return written;
}

size_t KFbxFileStream::WriteText(const char* text)
{
    // A null text writes nothing and raises no error, unlike a null buffer with a size in Write.
    return text ? Write(text, std::strlen(text)) : 0;
}

bool KFbxFileStream::Seek(int64_t offset, ESeek origin)
{
    if (!mFile)
        return false;
    int whence = origin == eBegin ? SEEK_SET : origin == eCurrent ? SEEK_CUR : SEEK_END;
    // fseeko flushes pending output: a failing device reports here.
    if (fseeko(mFile, off_t(offset), whence) != 0) {
        // A refused offset alone, such as a negative one, returns false without marking an output
        // error.
        if (std::ferror(mFile))
            mOutputError = true;
        return false;
    }
    return true;
}

int64_t KFbxFileStream::Tell() const
{
    if (!mFile)
        return -1;
    return int64_t(ftello(mFile));
}

bool KFbxFileStream::Flush()
{
    if (!mFile)
        return false;
    if (std::fflush(mFile) != 0)
        mOutputError = true;
    return !mOutputError;
}
