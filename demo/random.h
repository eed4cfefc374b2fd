// random.h: the uniform random value every effect draws: one rand() call, its low 16 bits / 65536.
#pragma once

#include <cstdlib>

inline double uniformRandom() { return (std::rand() & 0xFFFF) / 65536.0; }
