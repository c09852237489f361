#!/usr/bin/env bash
# Cross-builds the command line for 64-bit Windows: installs MinGW-w64 and
# Wine (scripts/install-deps.sh), gets the dependency prefix
# (scripts/build-windows-deps.sh, cached outside the work tree), configures
# build-windows/ with cmake/mingw-w64-x86_64.cmake and builds
# build-windows/kessalo.exe and the test executables. Last it packs what a
# user downloads: build-windows/kessalo-windows-x64.zip with kessalo.exe and
# the README.
#
# The build has no window and no image previews (no Qt, no libvips); see
# the README. Extra arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
prefix="$(bash scripts/build-windows-deps.sh)"
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DKESSALO_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DKESSALO_BUILD_BENCH=OFF \
  "${launcher[@]}" "$@"
nice cmake --build build-windows -j"$(nproc)"

# The download: the program and the README, at the top of the zip.
package="build-windows/package"
rm -rf "$package" build-windows/kessalo-windows-x64.zip
mkdir -p "$package"
cp build-windows/kessalo.exe README.md "$package/"
(cd "$package" && zip -q -X ../kessalo-windows-x64.zip kessalo.exe README.md)
echo "build-windows/kessalo-windows-x64.zip"
