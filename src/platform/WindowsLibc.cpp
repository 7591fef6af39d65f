// What mingw's C library lacks: memrchr, iconv between UTF-8 and the system's code pages, and
// multibyte text in UTF-8. The C library's own mbrtowc and wcrtomb read and write the code page of
// its locale, a single byte for each character in the "C" locale, and the standard library turns
// every narrow std::filesystem::path into a wide one through them: these, linked in their place,
// read and write UTF-8, so that a path made of a std::string of UTF-8 names its file. Characters
// beyond the Basic Multilingual Plane take two UTF-16 units, which one wchar_t cannot hold: they
// are refused.

#include "platform/windows/Missing.h"
#include "platform/windows/iconv.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <windows.h>

extern "C" void* memrchr(const void* bytes, int byte, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(bytes) + size;
    while (p != bytes) {
        if (*--p == static_cast<unsigned char>(byte))
            return const_cast<unsigned char*>(p);
    }
    return nullptr;
}

extern "C" {

void padwright_multibyte_is_utf8() {}

std::size_t mbrtowc(wchar_t* wide, const char* bytes, std::size_t size, std::mbstate_t*)
{
    if (!bytes)
        return 0;
    if (size == 0)
        return static_cast<std::size_t>(-2);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t length = 0;
    char32_t character = 0;
    if (p[0] < 0x80) {
        length = 1;
        character = p[0];
    } else if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        length = 2;
        character = p[0] & 0x1F;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        length = 3;
        character = p[0] & 0x0F;
    } else {
        errno = EILSEQ;
        return static_cast<std::size_t>(-1);
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= size)
            return static_cast<std::size_t>(-2);
        if ((p[i] & 0xC0) != 0x80) {
            errno = EILSEQ;
            return static_cast<std::size_t>(-1);
        }
        character = (character << 6) | (p[i] & 0x3F);
    }
    if ((length == 3 && character < 0x800) || (character >= 0xD800 && character <= 0xDFFF)) {
        errno = EILSEQ;
        return static_cast<std::size_t>(-1);
    }
    if (wide)
        *wide = static_cast<wchar_t>(character);
    return character == 0 ? 0 : length;
}

std::size_t mbrlen(const char* bytes, std::size_t size, std::mbstate_t* state)
{
    return mbrtowc(nullptr, bytes, size, state);
}

std::size_t mbsrtowcs(wchar_t* wide, const char** bytes, std::size_t size, std::mbstate_t* state)
{
    std::size_t count = 0;
    const char* p = *bytes;
    while (!wide || count < size) {
        wchar_t character = 0;
        const std::size_t length = mbrtowc(&character, p, 4, state);
        if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
            errno = EILSEQ;
            return static_cast<std::size_t>(-1);
        }
        if (wide)
            wide[count] = character;
        if (length == 0) {
            if (wide)
                *bytes = nullptr;
            return count;
        }
        p += length;
        ++count;
    }
    *bytes = p;
    return count;
}

std::size_t wcrtomb(char* bytes, wchar_t wide, std::mbstate_t*)
{
    if (!bytes)
        return 1;
    const auto character = static_cast<char32_t>(static_cast<std::uint16_t>(wide));
    if (character >= 0xD800 && character <= 0xDFFF) {
        errno = EILSEQ;
        return static_cast<std::size_t>(-1);
    }
    if (character < 0x80) {
        bytes[0] = static_cast<char>(character);
        return 1;
    }
    if (character < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (character >> 6));
        bytes[1] = static_cast<char>(0x80 | (character & 0x3F));
        return 2;
    }
    bytes[0] = static_cast<char>(0xE0 | (character >> 12));
    bytes[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (character & 0x3F));
    return 3;
}

std::size_t wcsrtombs(char* bytes, const wchar_t** wide, std::size_t size, std::mbstate_t* state)
{
    std::size_t count = 0;
    const wchar_t* p = *wide;
    for (;; ++p) {
        char encoded[4];
        const std::size_t length = wcrtomb(encoded, *p, state);
        if (length == static_cast<std::size_t>(-1))
            return length;
        if (bytes && count + length > size) {
            *wide = p;
            return count;
        }
        if (*p == L'\0') {
            if (bytes) {
                bytes[count] = '\0';
                *wide = nullptr;
            }
            return count;
        }
        if (bytes)
            std::memcpy(bytes + count, encoded, length);
        count += length;
    }
}

} // extern "C"

