# The libraries of the Windows build other than Qt, for
# scripts/build-windows-deps.sh, which sources this file: SQLite, PCRE2, fmt,
# simdjson, nlohmann-json, SQLiteCpp, GoogleTest, utf8proc, pugixml,
# Boost.Program_options, and the image libraries of the previews (zlib,
# libpng, libjpeg-turbo, libtiff, LZ4, Zstandard).

# Debian source packages, in build order: SQLiteCpp uses the SQLite built
# before it; libpng and libtiff use zlib, libtiff uses libjpeg.
sources+=(sqlite3 pcre2 fmtlib simdjson nlohmann-json3 sqlitecpp googletest
          utf8proc pugixml boost1.74 zlib libpng1.6 libjpeg-turbo tiff lz4 libzstd)
# tclsh makes SQLite's one-file source; nasm assembles libjpeg-turbo's SIMD
# code, without which it would encode and decode at a fraction of the speed.
tool_packages+=(tcl nasm)

# The build, called once the sources are fetched. (Its body is not indented,
# for the here-documents inside.)
build_set() {
# --- SQLite -----------------------------------------------------------------
# Debian's source is SQLite's full tree. The one-file library (sqlite3.c)
# comes out of it by upstream's portable makefile and tclsh, without
# running configure, which takes several times as long for the same file.
unpack sqlite3
b="$work/build/sqlite3"
mkdir -p "$b"
step sqlite3 make -C "$b" -f "$work/src/sqlite3/main.mk" TOP="$work/src/sqlite3" \
  BCC=gcc TCC=gcc TCLSH_CMD=tclsh NAWK=awk EXE= sqlite3.c
# The options Debian builds libsqlite3 with (debian/rules), so that the
# Linux and the Windows program accept the same SQL up to the same limits.
# SQLITE_THREADSAFE=1: any connection may be used from any thread.
sqlite_options=(
  -DSQLITE_THREADSAFE=1 -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
  -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_FTS4
  -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1
  -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1
  -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_ALLOW_ROWID_IN_VIEW
  -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_LOAD_EXTENSION
  -DSQLITE_ENABLE_JSON1 -DSQLITE_LIKE_DOESNT_MATCH_BLOBS
  -DSQLITE_ENABLE_FTS3_TOKENIZER=1 -DSQLITE_USE_URI=1
  -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_PREUPDATE_HOOK
  -DSQLITE_ENABLE_SESSION -DSQLITE_ENABLE_STMTVTAB
  -DSQLITE_MAX_VARIABLE_NUMBER=250000
)
step sqlite3 "$cc" -O2 -DNDEBUG "$map_paths" "${sqlite_options[@]}" -c "$b/sqlite3.c" -o "$b/sqlite3.o"
step sqlite3 "$host-ar" rcs "$stage/lib/libsqlite3.a" "$b/sqlite3.o"
install -m 644 "$b/sqlite3.h" "$b/sqlite3ext.h" "$stage/include/"
mkdir -p "$stage/lib/pkgconfig"
sed -e "s|@prefix@|$prefix|; s|@exec_prefix@|\${prefix}|" \
    -e "s|@libdir@|\${exec_prefix}/lib|; s|@includedir@|\${prefix}/include|" \
    -e "s|@PACKAGE_VERSION@|$(cat "$work/src/sqlite3/VERSION")|; s|@LIBS@||" \
    "$work/src/sqlite3/sqlite3.pc.in" > "$stage/lib/pkgconfig/sqlite3.pc"

# --- PCRE2 ------------------------------------------------------------------
# The static library needs PCRE2_STATIC defined wherever pcre2.h is
# included; the .pc file carries it only when PCRE2_STATIC_CFLAG says so
# (the autotools build sets it, the CMake build leaves it empty).
cmake_package pcre2 -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF \
  -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=ON -DPCRE2_SUPPORT_UNICODE=ON \
  -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
  -DPCRE2_STATIC_CFLAG=-DPCRE2_STATIC
grep -q -- '-DPCRE2_STATIC' "$stage/lib/pkgconfig/libpcre2-8.pc"

# --- fmt, simdjson, nlohmann-json -------------------------------------------
cmake_package fmtlib -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
cmake_package simdjson -DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_ENABLE_THREADS=ON
cmake_package nlohmann-json3 -DJSON_BuildTests=OFF -DJSON_Install=ON

# --- SQLiteCpp --------------------------------------------------------------
# Against the SQLite above (CMake's FindSQLite3 finds it in the prefix),
# not the copy that SQLiteCpp bundles.
cmake_package sqlitecpp -DSQLITECPP_INTERNAL_SQLITE=OFF \
  -DSQLITECPP_RUN_CPPLINT=OFF -DSQLITECPP_RUN_CPPCHECK=OFF \
  -DSQLITECPP_BUILD_EXAMPLES=OFF -DSQLITECPP_BUILD_TESTS=OFF \
  -DSQLITECPP_INCLUDE_SCRIPT=OFF

# --- GoogleTest, utf8proc, pugixml ------------------------------------------
cmake_package googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
cmake_package utf8proc -DUTF8PROC_INSTALL=ON -DUTF8PROC_ENABLE_TESTING=OFF
# utf8proc.h declares its functions dllimport unless UTF8PROC_STATIC is
# defined, which upstream's .pc file does not do (it says UTF8PROC_EXPORTS,
# right only for building a DLL).
sed -i 's/-DUTF8PROC_EXPORTS/-DUTF8PROC_STATIC/' "$stage/lib/pkgconfig/libutf8proc.pc"
grep -q -- '-DUTF8PROC_STATIC' "$stage/lib/pkgconfig/libutf8proc.pc"
cmake_package pugixml -DPUGIXML_BUILD_TESTS=OFF

# --- Boost.Program_options --------------------------------------------------
# Of Boost only Program_options is needed, out of a tarball of 48,000 files
# with one include folder per library (libs/*/include) and no flat boost/.
# Unpacked are just those headers and Program_options' sources, and
# Debian's patches that touch nothing else. The library is compiled
# directly (b2 would have to be built first), and the prefix receives only
# the headers that <boost/program_options.hpp> reaches.
bsrc="$work/src/boost1.74"
b="$work/build/boost1.74"
v="${version[boost1.74]#*:}"
mkdir -p "$bsrc" "$b/flat" "$b/obj"
step boost tar -xf "$work/src/boost1.74_${v%-*}".orig.tar.* -C "$bsrc" \
  --strip-components=1 --wildcards \
  '*/libs/*/include/*' '*/libs/program_options/src/*' '*/LICENSE_1_0.txt'
step boost tar -xf "$work/src/boost1.74_$v".debian.tar.* -C "$bsrc" debian/patches
: > "$b/skipped-patch-files"
while read -r patch _; do
  [[ -n "$patch" && "$patch" != \#* ]] || continue
  files="$(sed -n 's|^+++ [^/]*/\([^[:space:]]*\).*|\1|p' "$bsrc/debian/patches/$patch")"
  missing=0
  for f in $files; do
    [[ -f "$bsrc/$f" ]] || missing=1
  done
  if ((missing)); then
    echo "$files" >> "$b/skipped-patch-files"
  else
    step boost patch -d "$bsrc" -p1 -s --no-backup-if-mismatch \
      -i "$bsrc/debian/patches/$patch"
  fi
done < "$bsrc/debian/patches/series"
# One include tree of hard links, as b2's "headers" target makes of
# symbolic ones. (libs/numeric holds several libraries.)
for d in "$bsrc"/libs/*/include "$bsrc"/libs/numeric/*/include; do
  cp -rl "$d/." "$b/flat/"
done
# The headers a user of Program_options reaches, under each language
# standard the program may be built with. (-M, not -MM: -MM leaves out
# some headers that a Boost header includes, as if they were the system's.)
standards=(c++17 gnu++17 c++20 gnu++20)
for std in "${standards[@]}"; do
  echo '#include <boost/program_options.hpp>' |
    "$cxx" -std="$std" -M -MT x -I "$b/flat" -x c++ - >> "$b/deps"
done
tr ' ' '\n' < "$b/deps" | sed -n "s|^$b/flat/||p" | sort -u > "$b/headers"
# A skipped patch must not have changed any header that is installed.
if sed -n 's|^libs/\(numeric/\)\{0,1\}[^/]*/include/||p' "$b/skipped-patch-files" |
     grep -qxFf "$b/headers"; then
  say "a Debian patch of an installed Boost header was not applied"
  exit 1
fi
printf '%s\n' "$bsrc"/libs/program_options/src/*.cpp > "$b/sources"
(cd "$b/obj" && step boost xargs -a "$b/sources" -P "$jobs" -n 1 "$cxx" -std=c++17 -O3 \
  -DNDEBUG "$map_paths" -DBOOST_ALL_NO_LIB -I "$b/flat" -c)
step boost "$host-ar" rcs "$stage/lib/libboost_program_options.a" "$b"/obj/*.o
(cd "$b/flat" && xargs -a "$b/headers" cp --parents -t "$stage/include")
# The installed headers alone must do.
for std in "${standards[@]}"; do
  echo '#include <boost/program_options.hpp>' |
    step boost "$cxx" -std="$std" -fsyntax-only -I "$stage/include" -x c++ -
done
install -D -m 644 "$bsrc/LICENSE_1_0.txt" "$stage/share/licenses/boost1.74/LICENSE_1_0.txt"
# Boost's own CMake package files come from b2; these give the same
# targets (Boost::headers, Boost::boost, Boost::program_options), so that
# find_package(Boost REQUIRED COMPONENTS program_options) works as on Linux.
boost_version="$(sed -n 's/^#define BOOST_VERSION \([0-9]*\).*/\1/p' "$b/flat/boost/version.hpp")"
boost_version="$((boost_version / 100000)).$((boost_version / 100 % 1000)).$((boost_version % 100))"
config_dir="$stage/lib/cmake/Boost-$boost_version"
mkdir -p "$config_dir"
cat > "$config_dir/BoostConfig.cmake" <<'CONFIG'
# Boost for the Windows build: only Program_options, a static library,
# with the headers it needs (see scripts/build-windows-deps.sh).
get_filename_component(_boost_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET Boost::headers)
  add_library(Boost::headers INTERFACE IMPORTED)
  # BOOST_ALL_NO_LIB: no linking by #pragma comment (MSVC's way); CMake
  # names the library.
  set_target_properties(Boost::headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_boost_prefix}/include"
    INTERFACE_COMPILE_DEFINITIONS BOOST_ALL_NO_LIB)
endif()
if(NOT TARGET Boost::boost)
  add_library(Boost::boost INTERFACE IMPORTED)
  set_target_properties(Boost::boost PROPERTIES INTERFACE_LINK_LIBRARIES Boost::headers)
endif()
if(NOT TARGET Boost::program_options)
  add_library(Boost::program_options STATIC IMPORTED)
  set_target_properties(Boost::program_options PROPERTIES
    IMPORTED_LOCATION "${_boost_prefix}/lib/libboost_program_options.a"
    INTERFACE_LINK_LIBRARIES Boost::headers)
endif()

set(Boost_INCLUDE_DIRS "${_boost_prefix}/include")
set(Boost_LIBRARIES "")
set(Boost_headers_FOUND TRUE)
set(Boost_program_options_FOUND TRUE)
foreach(_boost_component IN LISTS Boost_FIND_COMPONENTS)
  if(_boost_component STREQUAL "headers" OR _boost_component STREQUAL "program_options")
    list(APPEND Boost_LIBRARIES Boost::${_boost_component})
  else()
    set(Boost_${_boost_component}_FOUND FALSE)
    if(Boost_FIND_REQUIRED_${_boost_component})
      set(Boost_FOUND FALSE)
      set(Boost_NOT_FOUND_MESSAGE
          "the Windows prefix has only Boost's program_options, not ${_boost_component}")
    endif()
  endif()
endforeach()
unset(_boost_component)
unset(_boost_prefix)
CONFIG
cat > "$b/version.cmake" <<'VERSION'
include(CMakePackageConfigHelpers)
write_basic_package_version_file("${file}" VERSION "${version}"
                                 COMPATIBILITY SameMinorVersion)
VERSION
step boost cmake -Dfile="$config_dir/BoostConfigVersion.cmake" \
  -Dversion="$boost_version" -P "$b/version.cmake"

# --- zlib -------------------------------------------------------------------
# Its fifteen sources compiled directly: Debian's source has no MinGW
# makefile, and zlib's CMake build always adds a DLL.
unpack zlib
b="$work/build/zlib"
mkdir -p "$b"
zlib_sources=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast
              inflate inftrees trees uncompr zutil)
zlib_objects=()
for f in "${zlib_sources[@]}"; do
  step zlib "$cc" -O3 -DNDEBUG "$map_paths" -c "$work/src/zlib/$f.c" -o "$b/$f.o"
  zlib_objects+=("$b/$f.o")
done
step zlib "$host-ar" rcs "$stage/lib/libz.a" "${zlib_objects[@]}"
install -m 644 "$work/src/zlib/zlib.h" "$work/src/zlib/zconf.h" "$stage/include/"
zlib_version="$(sed -n 's/^#define ZLIB_VERSION "\([^"]*\)".*/\1/p' "$work/src/zlib/zlib.h")"
cat > "$stage/lib/pkgconfig/zlib.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: $zlib_version
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
PC

# --- libpng, libjpeg-turbo, libtiff ----------------------------------------
# Static libraries only. libjpeg-turbo keeps the libjpeg 6b interface that
# Debian's libjpeg62-turbo has, with its SIMD code, so that a preview is the
# same file on every system. libtiff reads what N.I.N.A. and other programs
# write (uncompressed, LZW, Deflate, PackBits, JPEG) and nothing that needs a
# further library.
cmake_package libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF \
  -DPNG_TESTS=OFF
cmake_package libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DREQUIRE_SIMD=ON \
  -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
cmake_package tiff -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
  -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Dlibdeflate=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF \
  -Dwebp=OFF -Dzstd=OFF

# --- LZ4 and Zstandard ------------------------------------------------------
# The codecs of compressed XISF images; their CMake builds live below
# build/cmake.
cmake_package lz4 --source-subdir build/cmake -DLZ4_BUILD_CLI=OFF \
  -DLZ4_BUILD_LEGACY_LZ4C=OFF -DBUILD_STATIC_LIBS=ON
cmake_package libzstd --source-subdir build/cmake -DZSTD_BUILD_PROGRAMS=OFF \
  -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_TESTS=OFF \
  -DZSTD_LEGACY_SUPPORT=OFF
}
