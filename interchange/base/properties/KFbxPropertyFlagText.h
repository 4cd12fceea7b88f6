#pragma once
// The flag letters of FBX 7 property records: A (Keyable), + (CurveBound, only
// after A), U (CustomMade) and H (Concealed).

#include "interchange/base/strings/KString.h"

#include <cstdint>

class KFbxPropertyStore;

// The record's flag text, letters in the order A, +, U, H.
KString KFbxComposeFlagText(uint16_t flags);
// Sets Keyable, CustomMade, CurveBound and Concealed from the presence of their
// letters, each only when it differs from the current flag.
void KFbxApplyFlagText(KFbxPropertyStore* page, int id, const char* text);