namespace {

// The code page an iconv name stands for; 0 for none that is known here.
UINT codePageOf(const char* name)
{
    std::string key;
    for (const char* c = name; *c; ++c) {
        if (*c == '/')
            break; // "//TRANSLIT" and the like
        if (*c != '-' && *c != '_' && *c != ' ')
            key += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
    }
    struct Name
    {
        const char* key;
        UINT codePage;
    };
    static constexpr Name kNames[] = {
        {"UTF8", CP_UTF8}, {"ASCII", 20127},     {"USASCII", 20127},  {"LATIN1", 28591}, {"LATIN2", 28592},
        {"LATIN9", 28605}, {"SHIFTJIS", 932},    {"SJIS", 932},       {"MSKANJI", 932},  {"GBK", 936},
        {"GB2312", 936},   {"BIG5", 950},        {"EUCKR", 51949},    {"UHC", 949},      {"KOI8R", 20866},
        {"KOI8U", 21866},  {"MACINTOSH", 10000}, {"MACROMAN", 10000},
    };
    for (const Name& known : kNames) {
        if (key == known.key)
            return known.codePage;
    }
    const auto number = [&key](std::size_t from) -> UINT {
        if (from >= key.size() || key.find_first_not_of("0123456789", from) != std::string::npos)
            return 0;
        return static_cast<UINT>(std::strtoul(key.c_str() + from, nullptr, 10));
    };
    UINT codePage = 0;
    if (key.starts_with("ISO8859")) {
        const UINT part = number(7);
        codePage = part >= 1 && part <= 15 ? 28590 + part : 0;
    } else if (key.starts_with("WINDOWS")) {
        codePage = number(7);
    } else if (key.starts_with("CP") || key.starts_with("IBM")) {
        codePage = number(key.starts_with("CP") ? 2 : 3);
    }
    // Only code pages whose characters are one byte, or two after a lead byte.
    CPINFO info{};
    if (codePage == 0 || codePage == CP_UTF8 || !::IsValidCodePage(codePage) ||
        !::GetCPInfo(codePage, &info) || info.MaxCharSize > 2)
        return 0;
    return codePage;
}

struct Converter
{
    UINT from = 0; // one of the two is CP_UTF8
    UINT to = 0;
    bool doubleByte = false; // the code page's characters may take two bytes
};

// The length of the UTF-8 sequence that starts with lead; 0 when lead starts none.
std::size_t utf8Length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether character is one that iconv's table of page leaves out, where Windows maps it anyway:
// ASCII's upper half (Windows drops the high bit), and the C1 controls that the ANSI pages
// (1250 to 1258) give to the bytes they leave undefined (0x81, 0x8D, ... in windows-1252).
bool undefinedIn(UINT page, wchar_t character)
{
    if (page == 20127)
        return character >= 0x80;
    return page >= 1250 && page <= 1258 && character >= 0x80 && character <= 0x9F;
}

} // namespace

extern "C" iconv_t iconv_open(const char* to, const char* from)
{
    const UINT toPage = codePageOf(to);
    const UINT fromPage = codePageOf(from);
    const bool utf8To = std::string(to) == "UTF-8";
    const bool utf8From = std::string(from) == "UTF-8";
    auto* converter = new Converter;
    if (utf8From && (toPage != 0 || utf8To)) {
        *converter = {CP_UTF8, utf8To ? CP_UTF8 : toPage};
    } else if (utf8To && fromPage != 0) {
        *converter = {fromPage, CP_UTF8};
    } else {
        delete converter;
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    CPINFO info{};
    const UINT page = converter->from == CP_UTF8 ? converter->to : converter->from;
    converter->doubleByte = page != CP_UTF8 && ::GetCPInfo(page, &info) && info.MaxCharSize == 2;
    return converter;
}

extern "C" int iconv_close(iconv_t descriptor)
{
    delete static_cast<Converter*>(descriptor);
    return 0;
}

extern "C" std::size_t
iconv(iconv_t descriptor, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft)
{
    const Converter& converter = *static_cast<const Converter*>(descriptor);
    if (!in || !*in)
        return 0; // no shift states
    while (*inLeft > 0) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(*in);
        // One character: its bytes in the source, then as UTF-16.
        std::size_t length = 1;
        if (converter.from == CP_UTF8) {
            length = utf8Length(bytes[0]);
            if (length == 0) {
                errno = EILSEQ;
                return static_cast<std::size_t>(-1);
            }
        } else if (converter.doubleByte && ::IsDBCSLeadByteEx(converter.from, bytes[0])) {
            length = 2;
        }
        if (length > *inLeft) {
            errno = EINVAL;
            return static_cast<std::size_t>(-1);
        }
        wchar_t wide[2];
        const int units = ::MultiByteToWideChar(converter.from, MB_ERR_INVALID_CHARS, *in,
                                                static_cast<int>(length), wide, 2);
        const UINT page = converter.from == CP_UTF8 ? converter.to : converter.from;
        if (units <= 0 ||
            (converter.from != CP_UTF8 &&
             (undefinedIn(page, wide[0]) || (page == 20127 && bytes[0] >= 0x80))) ||
            (converter.to != CP_UTF8 && undefinedIn(page, wide[0]))) {
            errno = EILSEQ;
            return static_cast<std::size_t>(-1);
        }
        char encoded[8];
        BOOL unmapped = FALSE;
        const bool toUtf8 = converter.to == CP_UTF8;
        const int written =
            ::WideCharToMultiByte(converter.to, toUtf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, units, encoded,
                                  sizeof encoded, nullptr, toUtf8 ? nullptr : &unmapped);
        if (written <= 0 || unmapped) {
            errno = EILSEQ;
            return static_cast<std::size_t>(-1);
        }
        if (static_cast<std::size_t>(written) > *outLeft) {
            errno = E2BIG;
            return static_cast<std::size_t>(-1);
        }
        std::memcpy(*out, encoded, static_cast<std::size_t>(written));
        *out += written;
        *outLeft -= static_cast<std::size_t>(written);
        *in += length;
        *inLeft -= length;
    }
    return 0;
}
