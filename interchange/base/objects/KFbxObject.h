#pragma once
// KFbxObject: base of every kit object. An object has a class (and optionally a
// different runtime class), a process-wide unique id, names, a root property
// whose page derives from its class page (or, for an instance, from its source
// object's page), an emitter for listeners, and its place among other objects
// through connections of its root property. Objects are made only by their
// class's create function through the kit manager and ended only by Delete.

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxClassHandle.h"
#include "interchange/base/objects/KFbxEvent.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/base/strings/KString.h"
#include "interchange/base/strings/KStringList.h"

#include <cstdint>

class KFbxKitManager;
class KFbxDocument;
class KFbxPeripheral;
class KFbxMessage;
class KFbxStream;
class KFbxImplementationFilter;

// Process-wide teardown flag: set while a scene deletes all of its objects, so
// that Destroy leaves sources and connections alone.
void KFbxSetSceneTeardown(bool on);
bool KFbxIsSceneTeardown();

class KFbxObject : public KFbxEmitter {
public:
  // Flag bit: the content is loaded.
  static constexpr uint32_t eContentLoaded = 0x100000;

  // The handle of the class registered as "KFbxObject".
  static KFbxClassHandle ClassId();
  static KFbxObject* Create(KFbxKitManager* manager, const char* name);
  static KFbxObject* CreateIn(KFbxObject* container, const char* name);

  virtual KFbxClassHandle GetClassId() const { return ClassId(); }
  // Leaves the manager, Destroy, destructor, memory back to the free hook.
  void Delete(bool recursive = false, bool dependents = false);
  virtual KFbxKitManager* GetManager() const;
  virtual bool Is(const KFbxClassHandle& classId) const { return GetClassId().Is(classId); }
  virtual bool IsRuntime(const KFbxClassHandle& classId) const { return GetRuntimeClassId().Is(classId); }
  virtual bool SetRuntimeClassId(const KFbxClassHandle& classId);
  virtual KFbxClassHandle GetRuntimeClassId() const;
  virtual bool HasRuntimeClass() const { return GetRuntimeClassId() != GetClassId(); }
  virtual ~KFbxObject();
  // A hook no class of the kit fills.
  virtual void EmptyHook(KFbxObject*) {}
  // The clean-up stage before the destructor.
  virtual void Destroy(bool recursive, bool dependents);
  // cloneType 0: a new object of the class with this name; 1: an instance
  // (properties derive from this object's); other types: null.
  virtual KFbxObject* Clone(int cloneType = 0, KFbxObject* container = nullptr) const;
  virtual int GetRevision(int mode = 0) const;
  // The object's content (geometry: its arrays) to and from a content stream;
  // the base has none and answers false.
  virtual bool ContentWriteTo(KFbxStream&) const { return false; }
  virtual bool ContentReadFrom(KFbxStream&) { return false; }
  virtual bool GetMarked() const;
  virtual void SetMarked(bool marked);
  virtual KString GetUrl() const;
  virtual bool SetUrl(const char* url);
  // Names and property values from an object of the same class.
  virtual void Copy(const KFbxObject& other);
  virtual void ContentClear() {}
  // The content peer: the document's own content peer (null without a document).
  virtual KFbxPeripheral* GetContentPeer() const;
  KFbxPeripheral* GetPeripheral() const { return GetContentPeer(); }
  // Whether the other object can stand in for this one (the base answers false).
  virtual bool IsCompatible(const KFbxObject* other, const void* option = nullptr) const;
  virtual const char* GetTypeName() const;
  virtual KStringList GetTypeFlags() const { return KStringList(); }
  virtual void SetDocument(KFbxDocument* document);
  virtual bool Construct(const KFbxObject* from);
  // Creates (firstOfClass) or looks up the class's properties; answers
  // whether the object's page should become the class page.
  virtual bool ConstructProperties(bool firstOfClass);
  virtual bool ConnectNotify(const KFbxConnectNotice& notice);
  virtual int IncrementRevision(int mode = 0);
  // Codes: 0 before a write (false refuses), 1 after a write, 2 before a read.
  virtual bool PropertyNotify(int code, const KFbxProperty& property);
  // Whether other holds the same properties (the base answers false).
  virtual bool HasSameProperties(const KFbxObject*, int = 0) const { return false; }
  // The manager's translation of the id (KFbxKitManager::Localize).
  virtual KString Localize(const char* id, const char* defaultText = nullptr) const;

