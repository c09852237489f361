#!/usr/bin/env bash
# Builds the static libraries that the Windows build links, for
# x86_64-w64-mingw32 with posix threads, from Debian's source packages, and
# prints the folder they are installed in (the prefix) as the only line on
# standard output; all else goes to standard error:
#
#   prefix="$(bash scripts/build-windows-deps.sh)"
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DKESSALO_WINDOWS_PREFIX="$prefix"
#
# The prefix is cached outside the work tree, in
# ${XDG_CACHE_HOME:-$HOME/.cache}/kessalo/windows-deps/KEY, KEY being a hash
# of this script, the toolchain file, the compilers' package versions and
# the source packages' files. A later run with the same recipe finds it and
# returns at once. A build happens in a temporary folder that is renamed
# into place only when complete, so an interrupted one leaves nothing that
# counts as done.
#
# Runs as root (apt-get). Builds with nice and at most two jobs.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/kessalo/windows-deps"
jobs=2
host=x86_64-w64-mingw32
cc="$host-gcc-posix"
cxx="$host-g++-posix"

# Debian source packages, in build order: SQLiteCpp uses the SQLite built
# before it.
sources=(sqlite3 pcre2 fmtlib simdjson nlohmann-json3 sqlitecpp googletest
         utf8proc pugixml boost1.74)
# Packages that shape the libraries besides the sources.
tool_packages=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
               binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev cmake tcl)

say() { echo "build-windows-deps: $*" >&2; }

bash "$repo/scripts/install-deps.sh" >&2

# --- Source lists -----------------------------------------------------------
# apt-get source needs deb-src entries, which Debian's images leave out.
# They are derived at run time from the machine's own list (same mirrors,
# suites and components), so no host name is written into the repository.
deb_src_list=/etc/apt/sources.list.d/kessalo-deb-src
if ! grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' \
       /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
       /etc/apt/sources.list.d/*.sources; then
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    say "adding deb-src entries like those of debian.sources"
    sed -e '/^[[:space:]]*#/d' -e 's/^Types:.*/Types: deb-src/' \
      /etc/apt/sources.list.d/debian.sources > "$deb_src_list.sources"
  elif grep -qsE '^deb[[:space:]]' /etc/apt/sources.list; then
    say "adding deb-src entries like those of sources.list"
    sed -n 's/^deb\([[:space:]]\)/deb-src\1/p' /etc/apt/sources.list \
      > "$deb_src_list.list"
  else
    say "found no Debian source list to derive deb-src entries from"
    exit 1
  fi
fi

# --- The cache key ----------------------------------------------------------
# Names and hashes of the files that apt-get would fetch now, without URLs:
# a new Debian revision of any source package makes a new key.
if ! uris="$(apt-get source --print-uris -qq "${sources[@]}" 2> /dev/null)"; then
  say "updating the package lists for the source packages"
  apt-get update -qq >&2
  uris="$(apt-get source --print-uris -qq "${sources[@]}")"
fi
source_files="$(awk '{print $2, $3, $4}' <<< "$uris")"
key="$(
  {
    sha256sum "$repo/scripts/build-windows-deps.sh" "$toolchain" | cut -d' ' -f1
    dpkg-query -W -f='${Package} ${Version}\n' "${tool_packages[@]}"
    echo "$source_files"
  } | sha256sum | cut -c1-16
)"
prefix="$cache/$key"
if [[ -d "$prefix" ]]; then
  say "up to date: $prefix"
  echo "$prefix"
  exit 0
fi

# --- A new build ------------------------------------------------------------
mkdir -p "$cache"
# Leftovers of builds that were killed outright; the trap below removes
# those of all others.
find "$cache" -maxdepth 1 -name '.build-*' -mmin +720 -exec rm -rf {} +
work="$(mktemp -d "$cache/.build-XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Without these bash would die of the signal and skip the EXIT trap.
trap 'exit 130' INT
trap 'exit 143' TERM
# Everything is built for the prefix's final path (CMAKE_INSTALL_PREFIX,
# .pc files) but installed under DESTDIR; the finished tree then moves into
# place by a rename within one file system.
destdir="$work/destdir"
stage="$destdir$prefix"
logs="$work/logs"
mkdir -p "$stage/lib" "$stage/include" "$logs" "$work/src" "$work/build"
started=$SECONDS
say "building into $prefix (logs in $logs while it runs)"

