#pragma once
// Plug-ins of the kit. A plug-in holder loads plug-in libraries, whose
// registration entry adds plug-in items to the holder's ring; activation starts
// every registered plug-in and disposes of those that fail, deactivation stops
// and disposes of them all and closes the libraries. Holders are made with
// KFbxNew and, once handed to a kit manager, belong to it. Used from the
// manager's thread only.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxEvent.h"
#include "interchange/base/strings/KString.h"
#include "interchange/base/strings/KStringList.h"

#include <cstdint>

class KFbxKitManager;
class KFbxObject;
class KFbxPluginHolder;
class KFbxPluginItem;

// What a holder hands to its libraries and plug-ins.
struct KFbxPluginContext {
  KFbxEmitter* emitter = nullptr;
  KFbxKitManager* manager = nullptr;
  // The holder whose ring receives the registered plug-ins.
  KFbxPluginHolder* container = nullptr;
};

// A node of a holder's plug-in ring; the ring's sentinel has no owner.
struct KFbxPluginNode {
  KFbxPluginNode* next = nullptr;
  KFbxPluginNode* previous = nullptr;
  KFbxPluginItem* owner = nullptr;
};

// The registration entry of a plug-in library ("FBXPluginRegistration"):
// registers the library's plug-ins with container->AddPlugin.
using KFbxPluginRegistrationEntry = void (*)(KFbxPluginHolder* container, void* library);

// Base of every plug-in; plug-ins are made by their library and end through
// Dispose.
class KFbxPluginItem {
public:
  KFbxPluginItem(const char* name, const char* version);
  KFbxPluginItem(const KFbxPluginItem&) = delete;
  KFbxPluginItem& operator=(const KFbxPluginItem&) = delete;

  // The plug-in's own start and stop.
  virtual bool OnStart() = 0;
  virtual bool OnStop() = 0;
  // Writer hooks: before a scene is written, with the plug-in's parameter
  // object, after the scene was written.
  virtual void BeforeWrite(KFbxObject*) {}
  virtual void WriteParameters(KFbxObject*) {}
  virtual void AfterWrite(KFbxObject*) {}
  // Reader hooks; the reader calls ReadParameters with the parameter object
  // it read.
  virtual void BeforeRead(KFbxObject*) {}
  virtual void ReadParameters(KFbxObject*) {}
  virtual void AfterRead(KFbxObject*) {}
  // Deletes a settings object still held and leaves the ring.
  virtual ~KFbxPluginItem();
  // Destroys and frees the plug-in (as it was allocated by its library).
  virtual void Dispose() = 0;

  // Once: keeps the context, makes a "PluginSettings" object in the
  // context's manager and answers OnStart; a started plug-in answers true.
  bool Start(const KFbxPluginContext& context);
  // False when not started; otherwise OnStop's answer. The settings object
  // is left to the manager.
  bool Stop();
  bool IsStarted() const { return mStarted; }
  const KString& GetName() const { return mName; }
  const KString& GetVersion() const { return mVersion; }
  KFbxObject* GetSettings() const { return mSettings; }
  const KFbxPluginContext& GetContext() const { return mContext; }

private:
  friend class KFbxPluginHolder;
  KFbxPluginNode mNode;
  bool mStarted = false;
  KFbxPluginContext mContext;
  KString mName;
  KString mVersion;
  KFbxObject* mSettings = nullptr;
};

class KFbxPluginHolder : public KFbxEmitter {
public:
  // Status values.
  enum EStatus { eAllStarted = 0, eNoPlugin = 1, eAllFailed = 2, eSomeFailed = 3 };

  KFbxPluginHolder(const KFbxPluginHolder&) = delete;
  KFbxPluginHolder& operator=(const KFbxPluginHolder&) = delete;
  // Disposes of every plug-in still registered.
  virtual ~KFbxPluginHolder();
  // Loads the libraries; their entries register plug-ins in the context's
  // container. True when at least one library registered.
  virtual bool OpenModules(const KFbxPluginContext& context) = 0;
  // Frees the libraries; a second call does nothing.
  virtual void CloseModules() = 0;

  // Keeps a copy of context (a null emitter becomes this holder's, a null
  // container this holder), opens the modules, starts every registered
  // plug-in and disposes of those that fail; answers the status.
  int32_t Activate(const KFbxPluginContext& context);
  // Stops, then disposes of, every plug-in and closes the modules; nothing
  // when every plug-in failed to start (status 2).
  void Deactivate();
  int32_t GetStatus() const { return mStatus; }
  const KFbxPluginContext& GetContext() const { return mContext; }

  // Links the plug-in at the end of the ring (nothing for null or a plug-in
  // already in a ring).
  void AddPlugin(KFbxPluginItem* plugin);
  // Unlinks the plug-in's node; nothing when it is not in this ring.
  void RemovePlugin(KFbxPluginItem* plugin);
  int GetPluginCount() const;
  // In ring order; null outside 0..count-1.
  KFbxPluginItem* GetPlugin(int index) const;
  // Paths of the libraries refused because they could not be loaded or lack
  // the registration entry (those are unloaded at once).
  int GetRefusedCount() const { return mRefused.GetCount(); }
  const char* GetRefused(int index) const { return mRefused.GetStringAt(index); }

protected:
  // Never activated: status 1, container this holder.
  KFbxPluginHolder();
  // Runs a library's registration entry with the context's container;
  // false (nothing called) when the library has no entry.
  bool RegisterLibrary(void* library, const KFbxPluginContext& context);

  KStringList mRefused;

private:
  static void Unlink(KFbxPluginNode& node);
  void DisposeAll();

  KFbxPluginNode mRing;
  int32_t mStatus = eNoPlugin;
  KFbxPluginContext mContext;
};

// Loads every library of a folder with a given extension (exact,
// case-sensitive, without the dot), in byte order of the file names.
class KFbxPluginFolderHolder : public KFbxPluginHolder {
public:
  KFbxPluginFolderHolder(const char* folder, const char* extension);
  ~KFbxPluginFolderHolder() override;
  bool OpenModules(const KFbxPluginContext& context) override;
  void CloseModules() override;
  int GetLibraryCount() const { return mLibraries.GetCount(); }

private:
  KString mFolder;
  KString mExtension;
  KPtrArray<void*> mLibraries;
};

// Loads one library file.
class KFbxPluginFileHolder : public KFbxPluginHolder {
public:
  explicit KFbxPluginFileHolder(const char* path);
  ~KFbxPluginFileHolder() override;
  // False at once when the library is loaded already.
  bool OpenModules(const KFbxPluginContext& context) override;
  void CloseModules() override;
  bool IsLoaded() const { return mLibrary != nullptr; }

private:
  KString mPath;
  void* mLibrary = nullptr;
};
