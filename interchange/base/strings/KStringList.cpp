/*
 * Holds each text and its value in a separately allocated item that the list owns and reaches
 * through a pointer array. Items enter through InsertAt, and removal frees the item before its
 * pointer leaves the array. Copying clears the target and then inserts item by item.
 */
#include "interchange/base/strings/KStringList.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cstring>

KStringList::KStringList(const KStringList& other) { *this = other; }

KStringList& KStringList::operator=(const KStringList& other) {
  // Without this test Clear would empty the source before it is copied.
  if (this == &other) return *this;
  Clear();
  for (int i = 0; i < other.GetCount(); ++i)
    InsertAt(GetCount(), other.GetStringAt(i), other.GetValueAt(i));
  return *this;
}

KStringList::~KStringList() {
  for (int i = 0; i < mItems.GetCount(); ++i)
    KFbxDelete(mItems.GetAt(i));
  mItems.Clear();
}

bool KStringList::SetStringAt(int index, const char* text) {
  if (index < 0 || index >= GetCount()) return false;
  mItems.GetAt(index)->text = text;
  return true;
}

int KStringList::InsertAt(int index, const char* text, int value) {
  KStringListItem* item = KFbxNew<KStringListItem>();
  if (!item) return -1;
  item->text = text;
  item->value = value;
  int position = mItems.InsertAt(index, item);
  // The array did not take the pointer, so the item still belongs to this method and has to be
  // freed here.
  if (position < 0) KFbxDelete(item);
  return position;
}

void KStringList::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) return;
  KFbxDelete(mItems.GetAt(index));
  mItems.RemoveAt(index);
}

void KStringList::Clear() {
  for (int i = 0; i < mItems.GetCount(); ++i)
    KFbxDelete(mItems.GetAt(i));
  mItems.Clear();
}

void KStringList::GetText(KString& out) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (i > 0) out += "~";
    out += mItems.GetAt(i)->text;
  }
}

void KStringList::SetText(const char* text) {
  Clear();
  if (!text) return;
  const char* start = text;
  for (const char* p = text; *p; ++p) {
    if (*p == '~') {
      InsertAt(GetCount(), KString(start, int(p - start)).Text(), 0);
      start = p + 1;
    }
  }
  // "a~~b~" gives a, an empty item and b; the empty tail after the last separator adds nothing.
  if (*start) InsertAt(GetCount(), start, 0);
}

int KStringList::Find(const char* text) const {
  for (int i = 0; i < GetCount(); ++i)
    if (mItems.GetAt(i)->text == (text ? text : "")) return i;
  return -1;
}
