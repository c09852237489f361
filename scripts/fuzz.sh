#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ one after another, each for SECONDS:
#
#   bash scripts/fuzz.sh SECONDS [target...]     (default: every target)
#
# Builds them with clang in build-fuzz/. Each target works on its own corpus
# in build-fuzz/fuzz-work/<target>/corpus, seeded from fuzz/corpus/<target>
# and kept between runs, so the committed seeds stay small. Crash, leak and
# timeout inputs land beside it, and so does the scratch folder in which a
# target writes its input files. Exits non-zero when any target found one.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 1 || ! "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [target...]" >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(fuzz_scan_log fuzz_fits_header fuzz_fits_preview fuzz_xisf_header fuzz_xisf_preview
           fuzz_report_cache fuzz_settings fuzz_clean_text fuzz_exposure_value fuzz_text_writers)
fi

bash scripts/install-deps.sh
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DKESSALO_FUZZ=ON \
  -DKESSALO_BUILD_TESTS=OFF -DKESSALO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
nice -n 10 cmake --build build-fuzz -j2 --target "${targets[@]}"

failed=()
for target in "${targets[@]}"; do
  work="build-fuzz/fuzz-work/$target"
  mkdir -p "$work/corpus" "$work/tmp"
  cp -n "fuzz/corpus/$target/"* "$work/corpus/"
  echo "== $target for ${seconds}s (log: $work/fuzz.log)"
  # One input may take at most 30 s; a slower one counts as a finding.
  if TMPDIR="$PWD/$work/tmp" nice -n 10 "build-fuzz/fuzz/$target" -max_total_time="$seconds" \
       -timeout=30 -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" \
       >"$work/fuzz.log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|Done )' "$work/fuzz.log" || true
  else
    failed+=("$target")
    grep -E -A40 '^==[0-9]+== ?ERROR|runtime error|property failed|Test unit written' \
      "$work/fuzz.log" | head -60 || true
  fi
done

if ((${#failed[@]})); then
  echo "findings in: ${failed[*]}" >&2
  exit 1
fi
echo "no findings"
