#pragma once
// KFbxProcessor: a kit object that walks the members of a collection and does
// one job on each. The base does nothing with an object; derived processors
// replace ProcessObject and, when they need set-up and clean-up around a walk,
// BeginProcess and EndProcess.
//
// KFbxProcessorXRefCopy copies the files that "XRefUrl" properties reference
// into one output folder and rewrites the properties; its user-library form
// decides per asset whether to copy. KFbxProcessorShaderDependency copies a
// binding table's shader files with the files they include into a working
// folder of its own. Scene classes are known here by their registered names.

#include "interchange/base/objects/KFbxObject.h"

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class KFbxMatchCriterion;

class KFbxProcessor : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxProcessor* Create(KFbxKitManager* manager, const char* name);
  static KFbxProcessor* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  virtual bool BeginProcess(KFbxObject*) { return true; }
  virtual bool EndProcess(KFbxObject*) { return true; }
  virtual bool ProcessObject(KFbxObject*) { return false; }
  // ProcessObject on every source object of the collection's root property,
  // in index order; true.
  virtual bool ProcessCollection(KFbxObject* collection);

  // False (EndProcess not called) unless BeginProcess agrees; otherwise
  // ProcessCollection's answer, EndProcess following.
  bool Process(KFbxObject* collection);
  bool ProcessOne(KFbxObject* object) { return ProcessObject(object); }

  KFbxProcessor(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
};

// Told about every reference the external-reference table cannot resolve.
class KFbxMissingUrlHandler {
public:
  virtual ~KFbxMissingUrlHandler() = default;
  virtual void MissingUrl(const KString& url, const KFbxProperty& property) = 0;
};

class KFbxProcessorXRefCopy : public KFbxProcessor {
public:
  static KFbxClassHandle ClassId();
  static KFbxProcessorXRefCopy* Create(KFbxKitManager* manager, const char* name);
  static KFbxProcessorXRefCopy* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  bool ConstructProperties(bool firstOfClass) override;

  // Makes sure "OutputDirectory" exists (one level); false for an empty one.
  bool BeginProcess(KFbxObject* object) override;
  bool EndProcess(KFbxObject*) override { return true; }
  // ProcessProperty for every property ShouldCopy accepts; true.
  bool ProcessObject(KFbxObject* object) override;
  // An "XRefUrl" property with a value.
  virtual bool ShouldCopy(KFbxObject* object, const KFbxProperty& property);

  // Copies each "|"-separated reference that resolves into "OutputDirectory"
  // (a relative one under its relative path, unless that climbs out of the
  // folder; others under their file name) and rewrites the property; true.
  bool ProcessProperty(const KFbxProperty& property);
  bool NeedsFileCopy(const char* destination, const char* source);
  // Every recorded property back to its previous value (the record is kept).
  void RevertPathModifications();
  int GetTrackedObjectCount() const { return int(mRecord.size()); }

  KFbxMissingUrlHandler* MissingUrlHandler = nullptr;  // not owned
  KFbxProperty OutputDirectory;
  KFbxProperty UpdateProperties;
  KFbxProperty TrackUpdatedProperties;
  KFbxProperty ForceCopy;
  KFbxProperty CopyFileTimes;

  KFbxProcessorXRefCopy(KFbxKitManager* manager, const char* name) : KFbxProcessor(manager, name) {}

private:
  struct Tracked {
    KFbxProperty property;
    KString previous;
  };
  enum ECopy { eCopied, eFailed, eRefused };
  void PostCopyFailure(KFbxObject* object, const KFbxProperty& property, const KString& source,
                       const KString& destination);
  // Copies the source to the destination (the output folder's name): refused
  // through another user's link, over a link or over a file this processor
  // did not write (unless it holds the source's bytes already); failed when
  // the source is empty or unreadable or the write fails.
  ECopy CopyReference(const KString& folder, const KString& name, const KString& destination, const KString& source);

  // By object, then by property name (byte order): the first value recorded.
  std::map<KFbxObject*, std::map<std::string, Tracked>> mRecord;
  // The copies this processor wrote, which a later copy may replace.
  std::set<std::string> mMade;
};

