#!/usr/bin/env bash
# The side-by-side benchmark: generates corpora with the project's own
# generator and prints one table of wall time, throughput, ratio to its
# anchor and peak resident memory (GNU time -v) for ripgrep, cat, wc -l,
# Kessalo's scan of the 300 MiB log and Kessalo's full report runs, then
# how long headless Chromium takes to open the exposure pages, and last
# each speed target beside its figure.
#
# Corpora (bench/corpus/compare/, git-ignored, generated on first use and
# reused afterwards):
#   full        about 1 GB, seed 7: one 300 MiB and one 60 MiB log, the rest
#               1-40 MiB main and Target Scheduler logs
#   half        the same shape at 512 MB, to show how memory follows the logs
#   one         the 300 MiB log of `full` alone
#   short-full  `full` with lights of a few seconds (--short-exposures):
#               about 460,000 saved images
#   short-half  its half
#   many        1 GB of such logs without the two large ones: most logs are
#               scanned with rows, several GB of pages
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

generate() {  # generate FOLDER TOTAL LARGE [GENERATOR OPTIONS]
  if [[ ! -f "$1/.complete" ]]; then
    rm -rf "$1"
    "$build/kessalo-loggen" --out "$1" --total "$2" --large "$3" --seed 7 "${@:4}" >/dev/null
    touch "$1/.complete"
  fi
}
generate "$corpus/full" 1G 300M,60M
generate "$corpus/half" 512M 300M,60M
generate "$corpus/short-full" 1G 300M,60M --short-exposures
generate "$corpus/short-half" 512M 300M,60M --short-exposures
generate "$corpus/many" 1G "" --short-exposures
big_log="$(find "$corpus/full" -name '*.log' -size +250M | head -n 1)"
if [[ ! -f "$corpus/one/.complete" ]]; then
  rm -rf "$corpus/one"
  mkdir -p "$corpus/one/NINA/Logs"
  ln "$big_log" "$corpus/one/NINA/Logs/" 2>/dev/null || cp "$big_log" "$corpus/one/NINA/Logs/"
  touch "$corpus/one/.complete"
fi

bytes_of() { find "$1" -name '*.log' -printf '%s\n' | awk '{s += $1} END {print s}'; }
logs_of() { find "$1" -name '*.log' | wc -l; }
mb() { awk -v b="$1" 'BEGIN {printf "%.0f", b / 1e6}'; }
log_bytes=$(stat -c %s "$big_log")
corpus_bytes=$(bytes_of "$corpus/full")
half_bytes=$(bytes_of "$corpus/half")
short_bytes=$(bytes_of "$corpus/short-full")
short_half_bytes=$(bytes_of "$corpus/short-half")
many_bytes=$(bytes_of "$corpus/many")
error_record='^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+\|ERROR\|'
# The grammar of a warning or error record.
problem_record='^\d{4}-\d{2}-\d{2}T[0-9:.]+\|(WARN|ERROR|FATAL|WARNING|CRITICAL)\|[^|]*\|[^|]*\|[^|]*\|.*$'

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
declare -A result  # wall time by key, for the targets
# measure LABEL BYTES ANCHOR RESULT_KEY REPETITIONS COMMAND...: the median
# wall time of the repetitions and the largest peak. The first row of an
# anchor sets it; the ratio is the anchor's time divided by the row's.
measure() {
  local label=$1 bytes=$2 key=$3 name=$4 repetitions=$5
  shift 5
  local walls=() peak=0
  for ((r = 0; r < repetitions; ++r)); do
    # The pages of the run before are on disk first, as they would be by
    # the time a user runs the report again; otherwise their write-back
    # falls into this run's time.
    sync
    timed "$@"
    walls+=("$wall")
    ((rss > peak)) && peak=$rss
  done
  local median
  median=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
  [[ "$key" != - && -z "${baseline[$key]:-}" ]] && baseline[$key]=$median
  [[ "$name" != - ]] && result[$name]=$median
  rows+=("$(awk -v l="$label" -v w="$median" -v b="$bytes" -v base="${baseline[$key]:-0}" -v p="$peak" \
    'BEGIN { w0 = (w > 0.005 ? w : 0.005)
             ratio = base > 0 ? sprintf("%.2f", base / w0) : "-"
             printf "| %s | %.2f s | %.0f MB/s | %s | %.0f MB |", l, w, b / w0 / 1e6, ratio, p * 1024 / 1e6 }')")
  echo "${rows[-1]}" >&2
}

