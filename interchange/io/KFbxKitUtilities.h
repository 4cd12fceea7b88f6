#pragma once
// Small process-wide services of the kit's IO layer: the current file format
// version and the object-name prefix replacement.

#include "interchange/base/strings/KString.h"

// 7, 2 and 0 from the current file version; returns 7200.
int KFbxGetFileFormatVersion(int& major, int& minor, int& revision);

// The name without everything up to and including its first "::", then, when
// that is not empty and prefix is given and not empty, prefix in front
// ("Model::" and "Geometry::Cube" give "Model::Cube").
KString KFbxReplaceNamePrefix(const char* prefix, const char* name);
