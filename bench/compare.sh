#!/usr/bin/env bash
# The side-by-side benchmark: generates a corpus of about 1 GB with the
# project's own generator (one 300 MiB and one 60 MiB log, the rest 1-20 MiB
# main and Target Scheduler logs) and a half-size one, then prints one table
# of wall time, throughput, ratio to ripgrep with one thread and peak
# resident memory (GNU time -v) for ripgrep, cat, wc -l, Kessalo's scan of the
# 300 MiB log and Kessalo's full report run. An exposure-heavy folder of the
# same size and shape (--short-exposures: a saved image every few seconds,
# about 460,000 in all) and its half-size twin get report rows of their own,
# to show that memory follows the largest log, not the number of images.
# The corpora are generated into bench/corpus/compare/ (git-ignored) on
# first use and reused afterwards.
#
#   bash bench/compare.sh
#   KESSALO_BENCH_RUNS=5 bash bench/compare.sh     repetitions of the short commands
#   KESSALO_BUILD_DIR=build-bench bash bench/compare.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KESSALO_BUILD_DIR:-build}"
runs="${KESSALO_BENCH_RUNS:-3}"
corpus=bench/corpus/compare
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESSALO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target kessalo kessalo-loggen kessalo_scan_once -j"$(nproc)" >/dev/null

generate() {  # generate FOLDER TOTAL [GENERATOR OPTIONS]
  if [[ ! -f "$1/.complete" ]]; then
    rm -rf "$1"
    "$build/kessalo-loggen" --out "$1" --total "$2" --large 300M,60M --seed 7 "${@:3}" >/dev/null
    touch "$1/.complete"
  fi
}
generate "$corpus/full" 1G
generate "$corpus/half" 512M
generate "$corpus/short-full" 1G --short-exposures
generate "$corpus/short-half" 512M --short-exposures
big_log="$(find "$corpus/full" -name '*.log' -size +250M | head -n 1)"
log_bytes=$(stat -c %s "$big_log")
corpus_bytes=$(find "$corpus/full" -name '*.log' -printf '%s\n' | awk '{s += $1} END {print s}')
half_bytes=$(find "$corpus/half" -name '*.log' -printf '%s\n' | awk '{s += $1} END {print s}')
corpus_logs=$(find "$corpus/full" -name '*.log' | wc -l)
half_logs=$(find "$corpus/half" -name '*.log' | wc -l)
short_bytes=$(find "$corpus/short-full" -name '*.log' -printf '%s\n' | awk '{s += $1} END {print s}')
short_half_bytes=$(find "$corpus/short-half" -name '*.log' -printf '%s\n' | awk '{s += $1} END {print s}')
error_record='^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+\|ERROR\|'

# One run of a command under GNU time; sets wall (seconds) and rss (KiB).
timed() {
  /usr/bin/time -v -o "$work/time" "$@" >"$work/out" 2>"$work/err" || {
    echo "failed: $*" >&2
    cat "$work/err" >&2
    exit 1
  }
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {
           n = split($2, part, ":"); s = 0
           for (i = 1; i <= n; ++i) s = s * 60 + part[i]
           print s }' "$work/time")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
}

rows=()
declare -A baseline
# measure LABEL BYTES BASELINE_KEY REPETITIONS COMMAND...: the median wall
# time of the repetitions and the largest peak.
measure() {
  local label=$1 bytes=$2 key=$3 repetitions=$4
  shift 4
  local walls=() peak=0
  for ((r = 0; r < repetitions; ++r)); do
    timed "$@"
    walls+=("$wall")
    ((rss > peak)) && peak=$rss
  done
  local median
  median=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
  [[ "$key" != - && -z "${baseline[$key]:-}" ]] && baseline[$key]=$median
  rows+=("$(awk -v l="$label" -v w="$median" -v b="$bytes" -v base="${baseline[$key]:-0}" -v p="$peak" \
    'BEGIN { w0 = (w > 0.005 ? w : 0.005)
             ratio = base > 0 ? sprintf("%.2f", base / w0) : "-"
             printf "| %s | %.2f s | %.0f MB/s | %s | %.0f MB |", l, w, b / w0 / 1e6, ratio, p * 1024 / 1e6 }')")
  echo "${rows[-1]}" >&2
}

