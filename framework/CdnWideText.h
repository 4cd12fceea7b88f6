// Text files written as UTF-16 or UTF-32, read as UTF-8.
#pragma once

/// When the file open at `fd` holds UTF-16 or UTF-32 text (with a byte order
/// mark, or without one when its first character is ASCII beside zero
/// bytes), a new descriptor of an anonymous file holding that text as UTF-8
/// without the mark, positioned at its start, which the caller closes.
/// -1 for any other text, and when the wide text cannot be read or decoded
/// whole (a read error is no end of the text): the caller then reads the
/// file as it is.
/// A surrogate without its pair and a value past U+10FFFF become U+FFFD;
/// bytes after the last whole code unit are left out. `fd` is read with
/// pread, its position unchanged, and left open.
int CdnWideTextAsUtf8(int fd);
