#pragma once
// KFbxReaderCore: what the private states of the FBX 7, FBX 6 and legacy
// readers have in common: the field file being read, the kit objects the
// reader works for, the error it reports into, the property templates of the
// file's definitions, and the error, field-block, template, open and close
// steps every version takes. KFbxFieldFileReader: the base of the public
// readers; KFbxVersionReader: the one class of the FBX 6 and FBX 7 readers.

#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"
#include "interchange/io/KFbxReader.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

class KFbxClassHandle;
class KFbxDocument;
class KFbxDocumentInfo;
class KFbxError;
class KFbxFieldFile;
class KFbxIOSettings;
class KFbxImporter;
class KFbxKitManager;
class KFbxObject;
class KFbxProgress;
class KFbxProperty;
class KFbxScene;
class KFbxStream;
class KFbxThumbnail;
class KFbxXRefManager;
struct KFbxCameraResolution;
struct KFbxClassRecord;
struct KFbxFileHeaderRecord;

// The property templates of a file's definitions by class record, in the
// order kept.
struct KFbxTemplateMap : std::vector<std::pair<KFbxClassRecord*, KFbxObject*>> {
  // The template of the class; null when there is none.
  KFbxObject* Find(const KFbxClassRecord* record) const {
    for (const auto& entry : *this)
      if (entry.first == record) return entry.second;
    return nullptr;
  }
};

struct KFbxReaderCore {
  KFbxReaderCore(KFbxKitManager* manager, KFbxImporter* importer, KFbxError* error);
  ~KFbxReaderCore();
  KFbxReaderCore(const KFbxReaderCore&) = delete;
  KFbxReaderCore& operator=(const KFbxReaderCore&) = delete;

  KFbxFieldFile* file = nullptr;  // the file read (owned, or swapped in for one call)
  KFbxKitManager* manager;
  KFbxImporter* importer;
  KFbxError* error;
  KFbxIOSettings* settings = nullptr;
  KString fileName;  // the open file's full path
  // What OpenFile reads at once (its flags).
  bool readGlobalSettingsAtOpen = false;
  bool readCountsAtOpen = true;
  KFbxProgress* progress = nullptr;
  KFbxScene* targetScene = nullptr;  // the document being read, when it is a scene
  // The file whose reference table the manager's stands in for, and its own.
  KFbxFieldFile* referencesFile = nullptr;
  KFbxXRefManager* fileReferences = nullptr;
  KPtrArray<KFbxTakeEntry*> takes;  // the file's take list (owned entries)
  // The property templates of the file's definitions, by class (owned
  // objects), in the order kept: they are deleted in that order, not in one
  // of addresses, which differs from run to run.
  KFbxTemplateMap templates;

  void SetError(int code);
  // A null or empty text sets the code with its standard text.
  void SetError(int code, const char* text);
  // The field file's last error as the reader's (codes outside the reader's
  // range become eUnidentifiedError).
  void SetErrorFromFile();
  // False, with eFileCorrupted naming the damage, when the file met a
  // damaged block or value while it was read (KFbxFieldFile::GetDamageText):
  // a damaged array is never taken for an empty one.
  bool CheckFileDamage();
  // A text file has no mark of its end: one whose top level lacks the
  // section its writers put last (one of names, null-ended) may be cut
  // short, which warnings says; not so one that ends with the section
  // wholeAfter (when given: some writers end there), only blanks after its
  // closing brace. A binary file may be cut short when its last bytes are no
  // footer (known by its content, whatever the file's length).
  void WarnWithoutLastSection(const char* const* names, KString& warnings, const char* wholeAfter = nullptr);
  // The file of one call: given (the caller keeps it) in place of the own
  // file; the own file, to be put back after the call.
  KFbxFieldFile* SwapInFile(KFbxFieldFile* given);
  // The start of a document read on given (null: the own file): false with
  // eStreamOptionsNotSet for a null document; else targetScene, the
  // document's pre-import event, the templates of an earlier read dropped,
  // given swapped in (own receives the own file) and, while the file is
  // read, the manager's external-reference table finding its media folders
  // in place of the file's own table.
  bool BeginDocumentRead(KFbxDocument* document, KFbxFieldFile* given, KFbxFieldFile*& own);
  // The end of a document read: the file's own reference table back, own
  // back as the file, the post-import event when ok, no target scene; ok.
  bool EndDocumentRead(KFbxDocument* document, KFbxFieldFile* own, bool ok);
  // Selects the field and enters its block; false (nothing left open) when
  // either step fails.
  bool EnterFieldBlock(const char* name);
  void LeaveFieldBlock();

