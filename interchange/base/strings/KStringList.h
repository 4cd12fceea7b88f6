#pragma once
// KStringList: an ordered list of texts, each carrying a 32-bit value, which
// converts to and from one text with the items separated by "~". Objects report
// their type flags in one; readers and writers pass name lists in it. Items are
// owned, made with the kit's allocator.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"

#include <cstdint>

struct KStringListItem {
  KString text;
  int32_t value = 0;
};

class KStringList {
public:
  KStringList() = default;
  KStringList(const KStringList& other);
  KStringList& operator=(const KStringList& other);
  virtual ~KStringList();

  // Replaces the text of an item (its value stays); false when index >= count.
  virtual bool SetStringAt(int index, const char* text);
  // Inserts a new item before index (clipped to the count); answers the
  // position used, -1 when memory runs out.
  virtual int InsertAt(int index, const char* text, int value = 0);
  // index must be below the count.
  virtual void RemoveAt(int index);
  virtual void Clear();
  // Appends every item's text, "~" between two items.
  virtual void GetText(KString& out) const;
  // Clears, then one item (value 0) per piece ended by "~" and one for a
  // non-empty tail.
  virtual void SetText(const char* text);

  bool SetItemText(int index, const char* text) { return SetStringAt(index, text); }
  int Add(const char* text, int value = 0) { return InsertAt(GetCount(), text, value); }
  int GetCount() const { return mItems.GetCount(); }
  const char* GetStringAt(int index) const { return mItems.GetAt(index)->text.Text(); }
  int32_t GetValueAt(int index) const { return mItems.GetAt(index)->value; }
  // First item with that text (case-sensitive), -1 when none.
  int Find(const char* text) const;

private:
  KPtrArray<KStringListItem*> mItems;
};
