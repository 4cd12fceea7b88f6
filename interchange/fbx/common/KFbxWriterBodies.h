#pragma once
// Object bodies and blocks the FBX 7 and 6.1 writers (and where noted the
// legacy writer) write alike, into the open field file.

#include "interchange/fbx/common/KFbxDefinitionTable.h"

#include <functional>

class KFbxFieldFile;
class KFbxObject;
class KFbxPluginItem;
class KFbxProperty;
class KFbxFileTexture;
class KFbxScene;
class KFbxSceneLightSettings;
class KFbxSceneTimeSettings;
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
// The "Definitions" section's content: "Version" 100, the total "Count",
// one "ObjectType" block per entry with its "Count" and, for a templated
// entry, what writeTemplate writes; then "PluginParameters" with the number
// of plug-ins when there are any.
void KFbxWriteDefinitionEntries(KFbxFieldFile& out, const KFbxDefinitionTable& definitions, int plugins,
                                const std::function<void(const KFbxDefinitionTable::Entry&)>& writeTemplate);
// The class's "PropertyTemplate" block: its properties through
// writeProperty inside a block named properties ("Properties70" or
// "Properties60"); nothing for a class without properties.
void KFbxWritePropertyTemplate(KFbxFieldFile& out, const KFbxClassHandle& classId, const char* properties,
                               const std::function<void(const KFbxProperty&)>& writeProperty);
// A plug-in's "PluginParameters" block: the values before the name
// (writeId: the FBX 7 object id), the parameters object's properties
// through writer.
void KFbxWritePluginParameters(KFbxFieldFile& out, KFbxWriter& writer, KFbxPluginItem* plugin,
                               const std::function<void(KFbxObject* parameters)>& writeId);
// The "FogOptions" block of the scene's light settings; the 6.1 and legacy
// writers.
void KFbxWriteFogOptions(KFbxFieldFile& out, KFbxSceneLightSettings* light);
// Opens a take's "Take" field and block with its "FileName": the name with
// blanks and tabs as underscores, and ".tak".
void KFbxBeginTakeBlock(KFbxFieldFile& out, const KString& name);
// "SnapOnFrames", "ReferenceTimeIndex" and a "TimeMarker" block per marker
// of the time settings; the 6.1 and legacy writers.
void KFbxWriteTimeMarkers(KFbxFieldFile& out, KFbxSceneTimeSettings* time);
// A take's "LocalTime" and "ReferenceTime" spans and its "Comments" when it
// has some; the 6.1 and legacy writers.
void KFbxWriteTakeSpans(KFbxFieldFile& out, const KFbxTakeEntry& take);
