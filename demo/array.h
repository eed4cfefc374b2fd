// array.h: a growable array of plain elements, copied bitwise; the array owns its storage.
#pragma once

#include <climits>
#include <cstdint>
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
  // appended. Storage that cannot grow leaves nothing sensible to go on with: the program stops with a
  // message.
  void append(T value) {
    if (length >= allocLength) {
      int n = doubledCapacity();
      if (n == 0) stop("An array of", length, "elements cannot double its capacity");
      if (!reallocate(n)) stop("Out of memory growing an array to", n, "elements");
    }
    data[length++] = value;
  }

  // As append, but storage that cannot grow (memory exhausted, or a capacity beyond an int) leaves the
  // array as it was and gives false.
  bool tryAppend(T value) {
    if (length >= allocLength) {
      int n = doubledCapacity();
      if (n == 0 || !reallocate(n)) return false;
    }
    data[length++] = value;
    return true;
  }

  // Grows the capacity to exactly newSize when it is smaller; never shrinks. New elements are not
  // initialised. A negative size, or storage that cannot grow, stops the program with a message.
  void setLength(int newSize) {
    if (newSize < 0) stop("An array cannot have the negative length", newSize, "");
    if (allocLength < newSize && !reallocate(newSize))
      stop("Out of memory growing an array to", newSize, "elements");
    length = newSize;
  }

  T& operator[](int pos) { return data[pos]; }
  const T& operator[](int pos) const { return data[pos]; }

 private:
  // The capacity of a full array's next growth: 1 when empty, else twice the length; 0 when that does
  // not fit in an int.
  int doubledCapacity() const {
    if (length == 0) return 1;
    return length <= INT_MAX / 2 ? 2 * length : 0;
  }

  // Moves the contents into storage of n elements; false, with nothing changed, when there is none.
  bool reallocate(int n) {
    if (size_t(n) > SIZE_MAX / sizeof(T)) return false;
    void* p = std::realloc(static_cast<void*>(data), sizeof(T) * size_t(n));
    if (!p) return false;
    data = static_cast<T*>(p);
    allocLength = n;
    return true;
  }

  [[noreturn]] static void stop(const char* before, int n, const char* after) {
    std::fprintf(stderr, "%s %d%s%s\n", before, n, *after ? " " : "", after);
    std::exit(1);
  }
};
