// Raised by the libpng error and warning hooks of the PNG reader and writer;
// handled there, never seen by their callers.
#pragma once

#include <png.h>

#include <string>

namespace zp {
inline namespace imaging {

// The library's message, kept for the reader's reason.
struct png_exception {
  std::string message;
};

// The error and warning hook of both: any message ends the call.
[[noreturn]] inline void RaisePngException(png_structp, png_const_charp message) {
  throw png_exception{message ? message : ""};
}

}  // namespace imaging
}  // namespace zp
