#pragma once
// Typed events, listeners and emitters. Every kit object is an emitter: its
// listener list (and the list's re-entrant lock) is made on the first
// subscription, so an object nobody listens to carries one null pointer.
// Delivery is synchronous, in the order listeners were added. Adding and
// removing listeners take no lock: callers do not do so while another thread
// emits on, or tears down, the same emitter; a handler never removes a listener
// of the emitter delivering to it.

#include "interchange/base/objects/KFbxProperty.h"

#include <cstdint>

// Process-wide registry of event type ids by event name (thread-safe); ids
// start at 2 and are never reused.
uint32_t KFbxRegisterEventType(const char* name);

class KFbxEventRecord {
public:
  virtual ~KFbxEventRecord();
  virtual uint32_t GetTypeId() const = 0;
  virtual const char* GetName() const = 0;
};

// The id of an event class, asked for once under the registry's lock and kept
// in the class's own variable afterwards.
uint32_t KFbxEventTypeId(uint32_t& cached, const char* name);

// "KFbxObjectPropertyChanged": a property value of an object was written.
class KFbxObjectPropertyChanged : public KFbxEventRecord {
public:
  explicit KFbxObjectPropertyChanged(const KFbxProperty& property) : mProperty(property) {}
  static uint32_t TypeId();
  uint32_t GetTypeId() const override { return TypeId(); }
  const char* GetName() const override { return "KFbxObjectPropertyChanged"; }
  const KFbxProperty& GetProperty() const { return mProperty; }

private:
  KFbxProperty mProperty;
};

class KFbxEmitter;

struct KFbxListenerNode {
  KFbxListenerNode* next = nullptr;
  KFbxListenerNode* previous = nullptr;
  class KFbxListener* owner = nullptr;
};

// A listener is made with KFbxNew and belongs to the emitter it is added to,
// which destroys it (RemoveListener or teardown).
class KFbxListener {
public:
  KFbxListener() = default;
  KFbxListener(const KFbxListener&) = delete;
  KFbxListener& operator=(const KFbxListener&) = delete;
  // Unlinks the listener from its list.
  virtual ~KFbxListener();
  virtual uint32_t GetEventTypeId() const = 0;
  virtual void HandleEvent(const KFbxEventRecord& event) = 0;

private:
  friend class KFbxEmitter;
  KFbxListenerNode mNode;
};

class KFbxEmitter {
public:
  KFbxEmitter() = default;
  KFbxEmitter(const KFbxEmitter&) = delete;
  KFbxEmitter& operator=(const KFbxEmitter&) = delete;
  ~KFbxEmitter() { DestroyListeners(); }

  // Takes ownership; false (and the listener destroyed) when the list cannot
  // be made.
  bool AddListener(KFbxListener* listener);
  // Destroys the listener when it is in the list; others are left alone.
  void RemoveListener(KFbxListener* listener);
  void Emit(const KFbxEventRecord& event) const;
  // Destroys every listener, the lock and the list.
  void DestroyListeners();
  bool HasListenerList() const { return mList != nullptr; }

private:
  struct List;
  List* mList = nullptr;
};