# Runs a command with nice and its output in logs/NAME.log; on failure
# shows the end of that log.
step() {
  local name="$1" t0=$SECONDS
  shift
  if ! nice "$@" >> "$logs/$name.log" 2>&1; then
    say "$name failed; the end of its log:"
    tail -n 60 "$logs/$name.log" >&2
    exit 1
  fi
  say "$name: ${1##*/} done ($((SECONDS - t0)) s)"
}

# The versions of a source package that the lists name, newest first.
source_versions() {
  local v i sorted=()
  for v in $(apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -u); do
    i=${#sorted[@]}
    sorted+=("$v")
    while ((i > 0)) && dpkg --compare-versions "${sorted[i - 1]}" lt "$v"; do
      sorted[i]="${sorted[i - 1]}"
      i=$((i - 1))
    done
    sorted[i]="$v"
  done
  printf '%s\n' "${sorted[@]}"
}

# Fetches a source package into src/ and records its .dsc file and version.
# When the newest version's files are missing on the mirror (a superseded
# security update can stay listed a while after its files were removed), it
# takes the next older version and says so loudly.
declare -A dsc version
fetch() {
  local name="$1" v newest=""
  for v in $(source_versions "$name"); do
    [[ -n "$newest" ]] || newest="$v"
    # As root, into a folder that apt's unprivileged user cannot enter.
    if (cd "$work/src" && apt-get source --download-only -qq \
          -o APT::Sandbox::User=root "$name=$v") >> "$logs/download.log" 2>&1; then
      [[ "$v" == "$newest" ]] ||
        say "WARNING: $name $newest cannot be fetched; building $v instead"
      dsc[$name]="$work/src/${name}_${v#*:}.dsc"
      version[$name]="$v"
      return 0
    fi
  done
  say "no version of $name could be fetched; the end of the download log:"
  tail -n 20 "$logs/download.log" >&2
  exit 1
}

# Unpacks a source package with Debian's patches applied into src/NAME.
# apt-get has already checked the files against the signed package lists.
unpack() {
  step unpack dpkg-source --no-check -x "${dsc[$1]}" "$work/src/$1"
  # Debian's summary of the package's copyright and licences, for whoever
  # ships a program linked with these libraries.
  install -D -m 644 "$work/src/$1/debian/copyright" "$stage/share/licenses/$1/copyright"
}

# Source paths compiled into the libraries (__FILE__ in assertions and
# messages) name the package's folder, not this run's temporary one.
map_paths="-ffile-prefix-map=$work/="

cmake_common=(
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DCMAKE_C_FLAGS="$map_paths"
  -DCMAKE_CXX_FLAGS="$map_paths"
  -DKESSALO_WINDOWS_PREFIX="$stage"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DBUILD_SHARED_LIBS=OFF
  -DBUILD_TESTING=OFF
)
# Configures, builds and installs the CMake project of source package NAME.
cmake_package() {
  local name="$1"
  shift
  unpack "$name"
  step "$name" cmake -S "$work/src/$name" -B "$work/build/$name" "${cmake_common[@]}" "$@"
  step "$name" cmake --build "$work/build/$name" --parallel "$jobs"
  step "$name" env DESTDIR="$destdir" cmake --install "$work/build/$name"
}

t0=$SECONDS
for p in "${sources[@]}"; do
  fetch "$p"
done
say "fetched $(du -sh "$work/src" | cut -f1) in $((SECONDS - t0)) s"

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

# --- Finish -----------------------------------------------------------------
# Manuals and HTML documentation that some packages install, and
# pcre2-config, a shell script for builds that do not use pkg-config.
rm -rf "${stage:?}/man" "${stage:?}/share/man" "${stage:?}/share/doc" "${stage:?}/bin"
{
  echo "# The Windows libraries of Kessalo, built by scripts/build-windows-deps.sh."
  echo "key $key"
  for p in "${sources[@]}"; do
    echo "source $p ${version[$p]}"
  done
  dpkg-query -W -f='tool ${Package} ${Version}\n' "${tool_packages[@]}"
} > "$stage/share/kessalo-windows-deps.txt"
# Nothing may point into the temporary folder, which is about to vanish.
if grep -rlF "$work" "$stage" >&2; then
  say "the files above refer to the temporary build folder"
  exit 1
fi
if ! mv -T "$stage" "$prefix" 2> /dev/null; then
  # Another run finished the same build first; its prefix is as good.
  [[ -d "$prefix" ]] || { say "cannot move the prefix into place"; exit 1; }
fi
say "built in $((SECONDS - started)) s: $prefix ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
