#pragma once
// KFbxEmbeddedFileCollector: a processor that gathers every file the objects
// of a collection refer to through their "XRefUrl" properties, for writers
// that embed media. Each reference the manager's external-reference table
// resolves (against the object's document) is entered under its absolute,
// cleaned path with every (object, property, reference index) that names
// it. Properties whose hierarchical name is in the skipped set are left out;
// a member that is itself a collection is walked in turn.

#include "interchange/base/documents/KFbxProcessor.h"

#include <map>
#include <set>
#include <string>
#include <utility>

class KFbxIOSettings;

class KFbxEmbeddedFileCollector : public KFbxProcessor {
public:
  // (property hierarchical name, reference index), ordered by name, then index.
  using Use = std::pair<std::string, int>;
  struct FileRecord {
    KString url;  // the reference as the property holds it, cleaned
    std::map<const KFbxObject*, std::set<Use>> users;
  };
  using FileTable = std::map<std::string, FileRecord>;

  // The class is registered with the kit on first use.
  static KFbxClassHandle ClassId();
  static KFbxEmbeddedFileCollector* Create(KFbxKitManager* manager, const char* name,
                                           const std::set<std::string>& skipped = {});
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // The object's file references; a collection is then processed (its
  // answer is returned), anything else answers true.
  bool ProcessObject(KFbxObject* object) override;
  // A collection already being walked (a cycle) is refused.
  bool BeginProcess(KFbxObject* collection) override;
  bool EndProcess(KFbxObject* collection) override;
  // The record of an absolute path, made empty when new.
  FileRecord& FindOrAddFile(const KString& path);

  const FileTable& GetFiles() const { return mFiles; }
  const std::set<std::string>& GetSkippedProperties() const { return mSkipped; }
  void SetSkippedProperties(const std::set<std::string>& skipped) { mSkipped = skipped; }

  KFbxEmbeddedFileCollector(KFbxKitManager* manager, const char* name) : KFbxProcessor(manager, name) {}

private:
  void CollectProperty(KFbxObject* object, const KFbxProperty& property);

  std::set<std::string> mSkipped;
  FileTable mFiles;
  std::set<const KFbxObject*> mWalking;  // the collections of the current walk
};

// The property names listed under "Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties"
// (the string values of its children); empty without settings or list.
std::set<std::string> KFbxEmbeddedSkippedProperties(const KFbxIOSettings* settings);
