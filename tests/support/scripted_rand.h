// scripted_rand.h: the tests' own rand, which hands out chosen values in place of the C library's, so
// that a test knows every value the effects and the scene camera draw.
#pragma once

#include <cstddef>
#include <vector>

// While a RandScript lives, rand() returns its values in turn; once they are used up, and whenever no
// script is set, rand() is the library's own sequence (srand still seeds it).
class RandScript {
 public:
  explicit RandScript(std::vector<int> values);
  ~RandScript();
  RandScript(const RandScript&) = delete;
  RandScript& operator=(const RandScript&) = delete;

  // How many of the values rand() has returned so far.
  size_t used() const;
};

// The rand value that gives the uniform draw u (a multiple of 1/65536), under high bits that the
// uniform value must drop.
inline int drawOf(double u) { return int(0x2B5E0000u | unsigned(u * 65536)); }
