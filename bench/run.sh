#!/usr/bin/env bash
# Builds the Release benchmark and runs it: the scan of a ~300 MiB generated
# log without rows (MB/s, peak resident memory above the baseline) and the
# line reader alone. The log is generated into bench/corpus/ on first use.
#
#   bash bench/run.sh [benchmark options]
#   KESSALO_BENCH_LOG_MB=50 bash bench/run.sh     a smaller log
#   KESSALO_BUILD_DIR=build-bench bash bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KESSALO_BUILD_DIR:-build}"
bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESSALO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target kessalo_scan_bench -j"$(nproc)"
"$build/kessalo_scan_bench" --benchmark_counters_tabular=true "$@"
