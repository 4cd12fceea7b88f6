/*
 * Keeps a singly linked list of items that own handlers and runs them from the head, so the item
 * added last runs first. Deletion goes through release(), which frees an idle item at once but
 * only flags one whose busy count is above zero. runAll() raises that count around each run and
 * completes a flagged deletion afterwards, so a handler may remove its own item. Until then the
 * flagged item stays linked and is still counted by count().
 */
#include "interchange/components/rmUtil/rmThread.h"

bool rmRunHandler::accepts(const void*) const { return false; }
bool rmRunHandler::matches(const void*) const { return false; }

rmRunItem* rmRunList::add(std::unique_ptr<rmRunHandler> handler) {
  auto* item = new rmRunItem;
  item->handler = std::move(handler);
  item->owner = this;
  item->linked = true;
  item->next = mFirst;
  mFirst = item;
  return item;
}

long rmRunList::count() const {
  long n = 0;
  for (rmRunItem* i = mFirst; i; i = i->next)
    ++n;
  return n;
}

rmRunItem* rmRunList::find(const void* value) const {
  for (rmRunItem* i = mFirst; i; i = i->next)
    if (i->handler && i->handler->accepts(value)) return i;
  return nullptr;
}

rmRunItem* rmRunList::findActive(const void* value) const {
  for (rmRunItem* i = mFirst; i; i = i->next)
    if (i->handler && i->handler->matches(value) && !i->deletePending) return i;
  return nullptr;
}

void rmRunList::unlink(rmRunItem* item) {
  for (rmRunItem** p = &mFirst; *p; p = &(*p)->next)
    if (*p == item) {
      *p = item->next;
      break;
    }
  item->linked = false;
}

void rmRunList::release(rmRunItem* item) {
  // The field is cleared first, so the nested item is released once even if this item is only
  // flagged now and released again later.
  if (item->nested) {
    rmRunItem* nested = item->nested;
    item->nested = nullptr;
    if (nested->owner) nested->owner->release(nested);
  }
  if (item->busy != 0) {
    item->deletePending = true;
    return;
  }
  if (item->linked) unlink(item);
  delete item;
}

void rmRunList::remove(rmRunItem* item) {
  // The pointer is looked up before use, so null or an item of another list is ignored.
  for (rmRunItem* i = mFirst; i; i = i->next)
    if (i == item) {
      release(item);
      return;
    }
}

void rmRunList::removeMatching(const void* value) {
  rmRunItem* i = mFirst;
  while (i) {
    rmRunItem* next = i->next;
    if (i->handler && i->handler->matches(value) && !i->deletePending) release(i);
    i = next;
  }
}

void rmRunList::clear() {
  while (mFirst) {
    rmRunItem* item = mFirst;
    unlink(item);
    item->busy = 0;
    release(item);
  }
}

void rmRunList::runAll() {
  rmRunItem* item = mFirst;
  while (item) {
    ++item->busy;
    if (!item->deletePending && item->handler) item->handler->run();
    // Read after the run, because the handler may have unlinked the following item, and before
    // release() can free this one.
    rmRunItem* next = item->next;
    if (--item->busy == 0 && item->deletePending) release(item);
    item = next;
  }
}

rmRunItem* rmAddBoundRunHandler(rmRunList& list, void* target, rmBoundRunHandler::Function function) {
  return list.add(std::make_unique<rmBoundRunHandler>(target, function));
}
