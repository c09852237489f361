#!/usr/bin/env bash
# Builds everything and runs every test suite, then builds the unit and
# end-to-end tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/) and runs them there, and last
# runs the suites of the text scanners and escapers on their byte-wise
# paths (build-bytewise/); exits non-zero on any failure or sanitizer
# report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESSALO_SANITIZE=address,undefined \
  -DKESSALO_BUILD_BENCH=OFF
cmake --build build-asan -j"$(nproc)"
# The window and browser tests drive Qt and Chromium, whose own code is not
# what this build checks.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)" \
  -E '^(window_test|window_closes_during_a_run|browser_console_test|browser_tests)$'

# Where SSE2 is missing (a non-x86 build) the scanners and escapers take
# byte-wise paths that no other build runs.
bytewise_suites=(analysis_scan_test analysis_exposures_test base_test data_files_test site_test)
cmake -S . -B build-bytewise -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-DKESSALO_SSE2=0 \
  -DKESSALO_BUILD_BENCH=OFF
cmake --build build-bytewise -j"$(nproc)" --target "${bytewise_suites[@]}"
for suite in "${bytewise_suites[@]}"; do
  "build-bytewise/$suite" --gtest_brief=1
done
