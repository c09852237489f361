# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers of the
# posix thread model (the win32 model has no std::thread).
#
#   cmake -S . -B build-windows \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DKESSALO_WINDOWS_PREFIX="$libraries;$qt"
#
# KESSALO_WINDOWS_PREFIX lists the folders of the libraries built by
# scripts/build-windows-deps.sh (see scripts/build-windows.sh);
# find_package, find_library and pkg-config look there and in the
# compiler's own sysroot, never in the host's /usr. Qt's tools (moc, uic,
# rcc) are the host's, from Debian's Qt of the same version.
# Tests run under 64-bit Wine through scripts/wine-run.sh, so ctest and
# gtest_discover_tests work as in the Linux build.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_kessalo_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_kessalo_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_kessalo_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_kessalo_mingw}-windres)

# Executables and DLLs (Qt's) carry libgcc, libstdc++ and winpthread inside
# them, so that the program needs no DLL but Windows' own and Qt's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(KESSALO_WINDOWS_PREFIX "" CACHE STRING
    "Folders of the Windows libraries (printed by scripts/build-windows-deps.sh), ;-separated")
# try_compile projects read this file again; they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESSALO_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_kessalo_mingw})
# pkg-config reads only the prefixes' .pc files; the host's would hand out
# Linux libraries.
set(_kessalo_pkg_config_dirs)
foreach(_kessalo_prefix IN LISTS KESSALO_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${_kessalo_prefix}")
  list(APPEND _kessalo_pkg_config_dirs "${_kessalo_prefix}/lib/pkgconfig"
       "${_kessalo_prefix}/share/pkgconfig")
endforeach()
string(REPLACE ";" ":" _kessalo_pkg_config_dirs "${_kessalo_pkg_config_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_kessalo_pkg_config_dirs}")
set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, whose tools the Windows build runs")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH
    "The CMake packages of the host's Qt")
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
