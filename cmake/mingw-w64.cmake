# Cross-building for 64-bit Windows on Debian with mingw-w64 (posix threads:
# Qt needs std::thread). The dependencies come from the prefix that
# scripts/windows/prefix.sh builds; name it in SORAMIRU_WIN_PREFIX (the
# environment or -D). Programs built here run under Wine: ctest and test
# discovery start them through it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT SORAMIRU_WIN_PREFIX AND DEFINED ENV{SORAMIRU_WIN_PREFIX})
  set(SORAMIRU_WIN_PREFIX "$ENV{SORAMIRU_WIN_PREFIX}")
endif()
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SORAMIRU_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
if(SORAMIRU_WIN_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${SORAMIRU_WIN_PREFIX}")
  list(APPEND CMAKE_PREFIX_PATH "${SORAMIRU_WIN_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks in the prefix and the toolchain's own folders only.
if(SORAMIRU_WIN_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${SORAMIRU_WIN_PREFIX}/lib/pkgconfig:/usr/${_mingw}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

find_program(SORAMIRU_WINE NAMES wine wine64)
if(SORAMIRU_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-run")
endif()
