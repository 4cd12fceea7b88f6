#pragma once
// OBJ files written as UTF-16 or UTF-32 text.

namespace converters {

/// When the file open at `fd` holds UTF-16 or UTF-32 text (with a byte order
/// mark, or without one as its first character shows), a new descriptor of
/// an anonymous file holding that text as UTF-8 (without the mark), read from
/// its start, which the caller closes; -1 for any other text and when the
/// text cannot be decoded. `fd` is read with pread and left open.
int ObjTextAsBytes(int fd);

}  // namespace converters
