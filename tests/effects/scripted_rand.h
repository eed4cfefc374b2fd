// scripted_rand.h: the effects tests' own rand, which hands out chosen values in place of the C
// library's, so that a test knows every value the effects draw.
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
