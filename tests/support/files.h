// files.h: small file and program helpers the tests share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The whole file, empty when it cannot be read.
std::string readText(const std::string& path);
std::vector<uint8_t> readFile(const std::string& path);

// Whether the shell finds the program on PATH.
bool onPath(const char* program);
