#pragma once
// Plugs the animation classes into the kit manager's class registry (their
// create functions) and installs the property handles' animation hooks.
// Linking any animation class does it before main; a program that builds
// managers during static initialisation calls KFbxAnimationInitialize first.
// Managers created before the call keep the classes as unavailable.

#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/properties/KFbxDataType.h"

#include <cstdint>

void KFbxAnimationInitialize();

// Creates the named property under the object's root, or takes the existing
// one; when it is new or force is set, sets flags and writes the value (type
// code code) as the property's own.
KFbxProperty KFbxAnimInitProperty(KFbxObject* object, const char* name, EKFbxBuiltInDataType type, int code,
                                  const void* value, bool force, uint32_t flags);
