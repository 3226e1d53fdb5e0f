#pragma once

#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kw::render {

// The allocator of the rasterizer's sample and pixel buffers: memory comes
// from calloc and elements made without a value are left as they lie. A
// buffer of a fresh allocation therefore reads as zeros without having been
// written: a large one is fresh pages of the kernel, which are zero already
// and are only touched where something is drawn. Only a fresh allocation
// holds zeros: a buffer that grows within its capacity holds whatever was
// there, so the users make a new vector when they need one that reads as
// zeros.
template <class T>
struct RigAllocator {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  using value_type = T;

  RigAllocator() noexcept = default;
  template <class U>
  RigAllocator(const RigAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    void* p = std::calloc(n == 0 ? 1 : n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }

  // Default-initialised: no value written.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const RigAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using RigVector = std::vector<T, RigAllocator<T>>;

// The allocator of buffers that are written whole before they are read
// (a texture's levels, decoded or averaged into): the standard allocator,
// without the zeros a vector writes into new elements. Textures stay with
// the standard allocator's memory: drawn from calloc's, the frames measured
// a tenth slower.
template <class T>
struct RigUnclearedAllocator : std::allocator<T> {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  template <class U>
  struct rebind {
    using other = RigUnclearedAllocator<U>;
  };

  RigUnclearedAllocator() noexcept = default;
  template <class U>
  RigUnclearedAllocator(const RigUnclearedAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T>
using RigUnclearedVector = std::vector<T, RigUnclearedAllocator<T>>;

}  // namespace kw::render
