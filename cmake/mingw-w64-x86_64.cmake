# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers of the
# posix thread model (the win32 model has no std::thread).
#
#   cmake -S . -B build-windows \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DKESSALO_WINDOWS_PREFIX="$(bash scripts/build-windows-deps.sh)"
#
# KESSALO_WINDOWS_PREFIX is the folder with the static libraries built by
# scripts/build-windows-deps.sh; find_package, find_library and pkg-config
# look there and in the compiler's own sysroot, never in the host's /usr.
# Tests run under 64-bit Wine through scripts/wine-run.sh, so ctest and
# gtest_discover_tests work as in the Linux build.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_kessalo_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_kessalo_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_kessalo_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_kessalo_mingw}-windres)

# Executables carry libgcc, libstdc++ and winpthread inside them and need
# no DLL but Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

set(KESSALO_WINDOWS_PREFIX "" CACHE PATH
    "Folder of the Windows libraries (printed by scripts/build-windows-deps.sh)")
# try_compile projects read this file again; they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESSALO_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_kessalo_mingw})
if(KESSALO_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${KESSALO_WINDOWS_PREFIX}")
  # pkg-config reads only the prefix's .pc files; the host's would hand out
  # Linux libraries.
  set(ENV{PKG_CONFIG_LIBDIR}
      "${KESSALO_WINDOWS_PREFIX}/lib/pkgconfig:${KESSALO_WINDOWS_PREFIX}/share/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "")
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Wine prefix lives in the build folder: no state in $HOME, and a fresh
# build folder starts from a fresh Wine.
get_filename_component(_kessalo_wine_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh"
                       ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_kessalo_wine_run};${CMAKE_BINARY_DIR}/wine-prefix")
