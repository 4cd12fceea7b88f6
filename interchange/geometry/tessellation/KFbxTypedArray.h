#pragma once
// Growable array whose element type is described at run time by a traits
// record (size, copy, destroy, distance), so one implementation serves the
// integer, pointer and point arrays of the tessellation code. Storage comes
// from the C heap, not the kit's allocation hooks.
#include <cstdint>

namespace KFbxTess {

// Element descriptor. Any function may be null; the step is then skipped.
struct KFbxTypedArrayTraits {
  void (*copyOne)(void* dst, const void* src);
  void (*copyMany)(void* dst, const void* src, int n);
  void (*destroyOne)(void* element);
  void (*destroyMany)(void* first, int n);
  int (*distance)(const void* end, const void* begin);
  int32_t elementSize;
};

// Descriptors of the element kinds used here.
extern const KFbxTypedArrayTraits kTypedArrayInt32;    // 4-byte integers
extern const KFbxTypedArrayTraits kTypedArrayPointer;  // object pointers
extern const KFbxTypedArrayTraits kTypedArrayVec2;     // two doubles
extern const KFbxTypedArrayTraits kTypedArrayVec3;     // three doubles

class KFbxTypedArray {
public:
  using Construct = void (*)(void* element);
  using ConstructWith = void (*)(void* element, const void* argument);
  using ConstructMany = void (*)(void* first, int n);

  explicit KFbxTypedArray(const KFbxTypedArrayTraits* traits) : traits(traits) {}
  KFbxTypedArray(const KFbxTypedArray& other) : traits(other.traits) { Append(other); }
  KFbxTypedArray& operator=(const KFbxTypedArray& other) {
    CopyFrom(other);
    return *this;
  }
  ~KFbxTypedArray() { Destroy(); }

  void InitWithCount(int n, ConstructMany constructMany, const KFbxTypedArrayTraits* t);
  void Assign(int n, const void* value);
  void Clear();
  void Destroy();
  void Reserve(int n);
  void Resize(int n, ConstructMany constructMany = nullptr);
  void ResizeWith(int n, const void* value);
  void* PushBack(const void* value);
  void* PushBackWith(Construct construct);
  void* PushBackWith(ConstructWith construct, const void* argument);
  void* PushBackWord(uint32_t value);
  void* PushBackRaw();
  void Append(const KFbxTypedArray& other);
  void* Insert(void* position, const void* value);
  void* InsertWith(void* position, Construct construct);
  void* InsertWith(void* position, ConstructWith construct, const void* argument);
  void* InsertWord(void* position, uint32_t value);
  void* InsertRaw(void* position);
  void InsertCopies(void* position, int n, const void* value);
  void InsertRange(void* position, const void* begin, const void* end,
                   int (*distance)(const void*, const void*) = nullptr,
                   void (*copyMany)(void*, const void*, int) = nullptr);
  void AssignRange(const void* begin, const void* end);
  void PopBack();
  void Erase(void* position);
  void EraseRange(void* begin, void* end);
  void CopyFrom(const KFbxTypedArray& other);
  void CopyConstruct(const KFbxTypedArray& other);
  void Swap(KFbxTypedArray& other);

  int Count() const { return count; }
  int Capacity() const { return capacity; }
  void* Data() const { return data; }
  const KFbxTypedArrayTraits* Traits() const { return traits; }
  void* At(int i) const { return static_cast<char*>(data) + static_cast<int64_t>(i) * traits->elementSize; }
  template <class T> T& Get(int i) const { return *static_cast<T*>(At(i)); }

private:
  char* Bytes() const { return static_cast<char*>(data); }
  int IndexOf(const void* p) const;
  void SetCapacity(int n);
  void GrowByOne();
  // Opens a gap of n elements at index; returns the gap's address.
  void* OpenGap(int index, int n, bool growByOne);

  void* data = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  const KFbxTypedArrayTraits* traits;
};

// Destroys an array of any element kind (forwards to Destroy).
void DestroyTypedArray(KFbxTypedArray& array);

}  // namespace KFbxTess
