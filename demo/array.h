// array.h: a growable array of plain elements, copied bitwise; the array owns its storage.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

template <typename T>
struct Array {
  static_assert(std::is_trivially_copyable_v<T>, "Array holds plain data only");

  T* data = nullptr;
  int length = 0;
  int allocLength = 0;

  Array() = default;
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  ~Array() { std::free(data); }

  // Capacity doubles when full (1 when empty). value is copied first, so an element of this array may be
  // appended.
  void append(T value) {
    if (length >= allocLength) grow(length == 0 ? 1 : 2 * length);
    data[length++] = value;
  }

  // Grows the capacity to exactly newSize when it is smaller; never shrinks. New elements are not
  // initialised.
  void setLength(int newSize) {
    if (allocLength < newSize) grow(newSize);
    length = newSize;
  }

  T& operator[](int pos) { return data[pos]; }
  const T& operator[](int pos) const { return data[pos]; }

 private:
  // Running out of memory leaves nothing sensible to draw: the program stops with a message.
  void grow(int n) {
    void* p = std::realloc(static_cast<void*>(data), sizeof(T) * size_t(n));
    if (!p) {
      std::fprintf(stderr, "Out of memory growing an array to %d elements\n", n);
      std::exit(1);
    }
    data = static_cast<T*>(p);
    allocLength = n;
  }
};
