#!/usr/bin/env bash
# Builds one set of static libraries that the Windows build links, for
# x86_64-w64-mingw32 with posix threads, from Debian's source packages, and
# prints the folder they are installed in (the prefix) as the only line on
# standard output; all else goes to standard error:
#
#   libraries="$(bash scripts/build-windows-deps.sh libraries)"
#   qt="$(bash scripts/build-windows-deps.sh qt)"
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DKESSALO_WINDOWS_PREFIX="$libraries;$qt"
#
# A set's recipe is scripts/windows-deps/SET.sh: it names its source
# packages and the host packages that shape it, and builds them into the
# stage. "libraries" holds everything but the window's toolkit; "qt" holds
# Qt alone, in a prefix of its own because it takes ten times as long to
# build, so that a change to the other libraries does not build Qt again.
#
# The prefix is cached outside the work tree, in
# ${XDG_CACHE_HOME:-$HOME/.cache}/kessalo/windows-deps/SET-KEY, KEY being a
# hash of this script, the set's recipe, the toolchain file, the host
# packages' versions and the source packages' files. A later run with the
# same recipe finds it and returns at once. A build happens in a temporary
# folder that is renamed into place only when complete, so an interrupted
# one leaves nothing that counts as done.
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

set_name="${1:-}"
recipe="$repo/scripts/windows-deps/$set_name.sh"
if [[ -z "$set_name" || ! -f "$recipe" ]]; then
  echo "usage: $0 libraries|qt" >&2
  exit 2
fi
# Packages that shape every set besides its sources; a recipe adds its own
# to tool_packages and names its sources (in build order) in sources.
tool_packages=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
               binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev cmake)
sources=()
# shellcheck source=windows-deps/libraries.sh
source "$recipe"

say() { echo "build-windows-deps $set_name: $*" >&2; }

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
    sha256sum "$repo/scripts/build-windows-deps.sh" "$recipe" "$toolchain" | cut -d' ' -f1
    dpkg-query -W -f='${Package} ${Version}\n' "${tool_packages[@]}"
    echo "$source_files"
  } | sha256sum | cut -c1-16
)"
prefix="$cache/$set_name-$key"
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
mkdir -p "$stage/lib/pkgconfig" "$stage/include" "$logs" "$work/src" "$work/build"
started=$SECONDS
say "building into $prefix (logs in $logs while it runs)"

# Runs a command with nice and its output in logs/NAME.log; on failure
# shows the end of that log.
step() {
  local name="$1" t0=$SECONDS
  shift
  if ! nice "$@" >> "$logs/$name.log" 2>&1; then
    # A parallel build goes on a while after the first failure, so its
    # errors may lie far above the end of the log.
    say "$name failed; its errors and the end of its log:"
    grep -E -m 40 '(error|Error|FAILED)[: ]' "$logs/$name.log" >&2 || true
    tail -n 30 "$logs/$name.log" >&2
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
# Configures, builds and installs the CMake project of source package NAME,
# whose CMakeLists.txt is at the top of the source or in the folder given by
# --source-subdir.
cmake_package() {
  local name="$1" subdir=""
  shift
  if [[ "${1:-}" == --source-subdir ]]; then
    subdir="/$2"
    shift 2
  fi
  unpack "$name"
  step "$name" cmake -S "$work/src/$name$subdir" -B "$work/build/$name" "${cmake_common[@]}" "$@"
  step "$name" cmake --build "$work/build/$name" --parallel "$jobs"
  step "$name" env DESTDIR="$destdir" cmake --install "$work/build/$name"
}

t0=$SECONDS
for p in "${sources[@]}"; do
  fetch "$p"
done
say "fetched $(du -sh "$work/src" | cut -f1) in $((SECONDS - t0)) s"

# --- The set's own recipe ----------------------------------------------------
build_set

# --- Finish -----------------------------------------------------------------
# Manuals and HTML documentation that some packages install, and in bin/
# everything but DLLs: scripts such as pcre2-config and Qt's qmake wrappers,
# for builds that do not use CMake or pkg-config.
rm -rf "${stage:?}/man" "${stage:?}/share/man" "${stage:?}/share/doc"
if [[ -d "$stage/bin" ]]; then
  find "$stage/bin" -type f ! -name '*.dll' -delete
  rmdir --ignore-fail-on-non-empty "$stage/bin"
fi
{
  echo "# The Windows libraries of Kessalo ($set_name), built by scripts/build-windows-deps.sh."
  echo "key $key"
  for p in "${sources[@]}"; do
    echo "source $p ${version[$p]}"
  done
  dpkg-query -W -f='tool ${Package} ${Version}\n' "${tool_packages[@]}"
} > "$stage/share/kessalo-windows-deps-$set_name.txt"
# CMake package files that name a library of the stage by its full path (as
# libpng's names zlib) are pointed at the prefix the stage becomes.
{ grep -rlF --include='*.cmake' "$stage" "$stage" || true; } | xargs -r sed -i "s|$stage|$prefix|g"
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
