#pragma once
// Reference-counted base of the storage client's connection and reply objects,
// and the holder that keeps one reference.

#include <atomic>
#include <cstdint>
#include <utility>

namespace zp {
inline namespace storage {

namespace aws {

// Base of every reference-counted object of the storage client. The count is
// atomic: a connection may be handed from a pool on one thread to a user on
// another, and a holder may be dropped on either.
class SmartObject {
public:
  SmartObject() = default;
  SmartObject(const SmartObject&) = delete;
  SmartObject& operator=(const SmartObject&) = delete;
  virtual ~SmartObject() = default;

  // Deletes the object through its virtual destructor; a null object is ignored.
  static void destroy(SmartObject* object) { delete object; }

  void addRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; destroys the object when it was the last.
  void release() {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(this);
  }
  std::int32_t refCount() const { return refCount_.load(std::memory_order_acquire); }

private:
  std::atomic<std::int32_t> refCount_{0};
};

// Holds one reference to a SmartObject (or a class derived from it). A fresh object
// put into a CountedRef has the count 1; dropping the last CountedRef deletes it.
template <class T> class CountedRef {
public:
  CountedRef() = default;
  explicit CountedRef(T* object) : object_(object) {
    if (object_) object_->addRef();
  }
  CountedRef(const CountedRef& other) : object_(other.object_) {
    if (object_) object_->addRef();
  }
  CountedRef(CountedRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <class U> CountedRef(const CountedRef<U>& other) : object_(other.get()) {
    if (object_) object_->addRef();
  }
  ~CountedRef() { reset(); }

  CountedRef& operator=(CountedRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }

  void reset() {
    if (T* old = std::exchange(object_, nullptr)) old->release();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

private:
  T* object_ = nullptr;
};

}  // namespace aws

}  // namespace storage
}  // namespace zp
