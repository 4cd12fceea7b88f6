#pragma once
// The base64 codec lives in the base library; this header keeps the IO
// library's include path.
#include "interchange/base/strings/KFbxBase64.h"
