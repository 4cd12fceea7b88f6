#pragma once
// The byte stream an importer can be initialised with, standing in for the
// kit's stream object until the base library offers one. Streams handed to the
// kit are made with KFbxNew and released with KFbxDelete by their owner.

#include "interchange/base/strings/KString.h"

#include <cstddef>
#include <cstdint>

class KFbxIOStream {
public:
    enum ESeek { eBegin = 0, eCurrent = 1, eEnd = 2 };

    virtual ~KFbxIOStream() = default;
    // The file the stream reads, or "" when it is not backed by a named file.
    virtual KString GetFileName() const = 0;
    // False when the position cannot be set.
    virtual bool Seek(int64_t offset, ESeek origin) = 0;
    // Bytes read into buffer (at most size); 0 at the end or on failure.
    virtual size_t Read(void* buffer, size_t size) = 0;
};
