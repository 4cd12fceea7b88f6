/*
 * Creates and destroys kit streams with KFbxNew and KFbxDelete, which must be paired.
 */
#include "interchange/formats/3ds/toolkit/FileStream3ds.h"

#include "interchange/base/files/KFbxStream.h"
#include "interchange/base/memory/KFbxMemory.h"

KFbxStream* NewFileStream3ds() { return KFbxNew<KFbxStream>(); }

void DestroyFileStream3ds(KFbxStream* stream) { KFbxDelete(stream); }
