#!/usr/bin/env bash
# Cross-builds the program for 64-bit Windows: installs MinGW-w64 and Wine
# (scripts/install-deps.sh), gets the two dependency prefixes, the libraries
# and Qt (scripts/build-windows-deps.sh, cached outside the work tree),
# configures build-windows/ with cmake/mingw-w64-x86_64.cmake and builds
# build-windows/kessalo.exe (the window program), kessalo.com (the same
# program for the console) and the test executables. Last it packs what a
# user downloads: build-windows/kessalo-windows-x64.zip. Extra arguments go
# to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
libraries="$(bash scripts/build-windows-deps.sh libraries)"
qt="$(bash scripts/build-windows-deps.sh qt)"
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DKESSALO_WINDOWS_PREFIX="$libraries;$qt" -DCMAKE_BUILD_TYPE=Release \
  -DKESSALO_BUILD_BENCH=OFF "${launcher[@]}" "$@"
nice cmake --build build-windows -j"$(nproc)"

# The download: both programs, Qt's DLLs and plugins beside them, the
# README, and the licences of everything the programs contain. Binaries are
# stripped of their symbols, which only a debugger reads.
package="build-windows/package"
rm -rf "$package" build-windows/kessalo-windows-x64.zip
mkdir -p "$package/platforms" "$package/styles" "$package/licenses"
cp build-windows/kessalo.exe build-windows/kessalo.com build-windows/Qt6Core.dll \
   build-windows/Qt6Gui.dll build-windows/Qt6Widgets.dll "$package/"
cp build-windows/platforms/qwindows.dll "$package/platforms/"
cp build-windows/styles/qwindowsvistastyle.dll "$package/styles/"
x86_64-w64-mingw32-strip --strip-unneeded "$package"/*.exe "$package"/*.com "$package"/*.dll \
  "$package"/platforms/*.dll "$package"/styles/*.dll
cp README.md "$package/"
for prefix in "$libraries" "$qt"; do
  cp -r "$prefix"/share/licenses/. "$package/licenses/"
done
rm -rf "$package/licenses/googletest"  # only the tests link it
(cd "$package" && zip -q -X -r ../kessalo-windows-x64.zip .)
echo "build-windows/kessalo-windows-x64.zip"
