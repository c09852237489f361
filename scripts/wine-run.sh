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
wineserver="$(dirname "$wine")/wineserver"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: without them Wine would offer to download them on its
# first start.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# Runs a command with no descriptor of ours: nothing it leaves running may
# hold a test's output open, or ctest would wait for that output to end.
detached() {
  (
    for fd in /proc/"$BASHPID"/fd/*; do
      fd="${fd##*/}"
      if ((fd > 2)); then exec {fd}>&-; fi
    done
    exec "$@" < /dev/null > /dev/null 2>&1
  )
}

mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  # The first program in a new prefix sets it up, which takes some twenty
  # seconds; tests started side by side (ctest -j) wait for that one set-up
  # instead of each timing out in its own.
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    "$wine" wineboot --init > "$WINEPREFIX.init.log" 2>&1
    # wineboot returns before the registry is written out.
    "$wineserver" --wait
  fi
  # Wine's server and its service processes start with the first program
  # and, as Debian sets it, quit with the last one: a few seconds for every
  # test on a busy machine. So they are started here, apart from any test,
  # and stay until a minute after the last program. (Started by a test, the
  # services would keep its standard error.) The server refuses to start
  # when one runs already.
  if detached "$wineserver" --persistent=60; then
    detached "$wine" wineboot
  fi
) 9> "$WINEPREFIX.lock"

exec "$wine" "$@"
