#pragma once

// What mingw's C library lacks and the engine uses (WindowsLibc.cpp).

#include <cstddef>

extern "C" void* memrchr(const void* bytes, int byte, std::size_t size);

// Called once by the platform, so that the multibyte functions of UTF-8 beside it are linked in
// before the C library's, whoever uses the standard library's paths.
extern "C" void padwright_multibyte_is_utf8();