cat "$big_log" >/dev/null  # warm page cache
find "$corpus" -name '*.log' -exec cat {} + >/dev/null

log_mb=$(mb "$log_bytes")
measure "ripgrep -j1, warning and error records, ${log_mb} MB log" "$log_bytes" record rg_record "$runs" \
  rg -j1 -c "$problem_record" "$big_log"
measure "ripgrep -j1, error records (literal), ${log_mb} MB log" "$log_bytes" record - "$runs" \
  rg -j1 -c "$error_record" "$big_log"
measure "ripgrep (all cores), error records, ${log_mb} MB log" "$log_bytes" record - "$runs" \
  rg -c "$error_record" "$big_log"
measure "cat, ${log_mb} MB log" "$log_bytes" record - "$runs" cat "$big_log"
measure "wc -l, ${log_mb} MB log" "$log_bytes" record - "$runs" wc -l "$big_log"
measure "Kessalo scan without rows, one thread, ${log_mb} MB log" "$log_bytes" record scan "$runs" \
  "$build/kessalo_scan_once" "$big_log"

# A report run into the work folder, with a database of its own.
report=(env LOCALAPPDATA="$work/appdata" "$build/kessalo" --cli --out "$work/report" --root)
fresh() { rm -rf "$work/report" "$work/appdata"; }
measure "Kessalo full report, folder of the ${log_mb} MB log alone" "$log_bytes" record one 1 \
  "${report[@]}" "$corpus/one"
fresh

measure "ripgrep -j1, error records, corpus ($(logs_of "$corpus/full") logs, $(mb "$corpus_bytes") MB)" \
  "$corpus_bytes" corpus - "$runs" rg -j1 -c "$error_record" "$corpus/full"
measure "ripgrep (all cores), corpus" "$corpus_bytes" corpus - "$runs" rg -c "$error_record" "$corpus/full"
measure "cat, corpus" "$corpus_bytes" corpus - "$runs" bash -c "find '$corpus/full' -name '*.log' -exec cat {} +"
measure "wc -l, corpus" "$corpus_bytes" corpus - "$runs" bash -c "find '$corpus/full' -name '*.log' -exec wc -l {} +"
measure "Kessalo full report, first run, all cores, corpus" "$corpus_bytes" corpus full 1 \
  "${report[@]}" "$corpus/full"
measure "Kessalo full report, second run (cache), corpus" "$corpus_bytes" corpus full_second 1 \
  "${report[@]}" "$corpus/full"
cached=$(grep -c '\] cached ' "$work/out" || true)
fresh
measure "Kessalo full report, first run, --jobs 1, corpus" "$corpus_bytes" corpus - 1 \
  "${report[@]}" "$corpus/full" --jobs 1
fresh
measure "Kessalo full report, first run, all cores, half corpus ($(logs_of "$corpus/half") logs, $(mb "$half_bytes") MB)" \
  "$half_bytes" - - 1 "${report[@]}" "$corpus/half"
measure "Kessalo full report, second run (cache), half corpus" "$half_bytes" - - 1 "${report[@]}" "$corpus/half"
fresh

images() {  # the exposures the analysis file of the last run lists, one line each
  grep -c '"metadata_source": ' "$work/report/nina_log_analysis.json"
}
pages_size() { du -sh "$work/report" | cut -f1; }
measure "Kessalo full report, first run, all cores, exposure-heavy corpus ($(mb "$short_bytes") MB)" \
  "$short_bytes" - short 1 "${report[@]}" "$corpus/short-full"
short_images=$(images)
short_pages=$(pages_size)
measure "Kessalo full report, second run (cache), exposure-heavy corpus" \
  "$short_bytes" - - 1 "${report[@]}" "$corpus/short-full"
