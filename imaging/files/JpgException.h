// Raised inside the JPEG reader and writer when the JPEG library fails;
// handled there, never seen by their callers.
#pragma once

struct jpg_exception {};
