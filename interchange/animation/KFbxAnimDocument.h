#pragma once
// The document's animation stacks: named KFbxAnimStack sources of the
// document, each created with a first layer "Layer0" that is a source of the
// document and a member of the stack.

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"

class KFbxAnimStack;
class KFbxTakeEntry;

// A new stack with its layer "Layer0". Refused (error 0 of the document,
// "An AnimStack with this name already exists: " and the name) when a stack
// of that name exists; error 0 with "Unable to create the the animation
// stack: " and the name when the stack or its layer cannot be made (a stack
// already made stays).
bool KFbxCreateAnimStack(KFbxDocument* document, const char* name);
// Destroys the first stack of that name; false when none.
bool KFbxRemoveAnimStack(KFbxDocument* document, const char* name);
// The first stack of that name (null when none).
KFbxAnimStack* KFbxFindAnimStack(const KFbxDocument* document, const char* name);
// Deletes the strings the array holds, then appends a copy of every stack's
// name in connection order; the caller owns the strings.
void KFbxFillAnimStackNameArray(const KFbxDocument* document, KPtrArray<KString*>& names);
bool KFbxHasAnimStack(const KFbxDocument* document, const char* name);
// Stores a copy of the take description for the stack of the same name (one
// description per name, a second call copies over the first) and applies it
// to the stack; false, storing nothing, when no stack has that name. Removing
// a stack leaves its description with the document.
bool KFbxSetTakeInfo(KFbxDocument* document, const KFbxTakeEntry& take);
