#pragma once
// Object bodies and blocks the FBX 7 and 6.1 writers (and where noted the
// legacy writer) write alike, into the open field file.

#include <functional>

class KFbxFieldFile;
class KFbxFileTexture;
class KFbxScene;
class KFbxSceneLightSettings;
class KFbxTakeEntry;
class KFbxWriter;

// A file texture's block after its object header: the fields that differ
// from source (the instance source, null: all of them) and the property
// block through writer. Ends the block and the header's field.
void KFbxWriteFileTextureBody(KFbxFieldFile& out, KFbxWriter& writer, KFbxFileTexture* texture,
                              const KFbxFileTexture* source);
// The "ShadowPlanes" block of the scene's light settings (nothing without a
// plane); the 6.1 and legacy writers.
void KFbxWriteShadowPlanes(KFbxFieldFile& out, KFbxSceneLightSettings* light);
// The summary's "Takes" block: version 101, the current take, then each
// selected take of the scene's animation stacks (not "Default") through
// writeTake; the 6.1 and legacy writers.
void KFbxWriteSummaryTakes(KFbxFieldFile& out, KFbxScene* written,
                           const std::function<void(const char* name, KFbxTakeEntry& take)>& writeTake);