log_mb=$(awk -v b="$log_bytes" 'BEGIN {printf "%.0f", b / 1e6}')
corpus_mb=$(awk -v b="$corpus_bytes" 'BEGIN {printf "%.0f", b / 1e6}')
half_mb=$(awk -v b="$half_bytes" 'BEGIN {printf "%.0f", b / 1e6}')
short_mb=$(awk -v b="$short_bytes" 'BEGIN {printf "%.0f", b / 1e6}')
short_half_mb=$(awk -v b="$short_half_bytes" 'BEGIN {printf "%.0f", b / 1e6}')
cat "$big_log" >/dev/null  # warm page cache
find "$corpus" -name '*.log' -exec cat {} + >/dev/null

measure "ripgrep -j1, error records, ${log_mb} MB log" "$log_bytes" log "$runs" rg -j1 -c "$error_record" "$big_log"
measure "ripgrep (all cores), ${log_mb} MB log" "$log_bytes" log "$runs" rg -c "$error_record" "$big_log"
measure "cat, ${log_mb} MB log" "$log_bytes" log "$runs" cat "$big_log"
measure "wc -l, ${log_mb} MB log" "$log_bytes" log "$runs" wc -l "$big_log"
measure "Kessalo scan without rows, one thread, ${log_mb} MB log" "$log_bytes" log "$runs" \
  "$build/kessalo_scan_once" "$big_log"
measure "ripgrep -j1, error records, corpus (${corpus_logs} logs, ${corpus_mb} MB)" "$corpus_bytes" corpus "$runs" \
  rg -j1 -c "$error_record" "$corpus/full"
measure "ripgrep (all cores), corpus" "$corpus_bytes" corpus "$runs" rg -c "$error_record" "$corpus/full"
measure "cat, corpus" "$corpus_bytes" corpus "$runs" bash -c "find '$corpus/full' -name '*.log' -exec cat {} +"
measure "wc -l, corpus" "$corpus_bytes" corpus "$runs" bash -c "find '$corpus/full' -name '*.log' -exec wc -l {} +"

# A report run into the work folder, with a database of its own.
report=(env LOCALAPPDATA="$work/appdata" "$build/kessalo" --cli --out "$work/report" --root)
measure "Kessalo full report, first run, all cores, corpus" "$corpus_bytes" corpus 1 "${report[@]}" "$corpus/full"
measure "Kessalo full report, second run (cache), corpus" "$corpus_bytes" corpus 1 "${report[@]}" "$corpus/full"
cached=$(grep -c '\] cached ' "$work/out" || true)
rm -rf "$work/report" "$work/appdata"
measure "Kessalo full report, first run, --jobs 1, corpus" "$corpus_bytes" corpus 1 "${report[@]}" "$corpus/full" --jobs 1
rm -rf "$work/report" "$work/appdata"
measure "Kessalo full report, first run, all cores, half corpus (${half_logs} logs, ${half_mb} MB)" \
  "$half_bytes" - 1 "${report[@]}" "$corpus/half"
measure "Kessalo full report, second run (cache), half corpus" "$half_bytes" - 1 "${report[@]}" "$corpus/half"
rm -rf "$work/report" "$work/appdata"
images() {  # the exposures the analysis file of the last run lists, one line each
  grep -c '"metadata_source": ' "$work/report/nina_log_analysis.json"
}
measure "Kessalo full report, first run, all cores, exposure-heavy corpus (${short_mb} MB)" \
  "$short_bytes" - 1 "${report[@]}" "$corpus/short-full"
short_images=$(images)
measure "Kessalo full report, second run (cache), exposure-heavy corpus" \
  "$short_bytes" - 1 "${report[@]}" "$corpus/short-full"
rm -rf "$work/report" "$work/appdata"
measure "Kessalo full report, first run, all cores, half exposure-heavy corpus (${short_half_mb} MB)" \
  "$short_half_bytes" - 1 "${report[@]}" "$corpus/short-half"
short_half_images=$(images)

echo
echo "$(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'), median of $runs runs for the short commands."
echo "Ratio: wall time of ripgrep -j1 on the same input divided by the row's wall time (above 1: faster)."
echo "Second run: $cached logs taken from the analysis file."
echo "Exposures listed: $short_images in the exposure-heavy corpus, $short_half_images in its half."
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
echo
echo "| Command | Wall | Throughput | Ratio to rg -j1 | Peak RSS |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