class KFbxProcessorXRefCopyUserLibrary : public KFbxProcessorXRefCopy {
public:
  static KFbxClassHandle ClassId();
  static KFbxProcessorXRefCopyUserLibrary* Create(KFbxKitManager* manager, const char* name);
  static KFbxProcessorXRefCopyUserLibrary* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  bool ConstructProperties(bool firstOfClass) override;
  bool ShouldCopy(KFbxObject* object, const KFbxProperty& property) override;

  KFbxProperty CopyAllAssets;
  KFbxProperty CopyExternalAssets;
  KFbxProperty CopyAbsoluteUrlAssets;

  KFbxProcessorXRefCopyUserLibrary(KFbxKitManager* manager, const char* name) : KFbxProcessorXRefCopy(manager, name) {}
};

class KFbxProcessorShaderDependency : public KFbxProcessor {
public:
  struct Include {
    KString directive;  // "#include" through the closing delimiter
    KString path;       // resolved
    KString unused;
  };

  static KFbxClassHandle ClassId();
  static KFbxProcessorShaderDependency* Create(KFbxKitManager* manager, const char* name);
  static KFbxProcessorShaderDependency* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  bool ConstructProperties(bool firstOfClass) override;
  // Cleanup first when "CleanupOnDestroy" is on.
  void Destroy(bool recursive, bool dependents) override;

  // Copies the binding table's "DescAbsoluteURL" files and their includes
  // into "RootProcessPath" (a new private folder under $TMPDIR when empty)
  // and points the property at the copies. True for other objects.
  bool ProcessObject(KFbxObject* object) override;
  bool ProcessFile(const char* path);
  virtual bool CollectIncludes(const char* path, std::vector<Include>& includes);
  virtual bool RewriteIncludes(const char* source, const char* copy, const std::vector<Include>& includes);
  // Removes the working folder when this processor made it (links are removed
  // as links, never followed); a folder set from outside is left alone. The
  // property is emptied either way.
  void Cleanup();

  // Hash of a path text in the processed-file table.
  static uint32_t HashPath(const char* text);

  KFbxProperty RootProcessPath;
  KFbxProperty CleanupOnDestroy;
  KFbxProperty AdditionalIncludePaths;

  KFbxProcessorShaderDependency(KFbxKitManager* manager, const char* name) : KFbxProcessor(manager, name) {}

private:
  struct PathHash {
    size_t operator()(const std::string& text) const { return HashPath(text.c_str()); }
  };
  bool ResolveInclude(const std::string& name, std::string& out) const;

  // Source path -> copy path, in the order files were processed.
  std::unordered_map<std::string, std::string, PathHash> mProcessed;
  std::vector<std::string> mProcessedOrder;
  // Folders includes are resolved in, keyed by the file being processed.
  std::vector<std::pair<std::string, std::string>> mRoots;
  std::string mMadeFolder;
};

// Picks shading implementations by render API, shading language and their
// versions ("*": any).
class KFbxImplementationFilter {
public:
  KFbxImplementationFilter(const char* renderApi = "*", const char* renderApiVersion = "*",
                           const char* shadingLanguage = "*", const char* shadingLanguageVersion = "*");
  virtual ~KFbxImplementationFilter() = default;
  // A KFbxImplementation whose "RenderAPI", "RenderAPIVersion",
  // "ShaderLanguage" and "ShaderLanguageVersion" equal the criteria that are
  // not "*".
  virtual bool Accept(const KFbxObject* object) const;
  virtual bool Reject(const KFbxObject* object) const { return !Accept(object); }

  KString RenderApi;
  KString RenderApiVersion;
  KString ShadingLanguage;
  KString ShadingLanguageVersion;
};

// A light, surface material or texture (or derived); false for null.
bool KFbxIsShadingObject(const KFbxObject* object);
// Lights, surface materials, textures and environments (one reference for
// the caller); null while the classes are not registered.
KFbxMatchCriterion* KFbxShadingObjectCriteria();
