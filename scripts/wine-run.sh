#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine: the emulator that CMake and
# ctest put before the Windows build's executables.
#
#   scripts/wine-run.sh WINEPREFIX PROGRAM.exe [ARGUMENT...]
#
# Debian's `wine` launcher insists on 32-bit support, which a pure 64-bit
# build does not need, so this calls the 64-bit loader itself.
set -euo pipefail

if (($# < 2)); then
  echo "usage: $0 WINEPREFIX PROGRAM.exe [ARGUMENT...]" >&2
  exit 2
fi
export WINEPREFIX="$1"
shift

wine="${KESSALO_WINE:-/usr/lib/wine/wine64}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: without them Wine would offer to download them on its
# first start.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# The first program in a new prefix sets it up, which takes seconds; tests
# started side by side (ctest -j) wait for that one set-up instead of each
# timing out in its own.
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      "$wine" wineboot --init > "$WINEPREFIX.init.log" 2>&1
      # wineboot returns before the registry is written out.
      "$(dirname "$wine")/wineserver" --wait
    fi
  ) 9> "$WINEPREFIX.lock"
fi

exec "$wine" "$@"
