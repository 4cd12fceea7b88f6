#pragma once
// Small services of the FBX readers: the reference list of a file's
// "References" section, the extraction targets that receive blob data (a
// byte buffer or a file in the media folder), and a few text and field
// helpers.

#include "interchange/base/strings/KString.h"
#include "interchange/io/KFbxFieldFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class KFbxConstraint;
class KFbxDocument;
class KFbxKitManager;
class KFbxLayeredTexture;
class KFbxLibrary;
class KFbxLayerContainer;
class KFbxLayerElement;
class KFbxLayerElementArray;
class KFbxNode;
class KFbxFieldFile;
class KFbxObject;
class KFbxColor;
class KFbxSceneLightSettings;

// One "Reference" record of a file.
struct KFbxReferenceRecord {
  bool external = false;
  KString referenceName;
  KString objectName;
  KString rootDocumentName;
  KString documentPath;
  KFbxObject* resolved = nullptr;  // not owned
  int64_t objectId = -1;
};

// The references of one read, in file order.
class KFbxReferenceList {
public:
  void Add(bool external, const char* referenceName, const char* objectName, const char* rootName, const char* path,
           int64_t id);
  // The first record of that reference name; null when none.
  const KFbxReferenceRecord* FindByName(const char* name) const;
  // True when an external record has that document path.
  bool HasExternalPath(const char* path) const;
  // True when every external record has a resolved object.
  bool AllExternalResolved() const;
  // Every record whose document path is other's path ("::"-joined names from
  // its root document) and whose object name equals a source object's full
  // name (class prefix, "::", name) of other, recursively through its
  // sub-documents, gets that object; it is external when forceExternal is
  // set or when other lies under another root document than reading.
  void Resolve(KFbxDocument* other, const KFbxDocument* reading, bool forceExternal);
  // Resolve against the manager's documents for a read into reading: every
  // document under another root document; otherwise, when reading is a
  // library, every other library that is none of the manager's three
  // built-in ones (forced external).
  void ResolveInManager(KFbxDocument* reading, KFbxKitManager* manager);
  int GetCount() const { return int(mRecords.size()); }
  const KFbxReferenceRecord& Get(int index) const { return mRecords[size_t(index)]; }
  void Clear() { mRecords.clear(); }

private:
  void ResolveIn(KFbxDocument* document, const KString& path, int depth, bool external);
  std::vector<KFbxReferenceRecord> mRecords;
};

// Receives the bytes of one blob: Prepare with the announced size, then
// Write calls whose sizes add up to at most that size.
class KFbxExtractTarget {
public:
  virtual ~KFbxExtractTarget() = default;
  virtual bool Prepare(int64_t size) = 0;
  virtual bool Write(const void* data, int64_t size) = 0;
};

// A byte buffer of the announced size.
class KFbxMemoryTarget : public KFbxExtractTarget {
public:
  bool Prepare(int64_t size) override;
  bool Write(const void* data, int64_t size) override;
  const std::vector<uint8_t>& GetBytes() const { return mBytes; }
  int64_t GetWritten() const { return mPosition; }

private:
  std::vector<uint8_t> mBytes;
  int64_t mPosition = 0;
};

// A new file: Prepare creates it (never following a link at its place and
// never replacing an existing file; the folder must exist). Remove deletes
// what Prepare created.
class KFbxFileTarget : public KFbxExtractTarget {
public:
  explicit KFbxFileTarget(const char* path) : mPath(path ? path : "") {}
  ~KFbxFileTarget() override;
  bool Prepare(int64_t size) override;
  bool Write(const void* data, int64_t size) override;
  // Closes the file; false when the last bytes could not be written.
  bool Finish();
  void Remove();
  const KString& GetPath() const { return mPath; }

private:
  KString mPath;
  std::FILE* mStream = nullptr;
  bool mCreated = false;
};

// The object when it is of the class (a library, a constraint, a layered
// texture), else null; null gives null.
KFbxLibrary* KFbxCastToLibrary(KFbxObject* object);
KFbxConstraint* KFbxCastToConstraint(KFbxObject* object);
KFbxLayeredTexture* KFbxCastToLayeredTexture(KFbxObject* object);
// Assigns text to *target when target is not null.
void KFbxAssignText(KString* target, const KString& text);

