#pragma once
// Little-endian integer fields of the geometry's content streams, and the
// size check that keeps a count read from a stream from allocating more than
// the stream can still deliver.

#include "interchange/base/files/KFbxStream.h"

#include <cstddef>
#include <cstdint>

bool KFbxWriteInt32(KFbxStream& stream, int32_t value);
bool KFbxReadInt32(KFbxStream& stream, int32_t& value);
bool KFbxWriteUInt8(KFbxStream& stream, uint8_t value);
bool KFbxReadUInt8(KFbxStream& stream, uint8_t& value);
// Writes size zero bytes.
bool KFbxWriteZeros(KFbxStream& stream, size_t size);
// False when the stream has a known end and fewer than size bytes remain.
bool KFbxStreamCanHold(KFbxStream& stream, size_t size);
