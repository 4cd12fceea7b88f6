#pragma once
// A kit stream over a plain file, as the toolkit's file table opens them.

class KFbxStream;

// A new KFbxStream in a block of the kit's allocation hooks, no file open yet;
// null when memory is exhausted. Destroy it with DestroyFileStream3ds.
KFbxStream* NewFileStream3ds();
// Null does nothing.
void DestroyFileStream3ds(KFbxStream* stream);