  // Hands the message to the manager's message relay, which emits and
  // releases it; without a manager the message is released at once.
  void SendMessage(KFbxMessage* message) const;

  // Identity.
  bool IsSameClass(const KFbxObject& other) const { return GetClassId() == other.GetClassId(); }
  uint32_t GetUniqueId() const;
  bool GetFlag(uint32_t mask) const { return (GetFlags() & mask) != 0; }
  void SetFlag(uint32_t mask, bool on);
  uint32_t GetFlags() const;
  void SetFlags(uint32_t flags);
  bool IsContentLoaded() const { return GetFlag(eContentLoaded); }
  // 0 failed (no peer, or it refused), 1 loaded now, 2 was loaded already
  // (the content count grows for 1 and 2).
  int LoadContent();
  // 0 not unloaded (no peer, still in use, or refused), 1 unloaded, 2 was not loaded.
  int UnloadContent();
  void AddContentRef();
  // Never below 0.
  void ReleaseContentRef();
  bool HasContentRefs() const;
  // Selection flag (collections select their members through it).
  bool GetSelected() const;
  void SetSelected(bool selected);

  // Names.
  void SetName(const char* name);
  const char* GetName() const;
  void SetInitialAndCurrentName(const char* name);
  const char* GetInitialName() const;
  void SetNameSpace(const KString& nameSpace);
  KString GetNameSpace() const;
  KString GetNameOnly() const;
  // The name space split at separator, innermost part first (empty for an
  // empty name space).
  KStringList GetNameSpaceArray(char separator) const;
  const char* GetNamePrefix() const;
  KString GetNameWithPrefix() const;
  // The current name after its first "::" (the whole name without one).
  KString GetNameWithoutPrefix() const { return KString(StripPrefix(GetName())); }
  static const char* StripPrefix(const char* text);
  static KString StripPrefix(const KString& text) { return KString(StripPrefix(text.Text())); }
  // The text after the last ':' (the whole text without one).
  static const char* StripToLastColon(const char* text);

  // User data: (key, value) pairs.
  void SetUserData(uint32_t key, uint32_t value);
  uint32_t GetUserData(uint32_t key) const;

  // Implementations: the KFbxImplementation objects this object is a source of.
  bool LinkImplementation(KFbxObject* implementation) { return ConnectDstObject(implementation); }
  bool UnlinkImplementation(KFbxObject* implementation);
  // Only for an implementation this object is already linked to.
  bool SetMainImplementation(KFbxObject* implementation);
  KFbxObject* GetMainImplementation() const;
  bool HasMainImplementation() const { return GetMainImplementation() != nullptr; }
  // With a filter, only the implementations it accepts, in destination order.
  int CountImplementations(const KFbxImplementationFilter* filter = nullptr) const;
  KFbxObject* GetImplementation(int index, const KFbxImplementationFilter* filter = nullptr) const;

  // Containment.
  KFbxDocument* GetDocument() const;
  KFbxDocument* GetRootDocument() const;
  // First destination of class KFbxScene / KFbxLibrary (null when none).
  KFbxObject* GetScene() const;
  KFbxObject* GetDestinationScene(int index) const;
  KFbxObject* GetOwnerLibrary() const;

  // Instances.
  bool IsInstance() const;
  KFbxObject* GetInstanceSource() const;
  int GetInstanceCount() const;
  KFbxObject* GetInstance(int index) const;
  bool HasInstances() const { return GetInstanceCount() > 0; }

