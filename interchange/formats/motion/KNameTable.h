#pragma once
// KNameTable: keeps names unique by appending a number. Names are equal when
// they match without regard to case, but a name is only compared with the
// names of its bucket (the sum of its character codes, masked), so names
// differing in case usually both stay as they are.

#include <deque>
#include <string>
#include <vector>

class KNameTable {
public:
  // 2^bits buckets (2 when bits < 1); the slot list grows by itself, so the
  // growth step is not needed.
  KNameTable(int bits, int growthStep);

  // The text stored for the name: trimmed of blanks ("Default" when nothing
  // is left), numbered when already present ("LHIP" -> "LHIP 1", "RFWT2" ->
  // "RFWT3"). Null for an empty name. Valid until that name is removed or
  // the table cleared: later adds move no stored text.
  const char* AddUnique(const char* name, int key);
  const char* NameOfKey(int key) const;
  int KeyOfName(const char* name) const;
  // "Empty Space" for a free slot, null beyond the slots.
  const char* NameAt(int slot) const;
  bool Remove(const char* name);
  void Clear();

private:
  struct Slot {
    int key = 0;
    std::string text;
  };
  static unsigned SumOf(const std::string& text);
  int Find(const std::string& text) const;
  const char* Store(const std::string& text, int key);

  unsigned mMask;
  std::deque<Slot> mSlots;  // grows at its end without moving its slots
  std::vector<std::vector<int>> mBuckets;
};
