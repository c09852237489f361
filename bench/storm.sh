#!/usr/bin/env bash
# The error storm benchmark: one log in which a camera fails every second
# (kessalo-loggen --storm), just below the row limit so that every line gets
# a row on the detail pages, and a report run on it. Prints the log's lines,
# the bytes of the pages written, wall time and peak resident memory (GNU
# time -v). The pages of such a log must grow with its lines, not with
# their square.
#
#   bash bench/storm.sh
#   KESSALO_STORM_SIZE=5M bash bench/storm.sh
#   KESSALO_BUILD_DIR=build-bench bash bench/storm.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KESSALO_BUILD_DIR:-build}"
size="${KESSALO_STORM_SIZE:-24M}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target kessalo kessalo-loggen -j"$(nproc)" >/dev/null
log="$work/search/NINA/Logs/20240115-210344-3.0.0.1234.5678-202401.log"
"$build/kessalo-loggen" --log "$log" --size "$size" --storm >/dev/null
/usr/bin/time -v -o "$work/time" env LOCALAPPDATA="$work/local" \
  "$build/kessalo" --cli --root "$work/search" --out "$work/report" >"$work/out" 2>&1 || {
  cat "$work/out" >&2
  exit 1
}
wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {
         n = split($2, part, ":"); s = 0
         for (i = 1; i <= n; ++i) s = s * 60 + part[i]
         print s }' "$work/time")
rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
pages=$(find "$work/report/de" "$work/report/en" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
largest=$(find "$work/report/de/logs" -type f -printf '%s\n' | sort -n | tail -n 1)
printf '| log | lines | pages written | largest page | wall | peak memory |\n'
printf '|---|---|---|---|---|---|\n'
printf '| %s MB | %d | %.1f MB | %.1f MB | %.1f s | %d MB |\n' \
  "$(awk -v b="$(stat -c %s "$log")" 'BEGIN {printf "%.1f", b / 1048576}')" \
  "$(wc -l <"$log")" "$(awk -v b="$pages" 'BEGIN {print b / 1048576}')" \
  "$(awk -v b="$largest" 'BEGIN {print b / 1048576}')" "$wall" "$((rss / 1024))"