  // Properties.
  KFbxProperty RootProperty() const { return mRoot; }
  // The root property of the class page (invalid before the class's first
  // object or after its last one).
  KFbxProperty GetClassRootProperty() const;
  void SetClassRootProperty(const KFbxProperty& property);
  KFbxProperty FindProperty(const char* path, bool caseSensitive = true) const;
  // A direct child of the root property by name (inherited properties
  // included); invalid when none. The OfType form also wants that data type.
  KFbxProperty FindPropertyByName(const char* name, bool caseSensitive = true) const;
  KFbxProperty FindPropertyOfType(const char* name, const KFbxDataType& type, bool caseSensitive = true) const;
  KFbxProperty GetFirstProperty() const;
  KFbxProperty GetNextProperty(const KFbxProperty& property) const;
  int GetPropertyCount() const;
  // The index-th plain property the root property is connected to as a
  // source (for a curve node: the property it drives); invalid when none.
  KFbxProperty GetConnectedProperty(int index) const;
  void CopyProperties(const KFbxObject& from);
  bool IsEqual(const KFbxObject& other) const;
  bool IsNotEqual(const KFbxObject& other) const { return !IsEqual(other); }

  // Connections of the root property.
  bool ConnectSrcObject(KFbxObject* object, int type = 0) { return mRoot.ConnectSourceObject(object, type); }
  bool ConnectDstObject(KFbxObject* object, int type = 0) { return mRoot.ConnectDestinationObject(object, type); }
  bool DisconnectSrcObject(KFbxObject* object) { return mRoot.DisconnectSourceObject(object); }
  bool DisconnectDstObject(KFbxObject* object) { return mRoot.DisconnectDestinationObject(object); }
  int GetSrcObjectCount(const KFbxClassHandle* classId = nullptr) const { return mRoot.CountSourceObjects(classId); }
  KFbxObject* GetSrcObject(const KFbxClassHandle* classId = nullptr, int index = 0) const {
    return mRoot.GetSourceObject(classId, index);
  }
  int GetDstObjectCount(const KFbxClassHandle* classId = nullptr) const {
    return mRoot.CountDestinationObjects(classId);
  }
  KFbxObject* GetDstObject(const KFbxClassHandle* classId = nullptr, int index = 0) const {
    return mRoot.GetDestinationObject(classId, index);
  }
  // The first source from startIndex on that passes the class filter (null:
  // every class) and carries that name; null when none.
  KFbxObject* FindSourceObjectByName(const KFbxClassHandle* classId, const char* name, int startIndex = 0) const {
    return mRoot.FindSourceObjectByName(classId, name, startIndex);
  }
  // Drops every connection of the root's point without notification.
  void ClearConnections();

  // Objects are made by their class's create function only (see KFbxCreateObjectOf).
  KFbxObject(KFbxKitManager* manager, const char* name);

private:
  struct Private;
  static void CopyPropertyTree(const KFbxProperty& target, const KFbxProperty& source);

  KFbxProperty mRoot;
  Private* mPrivate = nullptr;
};

// Class casts: the object when it is not null and of the class (or derived).
KFbxObject* KFbxCastToNode(KFbxObject* object);
KFbxObject* KFbxCastToTexture(KFbxObject* object);
KFbxObject* KFbxCastToSurfaceMaterial(KFbxObject* object);

// Create function shape of a class C constructible with (manager, name):
// allocate through the kit, construct, then Construct(source).
template <typename C> KFbxObject* KFbxCreateObjectOf(KFbxKitManager* manager, const char* name,
                                                     const KFbxObject* source, const char*, const char*) {
  void* memory = KFbxAllocate(sizeof(C));
  if (!memory) return nullptr;
  C* object = new (memory) C(manager, name);
  object->Construct(source);
  return object;
}
