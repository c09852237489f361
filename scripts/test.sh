#!/usr/bin/env bash
# Builds everything and runs every test suite, warnings treated as errors;
# then builds the unit and end-to-end tests once more under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/) and runs
# them there. Exits non-zero on any failure or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"

# CI never runs the benchmarks, so they are not built here.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKESSALO_BUILD_BENCH=OFF -DKESSALO_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# Warnings were checked by the build above; under sanitizer instrumentation
# GCC 12 reports false "may be used uninitialized" in its own <regex> and
# <functional>, so this build does not stop on warnings.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESSALO_SANITIZE=address,undefined \
  -DKESSALO_BUILD_BENCH=OFF -DKESSALO_WERROR=OFF
cmake --build build-asan -j"$jobs"
# The window and browser tests drive Qt and Chromium, whose own code is not
# what this build checks.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" \
  -E '^(window_test|window_closes_during_a_run|browser_console_test|browser_tests)$'
