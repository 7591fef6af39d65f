#pragma once

// What mingw's C library lacks and the engine uses (WindowsLibc.cpp).

#include <cstddef>

extern "C" void* memrchr(const void* bytes, int byte, std::size_t size);
