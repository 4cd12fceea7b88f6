#pragma once
// Plug-ins of the kit. A plug-in loader loads plug-in libraries, whose
// registration entry adds plug-in modules to the loader's ring; LoadPlugins
// initialises every registered module and destroys those that fail,
// UnloadPlugins terminates and destroys them all and unloads the libraries.
// Loaders are made with KFbxNew and, once handed to a kit manager, belong to
// it. Used from the manager's thread only.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxEvent.h"
#include "interchange/base/strings/KString.h"
#include "interchange/base/strings/KStringList.h"

#include <cstdint>

class KFbxKitManager;
class KFbxObject;
class KFbxPluginLoader;
class KFbxPluginModule;

// What a loader hands to its libraries and modules.
struct KFbxPluginContext {
  KFbxEmitter* emitter = nullptr;
  KFbxKitManager* manager = nullptr;
  // The loader whose ring receives the registered modules.
  KFbxPluginLoader* container = nullptr;
};

// A node of a loader's module ring; the ring's sentinel has no owner.
struct KFbxPluginNode {
  KFbxPluginNode* next = nullptr;
  KFbxPluginNode* previous = nullptr;
  KFbxPluginModule* owner = nullptr;
};

// The registration entry of a plug-in library ("FBXPluginRegistration"):
// registers the library's plug-ins with container->AddPlugin.
using KFbxPluginRegistrationEntry = void (*)(KFbxPluginLoader* container, void* library);

// Two texts given together; a plug-in's definition: its name, then its
// version.
struct KFbxStringPair {
  KString first;
  KString second;
};

// Base of every plug-in module; modules are made by their library and end
// through DestroyModule. The definition is the plug-in's name and version;
// the value is an int32 the library gives its module.
class KFbxPluginModule {
public:
  KFbxPluginModule(const KFbxStringPair& definition, int32_t value = 0);
  KFbxPluginModule(const char* name, const char* version, int32_t value = 0);
  KFbxPluginModule(const KFbxPluginModule&) = delete;
  KFbxPluginModule& operator=(const KFbxPluginModule&) = delete;

  // The plug-in's own start and stop.
  virtual bool SpecificInitialize() = 0;
  virtual bool SpecificTerminate() = 0;
  // Writer hooks: before a scene is written, with the plug-in's parameter
  // object, after the scene was written.
  virtual void BeforeWrite(KFbxObject*) {}
  virtual void WriteParametersHook(KFbxObject*) {}
  virtual void AfterWrite(KFbxObject*) {}
  // Reader hooks; the reader calls ReadParametersHook with the parameter object
  // it read.
  virtual void BeforeRead(KFbxObject*) {}
  virtual void ReadParametersHook(KFbxObject*) {}
  virtual void AfterRead(KFbxObject*) {}
  // Deletes a settings object still held and leaves the ring.
  virtual ~KFbxPluginModule();
  // Destroys and frees the plug-in (as it was allocated by its library).
  virtual void DestroyModule() = 0;

  // Once: keeps the context, makes a "PluginSettings" object in the
  // context's manager and answers SpecificInitialize; an initialised module
  // answers true.
  bool Initialize(const KFbxPluginContext& context);
  // False when not initialised; otherwise SpecificTerminate's answer. The
  // settings object is left to the manager.
  bool Terminate();
  bool IsInitialized() const { return mInitialized; }
  // The name and version together; the manager and the FBX writer and
  // reader find a plug-in by both.
  const KFbxStringPair& GetDefinition() const { return mDefinition; }
  const KString& GetName() const { return mDefinition.first; }
  const KString& GetVersion() const { return mDefinition.second; }
  int32_t GetValue() const { return mValue; }
  KFbxObject* GetSettings() const { return mSettings; }
  const KFbxPluginContext& GetContext() const { return mContext; }

private:
  friend class KFbxPluginLoader;
  KFbxPluginNode mNode;
  bool mInitialized = false;
  KFbxPluginContext mContext;
  KFbxStringPair mDefinition;
  int32_t mValue = 0;
  KFbxObject* mSettings = nullptr;
};

class KFbxPluginLoader : public KFbxEmitter {
public:
  // Status values.
  enum EStatus { eAllStarted = 0, eNoPlugin = 1, eAllFailed = 2, eSomeFailed = 3 };

  KFbxPluginLoader(const KFbxPluginLoader&) = delete;
  KFbxPluginLoader& operator=(const KFbxPluginLoader&) = delete;
  // Destroys every module still registered.
  virtual ~KFbxPluginLoader();
  // Loads the libraries; their entries register modules in the context's
  // container. True when at least one library registered.
  virtual bool Load(const KFbxPluginContext& context) = 0;
  // Frees the libraries; a second call does nothing.
  virtual void Unload() = 0;

  // Keeps a copy of context (a null emitter becomes this loader's, a null
  // container this loader), loads the libraries, initialises every
  // registered module and destroys those that fail; answers the status.
  int32_t LoadPlugins(const KFbxPluginContext& context);
  // Terminates, then destroys, every module and unloads the libraries;
  // nothing when every module failed to initialise (status 2).
  void UnloadPlugins();
  int32_t GetStatus() const { return mStatus; }
  const KFbxPluginContext& GetContext() const { return mContext; }

  // Links the plug-in at the end of the ring (nothing for null or a plug-in
  // already in a ring).
  void AddPlugin(KFbxPluginModule* plugin);
  // Unlinks the plug-in's node; nothing when it is not in this ring.
  void RemovePlugin(KFbxPluginModule* plugin);
  int GetPluginCount() const;
  // In ring order; null outside 0..count-1.
  KFbxPluginModule* GetPlugin(int index) const;
  // Paths of the libraries refused because they could not be loaded or lack
  // the registration entry (those are unloaded at once).
  int GetRefusedCount() const { return mRefused.GetCount(); }
  const char* GetRefused(int index) const { return mRefused.GetStringAt(index); }

protected:
  // Never loaded: status 1, container this loader.
  KFbxPluginLoader();
  // Runs a library's registration entry with the context's container;
  // false (nothing called) when the library has no entry.
  bool RegisterLibrary(void* library, const KFbxPluginContext& context);

  KStringList mRefused;

private:
  static void Unlink(KFbxPluginNode& node);
  void DestroyAll();

  KFbxPluginNode mRing;
  int32_t mStatus = eNoPlugin;
  KFbxPluginContext mContext;
};

// Loads every library of a folder with a given extension (exact,
// case-sensitive, without the dot), in byte order of the file names.
class KFbxPluginDirectoryLoader : public KFbxPluginLoader {
public:
  KFbxPluginDirectoryLoader(const char* folder, const char* extension);
  ~KFbxPluginDirectoryLoader() override;
  bool Load(const KFbxPluginContext& context) override;
  void Unload() override;
  int GetLibraryCount() const { return mLibraries.GetCount(); }

private:
  KString mFolder;
  KString mExtension;
  KPtrArray<void*> mLibraries;
};

// Loads one library file.
class KFbxPluginFileLoader : public KFbxPluginLoader {
public:
  explicit KFbxPluginFileLoader(const char* path);
  ~KFbxPluginFileLoader() override;
  // False at once when the library is loaded already.
  bool Load(const KFbxPluginContext& context) override;
  void Unload() override;
  bool IsLoaded() const { return mLibrary != nullptr; }

private:
  KString mPath;
  void* mLibrary = nullptr;
};
