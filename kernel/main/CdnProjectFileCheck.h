// Why a project file does not load, in a few words a user can act on.
#pragma once

#include "framework/CdnString.h"

namespace zp {
inline namespace kernel {

// The reason a project file cannot be loaded as far as the file itself
// tells: it cannot be read, is empty, is a photo or other data rather than a
// project, ends early, or its text is wrong at a line. Empty when the file
// reads as a project document (the failure then lies in its content).
CdnString DescribeProjectFileProblem(const CdnString& path);

}  // namespace kernel
}  // namespace zp
