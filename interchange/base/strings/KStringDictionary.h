#pragma once
// KStringDictionary: sorted table of NUL-terminated keys to untyped pointers in
// one array that grows by whole blocks. Keys are private copies; values are
// neither owned nor freed. Equal keys may occur several times. Without case
// sensitivity (the default) keys compare ignoring ASCII case.

class KStringDictionary {
public:
  struct Entry {
    char* key;
    void* value;
  };

  explicit KStringDictionary(int blockSize = 20);
  ~KStringDictionary();
  KStringDictionary(const KStringDictionary&) = delete;
  KStringDictionary& operator=(const KStringDictionary&) = delete;

  // Frees every key copy and the array.
  void Clear();
  // Inserts a copy of the key before all equal keys. False when memory runs out
  // or the key is null (nothing changed).
  bool Add(const char* key, void* value);
  // Some entry with an equal key: its value and index; null and -1 when absent.
  void* Find(const char* key, int* index = nullptr);
  // Null for an index outside [0, count); the out key is then untouched.
  void* GetAt(int index, const char** key = nullptr);
  // Address of the value slot; the index must lie within [0, count).
  void** GetValueSlot(int index);
  // The index must lie within [0, count).
  void RemoveAt(int index);
  bool Remove(const char* key);
  void Sort();

  int GetCount() const { return mCount; }
  int GetCapacity() const { return mBlocks * mBlockSize; }
  void SetCaseSensitive(bool caseSensitive);
  bool IsCaseSensitive() const { return mCaseSensitive; }

private:
  int CompareKeys(const char* a, const char* b) const;

  Entry* mEntries = nullptr;
  int mCount = 0;
  int mBlocks = 0;
  int mBlockSize;
  bool mCaseSensitive = false;
  bool mNeedsSort = false;
};
