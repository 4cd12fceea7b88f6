#pragma once
// Object bodies and blocks the FBX 7 and 6.1 writers (and where noted the
// legacy writer) write alike, into the open field file.

#include "interchange/fbx/common/KFbxDefinitionTable.h"

#include <functional>
#include <utility>
#include <vector>

class KFbxCameraStereo;
class KFbxDocument;
class KFbxDocumentInfo;
class KFbxFieldFile;
class KFbxGlobalSettings;
class KFbxIOSettings;
class KFbxSurfaceMaterial;
class KFbxThumbnail;
class KFbxVideo;
class KFbxObject;
class KFbxPluginModule;
class KFbxProperty;
class KFbxFileTexture;
class KFbxLayeredTexture;
class KFbxScene;
class KFbxSceneLightSettings;
class KFbxSceneTimeSettings;
class KFbxTakeEntry;
class KFbxWriter;

// Ends levels nested fields that hold blocks, innermost first: EndBlock
// and EndField each.
void KFbxEndFieldBlocks(KFbxFieldFile& out, int levels);
// A file texture's block after its object header: the fields that differ
// from its same-class source (all of them without one) and the property
// block through writer. Ends the block and the header's field.
void KFbxWriteFileTextureBody(KFbxFieldFile& out, KFbxWriter& writer, KFbxFileTexture* texture);
// "PrecompFileContent" of a stereo camera: its precomputation file, found by
// its name or by its relative name in the output's folder; a file found under
// neither name leaves the field without a value.
void KFbxWritePrecompFileContent(KFbxFieldFile& out, KFbxCameraStereo* stereo);
// A video's "Type", its file names made absolute (absolute) and relative to
// outputPath, its property block through writer and "UseMipMap"; the
// relative name.
KString KFbxWriteVideoFields(KFbxFieldFile& out, KFbxWriter& writer, KFbxVideo* video, const KString& absolute,
                             const KString& outputPath);
// The "ShadowPlanes" block of the scene's light settings (nothing without a
// plane); the 6.1 and legacy writers.
void KFbxWriteShadowPlanes(KFbxFieldFile& out, KFbxSceneLightSettings* light);
// The summary's "Takes" block: version 101, the current take, then each
// selected take of the scene's animation stacks (not "Default") through
// writeTake; the 6.1 and legacy writers.
void KFbxWriteSummaryTakes(KFbxFieldFile& out, KFbxScene* written,
                           const std::function<void(const char* name, KFbxTakeEntry& take)>& writeTake);
// The start of a property record: the field (record) with the property's
// name, its file type name (its own for an animatable property), with
// ownType its own type name ("" when that is the same), and its flag text
// followed by flagSuffix.
void KFbxBeginPropertyRecord(KFbxFieldFile& out, const KFbxProperty& property, const char* record, bool ownType,
                             const char* flagSuffix);
// The end of a property record after its value: for an animatable user
// number its limits at the value's integer width (without limits both take
// the current value, which the property then keeps); for a user enum its
// items joined by "~".
void KFbxWritePropertyRecordTail(KFbxFieldFile& out, const KFbxProperty& property, int code);
// A property an object's block leaves out: one marked skip-on-write, one
// equal to the same property of the instance source or, without a source
// and with templated, one whose value comes from the class template.
bool KFbxPropertyLeftOut(const KFbxProperty& property, KFbxObject* source, bool templated);
// The definition entries of from's objects and those of its sub-documents:
// root, objects with flag bit 1 and those skip answers true for (when
// given) left out; with characters, characters under "Character".
void KFbxCollectDefinitions(KFbxDefinitionTable& definitions, KFbxDocument* from, const KFbxObject* root,
                            bool characters, const std::function<bool(KFbxObject*)>& skip);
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
// (writeId: the FBX 7 object id), the plug-in's name and version, then the
// properties of an object named name + " Parameters" that the plug-in's
// WriteParametersHook filled (made for the block and deleted after it).
void KFbxWritePluginParameters(KFbxFieldFile& out, KFbxWriter& writer, KFbxPluginModule* plugin,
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
// The property sources of a property (never an object's root property),
// read from its connection point: the filtered queries would keep a cached
// view on every property, which stays with the scene.
std::vector<KFbxProperty> KFbxPropertySources(const KFbxProperty& property);
// The names of the documents from the root down to document.
std::vector<KString> KFbxDocumentPathNames(KFbxDocument* document);
// The "References" section's content: a "FilePathUrl" block per referenced
// document with a source URL (relative to outputPath when there is one),
// then a "Reference" block per referenced object, named "Reference_<n>" and
// kept in references. writeObject writes the "Object" field (with whether
// the document is inside from), writePath the document's path.
void KFbxWriteReferences(KFbxFieldFile& out, KFbxDocument* from, const KString& outputPath,
                         std::vector<std::pair<const KFbxObject*, KString>>& references,
                         const std::function<void(KFbxObject* object, bool internal)>& writeObject,
                         const std::function<void(KFbxDocument* document)>& writePath);
// The "SceneInfo" block of the document info: type, version, the thumbnail
// through writeThumbnail, the metadata and the properties through writer.
void KFbxWriteSceneInfo(KFbxFieldFile& out, KFbxWriter& writer, KFbxDocumentInfo* info,
                        const std::function<void(KFbxThumbnail*)>& writeThumbnail);
// The "GlobalSettings" block: version 1000 and every property of the
// settings (the axis properties read first), through writer.
void KFbxWriteGlobalSettings(KFbxFieldFile& out, KFbxWriter& writer, KFbxGlobalSettings* settings);
// A section's title between empty comments, with the dash line under it.
void KFbxWriteSectionComment(KFbxFieldFile& out, const char* title, const char* dashes);
// The object's instance source when it is of the object's own class, else
// null (the fields equal to such a source's are inherited and left out).
const KFbxObject* KFbxSameClassSource(const KFbxObject* object);
// A material's block after its object header: version 102, the shading
// model (lower case) and the multi-layer flag where they differ from the
// same-class source (all without one), then the property block through
// writer with the legacy colour properties of a Lambert or Phong material
// (emissive, ambient, diffuse, specular, shininess, opacity, reflectivity)
// made for it and removed after it; one equal in the instance source is left
// out. reuseLegacy: a property already named so takes the value (6.1), else
// one is created (7). Ends the block and the header's field.
void KFbxWriteMaterialBody(KFbxFieldFile& out, KFbxWriter& writer, KFbxSurfaceMaterial* material, bool reuseLegacy);
// A layered texture's block after its object header: "LayeredTexture" 101
// with "Alphas" (7.2), else 100 without, the property block through writer
// and each layer's blend mode. Ends the block and the header's field.
void KFbxWriteLayeredTextureBody(KFbxFieldFile& out, KFbxWriter& writer, KFbxLayeredTexture* texture, bool alphas);
// Opens the summary's "Summary" block: "Version" 101; the export option
// "Template" set (with settings) to whether a node's name ends, after its
// last ':', in "~fbxexport~", and "Template" written as templateValue of
// that; "PasswordProtection"; the "ContentCount" block of models, characters,
// constraints and media. The 6.1 and legacy writers.
void KFbxBeginSummary(KFbxFieldFile& out, KFbxScene* written, KFbxIOSettings* settings,
                      const std::function<bool(bool isTemplate)>& templateValue, bool password, int models,
                      int characters, int constraints, int media);
