#pragma once

// iconv for Windows, over the system's code pages (WindowsLibc.cpp): conversions between UTF-8 and
// one single-byte or double-byte code page, named as iconv names them ("WINDOWS-1252", "CP850",
// "ISO-8859-15", "SHIFT_JIS"). Errors as iconv's: EILSEQ, EINVAL for a cut character, E2BIG.

#include <cstddef>

using iconv_t = void*;

extern "C" {
iconv_t iconv_open(const char* to, const char* from);
std::size_t iconv(iconv_t descriptor, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft);
int iconv_close(iconv_t descriptor);
}
