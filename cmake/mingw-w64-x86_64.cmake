# Cross-building for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix: the POSIX
# threads flavour, which std::thread and std::mutex need). Libraries built for the target (utf8proc,
# GoogleTest) are found below PADWRIGHT_WINDOWS_PREFIX, and only there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PADWRIGHT_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${PADWRIGHT_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PADWRIGHT_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${PADWRIGHT_MINGW}-windres)
set(CMAKE_AR ${PADWRIGHT_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${PADWRIGHT_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

set(PADWRIGHT_WINDOWS_PREFIX "" CACHE PATH "Where the cross-built libraries are installed")
set(CMAKE_FIND_ROOT_PATH /usr/${PADWRIGHT_MINGW} ${PADWRIGHT_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One executable that needs no DLL beside it: the C and C++ runtimes and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built here (the tests, and GoogleTest's discovery of them) run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
