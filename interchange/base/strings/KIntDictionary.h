#pragma once
// KIntDictionary: sorted table of {32-bit key, pointer value} pairs in one array
// that grows by whole blocks, found by bisection. Keys compare as unsigned
// values (a negative id sorts after every positive one); keys and values may
// repeat. Sorting is deferred to the next lookup. Values are neither owned nor
// freed.

#include <cstdint>

class KIntDictionary {
public:
  struct Entry {
    uint32_t key;
    void* value;
  };

  explicit KIntDictionary(int blockSize = 20);
  ~KIntDictionary();
  // Copies take the block size and every pair of the source, in key order.
  KIntDictionary(const KIntDictionary& other);
  KIntDictionary& operator=(const KIntDictionary& other);

  // Frees the array.
  void Clear();
  // Inserts beside any equal key (an equal key is never replaced). False when
  // memory runs out (nothing changed).
  bool Add(uint32_t key, void* value);
  // Some pair with an equal key: its value and index; null and -1 when absent.
  void* Find(uint32_t key, int* index = nullptr);
  // The pair of the key by bisection without sorting first; null when absent.
  Entry* FindEntry(uint32_t key);
  // False when the key is absent.
  bool SetValue(uint32_t key, void* value);
  // Null for an index outside [0, count); the out key is then untouched.
  void* GetAt(int index, uint32_t* key = nullptr);
  // False for an index outside [0, count).
  bool RemoveAt(int index);
  // Removes one pair of the key; false when the key is absent.
  bool Remove(uint32_t key);
  // Removes every pair holding the value; false when there was none.
  bool RemoveValue(void* value);
  // Swaps key and value of every pair, then sorts. Values must be 32-bit
  // integers carried as pointers: when any is wider, answers false and
  // changes nothing.
  bool Invert();
  bool Sort();

  int GetCount() const { return mCount; }
  int GetCapacity() const { return mBlocks * mBlockSize; }
  int GetBlockSize() const { return mBlockSize; }

private:
  // Position by bisection for an insertion; the table must be sorted.
  int InsertPosition(uint32_t key) const;
  // Index of some pair of the key by bisection; -1 when absent.
  int Search(uint32_t key) const;
  void CopyFrom(const KIntDictionary& other);

  Entry* mEntries = nullptr;  // kit-allocated
  int mCount = 0;
  int mBlocks = 0;
  int mBlockSize;
  bool mNeedsSort = false;
};