  // Gives object the values and flags its class template holds and it does
  // not inherit, and the template properties it lacks; false without a
  // template. nameIndex: the object's property names are indexed meanwhile.
  bool ApplyTemplate(KFbxObject* object, bool nameIndex);
  // An object named name of classId for an object of the file: a copy of
  // source when source is of that class (source itself when its content
  // cannot be loaded), else a new object of preferredClass when that class
  // is registered (kept only when it derives from classId), else of classId.
  // The class template is applied (nameIndex as for ApplyTemplate). Null
  // without a manager or a valid class.
  KFbxObject* CreateTypedObject(KFbxObject* source, const KFbxClassHandle& classId, const char* name,
                                const char* preferredClass, bool nameIndex);
  // The same for the generic path: source itself when its content cannot be
  // loaded, else a copy of it; without source (or when the copy fails) a
  // new object of classId.
  KFbxObject* CreateObjectOfClass(KFbxObject* source, const KFbxClassHandle& classId, const char* name, bool nameIndex);
  // Enters templ as the template of its class unless the class has one (the
  // first stays): a kept template is the reader's, taken out of the
  // manager's object lists. False when templ was not kept.
  bool KeepTemplate(const KFbxClassHandle& classId, KFbxObject* templ);
  void DestroyTemplates();
  void ClearTakes();

  // A "Thumbnail" field of the current scope: a new thumbnail that readBody
  // fills from the field's block; null (nothing made) without the field or
  // when readBody answers false.
  KFbxThumbnail* ReadThumbnailField(const std::function<bool(KFbxThumbnail*)>& readBody);
  // Title, subject, author, keywords, revision and comment of a "MetaData"
  // block the file is in.
  void ReadMetaDataFields(KFbxDocumentInfo& info);

  // Opens path (made absolute into fileName), or with stream given the
  // caller's stream (its file name into fileName), into target, which is
  // made when null (with arrays allowed when arrays is set). On failure the
  // reader's error is the file's and target is deleted (a fresh field file
  // serves the next open).
  bool OpenFieldFile(KFbxFieldFile*& target, const char* path, KFbxFileHeaderRecord& header, bool arrays,
                     KFbxStream* stream = nullptr);
  // Closes and deletes target. eFileNotOpened (target deleted) when it is
  // null or, with checkOpen, not open for reading.
  bool CloseFieldFile(KFbxFieldFile*& target, bool checkOpen);
};

// A reader's object counts: a copy of read; false, counts cleared, when
// none were read.
bool KFbxAnswerObjectCounts(const KFbxCountingObjectTally* read, KFbxObjectTally& counts);

// True when the property holds a flag of its own (not inherited).
bool KFbxPropertyHasOwnFlags(const KFbxProperty& property);

// The node attribute class of a "NodeAttribute" sub-type in a file of major
// version 6 or 7 (FBX 7 files have no "Nurb", "Patch" and "Mesh" attributes,
// FBX 6 files no "CachedEffect" ones): the class name and the preferred
// runtime class (empty: none); false for another sub-type.
bool KFbxFindAttributeClass(const KString& subType, int major, const char*& className, const char*& preferredClass);

// One of the seven producer cameras' names ("Producer Perspective", "Producer
// Top", ... "Producer Left").
bool KFbxIsProducerCameraName(const char* name);

