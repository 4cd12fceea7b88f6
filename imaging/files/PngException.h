// Raised by the libpng error and warning hooks of the PNG reader and writer;
// handled there, never seen by their callers.
#pragma once

#include <png.h>

struct png_exception {};

// The error and warning hook of both: any message ends the call.
[[noreturn]] inline void RaisePngException(png_structp, png_const_charp) {
  throw png_exception();
}