// The "|"-separated parts of text joined again with "|", the part at index
// replaced (an index outside the parts changes nothing).
KString KFbxReplacePathToken(const char* text, int index, const char* replacement);
// Copies the next byte-array value of the open field into buffer (count
// bytes): at most count bytes of the array, the rest zero-filled. Nothing
// for a count below 1.
void KFbxCopyByteArray(KFbxFieldFile& file, int count, uint8_t* buffer);
// KFbxSanitizeMediaName (one file-name component from a name of the file)
// is the field file's (KFbxFieldFile.h).

// Layer element texts of the FBX 6 and 7 readers: "MappingInformationType"
// (0 none, 1 by control point ... 5 all same), "ReferenceInformationType"
// (0 direct, 1 index, 2 index to direct) and a texture's "BlendMode" (1 to
// 30; any unknown text gives 5, normal). Exact, case-sensitive comparisons.
int KFbxParseMappingMode(const char* text);
int KFbxParseReferenceMode(const char* text);
int KFbxParseBlendMode(const char* text);

class KFbxProperty;

// Reads the value of the open property record ("P" or "Property") into
// property, for every value type of the data type code but a blob: true
// when read; false, with nothing read, for a blob or a code without a value.
// An enumeration's index is also left in enumValue.
bool KFbxReadPropertyRecordValue(KFbxFieldFile& in, KFbxProperty& property, int code, int32_t& enumValue);

class KFbxReader;

// True when connecting source under destination would make a node its own
// ancestor (both are nodes, and source is destination or one of its
// ancestors by any parent connection); the reader then gets a warning line
// saying the connection was refused.
bool KFbxRefuseNodeCycle(KFbxReader* reader, KFbxObject* source, KFbxObject* destination);

// A new layer element of the type (KFbxLayerElement's element types) on
// owner; for a channel type a UV element (uv) or a texture element; null
// for another type.
KFbxLayerElement* KFbxCreateLayerElement(KFbxLayerContainer* owner, int type, bool uv);
// Groups of width doubles of values (count of them) as UVs (2), vectors
// (3, x y z 0) or colours (4) into array, resized to the whole items; a
// remainder short of an item is dropped. The number of items (0 when there
// are none or the array cannot be resized).
int KFbxFillLayerItems(KFbxLayerElementArray& array, const double* values, int count, int width);
// A model's "Shading" (first letter of "WFYTU" gives 1 to 5, else 0) and
// "Culling" ("CullingOnCCW" 1, "CullingOnCW" 2, else 0) onto node.
void KFbxReadShadingAndCulling(KFbxFieldFile& in, KFbxNode* node);
// Each of the two, and the "PostTargetRotation" and "UpTargetRotation" of a
// model (0 when absent).
void KFbxReadModelShading(KFbxFieldFile& in, KFbxNode* node);
void KFbxReadModelCulling(KFbxFieldFile& in, KFbxNode* node);
void KFbxReadModelTargetRotations(KFbxFieldFile& in, KFbxNode* node);
// The head of a model block the FBX 6 and 7 readers share: "Version" (below
// 232 the node is an old one), "Hidden" passed over, shading and culling,
// the post-target and up-target rotations.
void KFbxReadModelHead(KFbxFieldFile& in, KFbxNode* node);

// A colour field of four doubles; zero in each when the field is missing.
KFbxColor KFbxReadColorField(KFbxFieldFile& in, const char* name);
// The fields of an entered "FogOptions" block of a Version5 section into the
// light settings.
void KFbxReadFogOptions(KFbxFieldFile& in, KFbxSceneLightSettings* lights);
// The fields of an entered "ShadowPlanes" block: its "Count" planes, then,
// when it has any, "UseShadow" and "ShadowIntensity".
void KFbxReadShadowPlanes(KFbxFieldFile& in, KFbxSceneLightSettings* lights);