// 7400 gives 7, 4, 0.
void KFbxSplitFileVersion(int version, int& major, int& minor, int& revision);
// The version of section 0 of file, else the file's own (0 without a file).
int KFbxSectionZeroVersion(KFbxFieldFile* file);
// A valid header resolution with a width, a height and a camera name (with
// byMode, a resolution mode instead) is passed on to reader.
void KFbxTakeCameraResolution(KFbxReader& reader, const KFbxCameraResolution& resolution, bool byMode);
// The readers' ReadDocument: eStreamOptionsNotSet for a null document; a
// scene is read between the plug-ins' notices.
bool KFbxReadDocumentNotified(KFbxReader& reader, KFbxReaderCore& core, KFbxDocument* document,
                              const std::function<bool()>& read);

// The base of the public FBX readers: the option tree, the open flags and the
// version numbers (those of section 0) kept in the derived reader's private
// state, which the derived constructor adopts and its destructor releases.
class KFbxFieldFileReader : public KFbxReader {
public:
  // The reader's and the private state's option tree.
  void SetIOSettings(KFbxIOSettings* settings) override;
  // Flag bit 0 reads the global settings at open, bit 1 the object counts.
  bool OpenFile(const char* fileName, int flags) override;
  // From the version of section 0 (else the file's): 6100 gives 6, 1, 0.
  void GetVersionNumbers(int& major, int& minor, int& revision) override;
  KPtrArray<KFbxTakeEntry*>* GetTakeEntries() override;
  void SetProgressMeter(KFbxProgress* progress) override;

protected:
  KFbxFieldFileReader(KFbxKitManager* manager, int readerId) : KFbxReader(manager, readerId) {}
  // Keeps core as the private state and takes the importer's option tree.
  template <class Core> Core* AdoptCore(Core* core, KFbxImporter* importer) {
    mCore = core;
    if (importer) SetIOSettings(ImporterSettings(importer));
    return core;
  }
  // From the derived destructor: closes an open file, deletes core.
  template <class Core> void ReleaseCore(Core*& core) {
    if (IsFileOpen()) CloseFile();
    KFbxDelete(core);
    core = nullptr;
    mCore = nullptr;
  }
  KFbxReaderCore* Core() const { return mCore; }

private:
  static KFbxIOSettings* ImporterSettings(KFbxImporter* importer);
  KFbxReaderCore* mCore = nullptr;
};

// The public FBX 6 and FBX 7 readers share this one class, Impl being the
// version's private state. A version's reader source defines every member
// declared without a body for its Impl (explicit specialisations, ahead of
// any use in that source) and then instantiates the class; the version's
// class derives from it with its constructor, destructor and what it adds.
template <class Impl> class KFbxVersionReader : public KFbxFieldFileReader {
public:
  bool OpenFileByName(const char* fileName) override { return OpenSource(fileName, nullptr); }
  // Opens the caller's stream itself, without a temporary copy.
  bool OpenStream(KFbxStream* stream) override { return stream && OpenSource(nullptr, stream); }
  bool CloseFile() override;
  bool IsFileOpen() override;
  bool ReadOptions(bool parseFile) override { return ReadOptionsFrom(nullptr, parseFile); }
  // eStreamOptionsNotSet for a null document.
  bool ReadDocument(KFbxDocument* document) override {
    return KFbxReadDocumentNotified(*this, *Core(), document, [&] { return ReadFrom(document, nullptr); });
  }
  void ReadObjectContent(KFbxObject* object) override;
  bool GetAxisAndUnit(KFbxAxisConvention& axisSystem, KFbxUnitScale& unit) override;
  bool GetObjectCounts(KFbxObjectTally& counts) override;
  bool GetFileTimeMode(int& timeMode) override;
  KFbxDocumentInfo* GetDocumentInfo() override;
  void SetMediaFolder(const char* folder) override;

  // The options pass on file (null: the reader's own; a given file is
  // swapped in for the call).
  virtual bool ReadOptionsFrom(KFbxFieldFile* file, bool parseFile);
  // The read flow on file (null: the reader's own, with its password check).
  virtual bool ReadFrom(KFbxDocument* document, KFbxFieldFile* file);

protected:
  using KFbxFieldFileReader::KFbxFieldFileReader;
  Impl* mImpl = nullptr;

private:
  // OpenFileByName's and OpenStream's work on a named file or a stream.
  bool OpenSource(const char* fileName, KFbxStream* stream);
  friend Impl;
};