# Opening its exposure pages: a small page of the report, the first
# exposures page and the further page with the most rows.
largest_page=$(ls -S "$work/report/de"/belichtungen--seite-*.html 2>/dev/null | head -n 1)
pages_table=$(node bench/page_open.mjs "$work/report/de/logs.html" "$work/report/de/belichtungen.html" \
  ${largest_page:+"$largest_page"})
fresh
measure "Kessalo full report, first run, all cores, half exposure-heavy corpus ($(mb "$short_half_bytes") MB)" \
  "$short_half_bytes" - - 1 "${report[@]}" "$corpus/short-half"
short_half_images=$(images)
fresh
measure "Kessalo full report, first run, all cores, many logs with rows ($(logs_of "$corpus/many") logs, $(mb "$many_bytes") MB)" \
  "$many_bytes" - many 1 "${report[@]}" "$corpus/many"
many_images=$(images)
many_pages=$(pages_size)
measure "Kessalo full report, second run (cache), many logs with rows" \
  "$many_bytes" - - 1 "${report[@]}" "$corpus/many"
fresh

echo
echo "$(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'), median of $runs runs for the short commands."
echo "Ratio: wall time of the row's anchor divided by the row's wall time (above 1: faster)."
echo "Anchors: ripgrep -j1 with the warning and error record pattern for the 300 MB log, ripgrep -j1"
echo "counting the error records for the corpus."
echo "Second run: $cached logs taken from the analysis file."
echo "Exposures listed: $short_images in the exposure-heavy corpus ($short_pages written),"
echo "$short_half_images in its half, $many_images in the corpus of many logs ($many_pages written)."
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
echo
echo "| Command | Wall | Throughput | Ratio | Peak RSS |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "$pages_table"
echo
# target LABEL FIGURE LIMIT: a line of the targets table; met when the
# figure is at most the limit.
target() {
  awk -v l="$1" -v f="$2" -v m="$3" -v shown="$4" \
    'BEGIN { printf "| %s | %s | %s |\n", l, shown, (f <= m ? "met" : "not met") }'
}
echo "| Target | Figure | |"
echo "|---|---|---|"
target "Scan of the ${log_mb} MB log at least twice as fast as ripgrep -j1 with the record pattern" \
  "$(awk -v r="${result[rg_record]}" -v s="${result[scan]}" 'BEGIN {print s / r}')" 0.5 \
  "$(awk -v r="${result[rg_record]}" -v s="${result[scan]}" 'BEGIN {printf "%.2f s against %.2f s: %.2f times as fast", s, r, r / s}')"
target "Full report of that log alone within 1.5 times that ripgrep run" \
  "$(awk -v r="${result[rg_record]}" -v s="${result[one]}" 'BEGIN {print s / r}')" 1.5 \
  "$(awk -v r="${result[rg_record]}" -v s="${result[one]}" 'BEGIN {printf "%.2f s: %.2f times", s, s / r}')"
target "Full report of the 1 GB corpus, first run, at most 8 s" "${result[full]}" 8 "${result[full]} s"
target "Second run of the corpus at most a third of the first" \
  "$(awk -v f="${result[full]}" -v s="${result[full_second]}" 'BEGIN {print s / f}')" 0.3334 \
  "$(awk -v f="${result[full]}" -v s="${result[full_second]}" 'BEGIN {printf "%.2f s: %.2f of the first", s, s / f}')"
target "Full report of the exposure-heavy corpus at most 12 s" "${result[short]}" 12 "${result[short]} s"
target "Full report of the corpus of many logs with rows at most 25 s" "${result[many]}" 25 "${result[many]} s"
# The exposure page that opened slowest against the small page (the first
# of the pages table).
slowest_page=$(printf '%s\n' "$pages_table" | awk -F'|' '/\.html/ {
    open = $4 + 0
    if (small == "") { small = open; next }
    if (open - small > worst) { worst = open - small; rows = $3 + 0 }
  } END { printf "%.2f %d", worst, rows }')
target "Exposure page opens within 1 s of a small page (row limit $(grep -o 'EXPOSURE_PAGE_ROW_LIMIT = [0-9]*' src/site/exposure_paging.h | grep -o '[0-9]*$'))" \
  "${slowest_page% *}" 1 "${slowest_page#* } rows: ${slowest_page% *} s later"
