// Raised inside the JPEG reader and writer when the JPEG library fails;
// handled there, never seen by their callers.
#pragma once

namespace zp {
inline namespace imaging {

struct jpg_exception {};

}  // namespace imaging
}  // namespace zp
