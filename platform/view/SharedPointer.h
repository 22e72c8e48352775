#pragma once

// A holder of one reference to a CBaseObject (or to any class with remember/forget).

#include <utility>

namespace VSTGUI {

template <class T>
class SharedPointer {
 public:
  SharedPointer() = default;
  // Takes a new reference; with remember = false it adopts the caller's reference instead.
  SharedPointer(T* object, bool remember = true) : ptr(object) {
    if (ptr && remember) ptr->remember();
  }
  SharedPointer(const SharedPointer& other) : SharedPointer(other.ptr) {}
  SharedPointer(SharedPointer&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
  template <class U>
  SharedPointer(const SharedPointer<U>& other) : SharedPointer(other.get()) {}
  ~SharedPointer() { reset(); }

  SharedPointer& operator=(const SharedPointer& other) { return *this = other.ptr; }
  SharedPointer& operator=(SharedPointer&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(ptr, std::exchange(other.ptr, nullptr));
      if (old) old->forget();
    }
    return *this;
  }
  SharedPointer& operator=(T* object) {
    if (object) object->remember();
    T* old = std::exchange(ptr, object);
    if (old) old->forget();
    return *this;
  }

  void reset() {
    if (T* old = std::exchange(ptr, nullptr)) old->forget();
  }
  T* get() const { return ptr; }
  T* operator->() const { return ptr; }
  T& operator*() const { return *ptr; }
  operator T*() const { return ptr; }
  explicit operator bool() const { return ptr != nullptr; }

 private:
  T* ptr = nullptr;
};

// Wraps a freshly created object without taking another reference: owned(new CFoo(...)).
template <class T>
SharedPointer<T> owned(T* object) {
  return SharedPointer<T>(object, false);
}

}  // namespace VSTGUI
