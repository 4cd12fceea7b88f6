#pragma once
// Small questions and clean-ups that writers and readers ask of kit objects:
// is an object or one channel animated, removal of polygons that repeat a
// control point, overridden property flags, and the scopes the FBX readers
// use to undo a temporary change.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxProperty.h"

class KFbxNode;
class KFbxObject;
class KFbxScene;

// True when some animatable property (flag 1) of the object has, as its
// first curve-node source, a node one of whose channels' first curve holds
// a key. False for null.
bool KFbxIsObjectAnimated(KFbxObject* object);
// The same for one property and channel (by names); false when either is
// missing.
bool KFbxIsChannelAnimated(KFbxObject* object, const char* propertyName, const char* channelName);
// Removes from every mesh of the scene the polygons that use one control
// point twice; the nodes of the meshes that lost any, in walk order (parents
// before children), each once.
KPtrArray<KFbxNode*> KFbxRemoveDegeneratePolygons(KFbxScene* scene);
// True when any of the 16 flags is set on the property itself, not inherited.
bool KFbxPropertyHasOverriddenFlags(const KFbxProperty& property);

// Ends the name index of a property page when it goes out of scope.
class KFbxNameIndexScope {
public:
  explicit KFbxNameIndexScope(const KFbxPropertyRef& page) : mPage(page) {}
  ~KFbxNameIndexScope() { mPage.EndNameIndex(); }
  KFbxNameIndexScope(const KFbxNameIndexScope&) = delete;
  KFbxNameIndexScope& operator=(const KFbxNameIndexScope&) = delete;

private:
  KFbxPropertyRef mPage;
};

// Writes a saved setting back through the object's setter when it goes out
// of scope (nothing for a null object).
template <typename Object, typename Value> class KFbxValueRestoreScope {
public:
  using Setter = void (Object::*)(Value);
  KFbxValueRestoreScope(Object* object, Setter setter, Value saved) : mObject(object), mSetter(setter), mSaved(saved) {}
  ~KFbxValueRestoreScope() {
    if (mObject) (mObject->*mSetter)(mSaved);
  }
  KFbxValueRestoreScope(const KFbxValueRestoreScope&) = delete;
  KFbxValueRestoreScope& operator=(const KFbxValueRestoreScope&) = delete;

private:
  Object* mObject;
  Setter mSetter;
  Value mSaved;
};
