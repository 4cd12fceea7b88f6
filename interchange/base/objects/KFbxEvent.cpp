/*
 * Gives event names process-wide ids and delivers events to the listeners of an emitter. An event
 * class caches its id, and Emit calls the listeners whose id equals the event's. Listeners sit in
 * a circular list whose nodes live inside them, so destroying a listener also unlinks it.
 */
#include "interchange/base/objects/KFbxEvent.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex& EventTypeLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, uint32_t>& EventTypes() {
  static std::map<std::string, uint32_t> types;
  return types;
}

}  // namespace

uint32_t KFbxRegisterEventType(const char* name) {
  std::lock_guard<std::mutex> lock(EventTypeLock());
  auto& types = EventTypes();
  auto found = types.find(name ? name : "");
  if (found != types.end()) return found->second;
  // The first name gets 2, the second 3. Entries are not erased, so ids stay distinct, and 0 is
  // left to mean "not asked yet" in KFbxEventTypeId.
  uint32_t id = uint32_t(types.size()) + 2;
  types.emplace(name ? name : "", id);
  return id;
}

uint32_t KFbxEventTypeId(uint32_t& cached, const char* name) {
  // The registry serialises the first requests; a stored id is final.
  static std::mutex classLock;
  uint32_t id = __atomic_load_n(&cached, __ATOMIC_ACQUIRE);
  if (id != 0) return id;
  std::lock_guard<std::mutex> lock(classLock);
  // Checked again under the lock: another thread may have stored the id while this one waited.
  if (cached == 0) __atomic_store_n(&cached, KFbxRegisterEventType(name), __ATOMIC_RELEASE);
  return cached;
}

KFbxEventRecord::~KFbxEventRecord() = default;

uint32_t KFbxObjectPropertyChanged::TypeId() {
  static uint32_t id = 0;
  return KFbxEventTypeId(id, "KFbxObjectPropertyChanged");
}

struct KFbxEmitter::List {
  KFbxListenerNode sentinel;
  std::recursive_mutex* lock = nullptr;  // made on first emission or teardown

  std::recursive_mutex& Lock() {
    if (!lock) lock = KFbxNew<std::recursive_mutex>();
    return *lock;
  }
};

KFbxListener::~KFbxListener() {
  if (mNode.next) {
    mNode.previous->next = mNode.next;
    mNode.next->previous = mNode.previous;
    mNode.next = mNode.previous = nullptr;
  }
}

bool KFbxEmitter::AddListener(KFbxListener* listener) {
  if (!listener) return false;
  if (!mList) {
    mList = KFbxNew<List>();
    if (!mList) {
      KFbxDelete(listener);
      return false;
    }
    // An empty list is the sentinel linked to itself, so linking and unlinking need no null cases.
    mList->sentinel.next = mList->sentinel.previous = &mList->sentinel;
  }
  KFbxListenerNode& node = listener->mNode;
  node.owner = listener;
  node.previous = mList->sentinel.previous;
  node.next = &mList->sentinel;
  mList->sentinel.previous->next = &node;
  mList->sentinel.previous = &node;
  return true;
}

void KFbxEmitter::RemoveListener(KFbxListener* listener) {
  if (!mList) return;
  for (KFbxListenerNode* node = mList->sentinel.next; node != &mList->sentinel; node = node->next) {
    if (node->owner == listener) {
      // The destructor unlinks the node, so the walk must end here: its next pointer is gone.
      KFbxDelete(listener);
      return;
    }
  }
}

void KFbxEmitter::Emit(const KFbxEventRecord& event) const {
  if (!mList) return;
  std::lock_guard<std::recursive_mutex> lock(mList->Lock());
  uint32_t type = event.GetTypeId();
  for (KFbxListenerNode* node = mList->sentinel.next; node != &mList->sentinel; node = node->next)
    if (node->owner->GetEventTypeId() == type) node->owner->HandleEvent(event);
}

void KFbxEmitter::DestroyListeners() {
  if (!mList) return;
  {
    // Each deletion unlinks the first node, which ends the loop. The inner scope releases the
    // guard before the mutex is deleted.
    std::lock_guard<std::recursive_mutex> lock(mList->Lock());
    while (mList->sentinel.next != &mList->sentinel)
      KFbxDelete(mList->sentinel.next->owner);
  }
  KFbxDelete(mList->lock);
  KFbxDelete(mList);
  mList = nullptr;
}
