#!/usr/bin/env bash
# Builds the program and its end-to-end tests under ThreadSanitizer
# (build-tsan/) and runs them; the runs scan logs and write detail pages on
# several threads. Exits non-zero on any failure or race report.
#
#   bash scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESSALO_SANITIZE=thread \
  -DKESSALO_BUILD_BENCH=OFF
cmake --build build-tsan -j"$(nproc)" --target kessalo e2e_test report_cache_e2e_test \
  hostile_input_e2e_test crash_safety_e2e_test concurrency_e2e_test preview_e2e_test base_test
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
# Four threads on the example logs, then the end-to-end suites, whose runs
# use one thread per core (and three in the thread-count test).
build-tsan/kessalo --cli --jobs 4 --root examples --out build-tsan/example-report >/dev/null
ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" \
  -R '^(ReportRun|ReportRunThreads|CommandLine|ReportCacheRun|HostileInput|FullDisk|CrashSafety|SharedDatabase|PreviewCommand|ForEachParallel)\.'
