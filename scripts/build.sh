#!/usr/bin/env bash
# Installs what the program needs and builds build/kessalo, the Release
# build, alone. A build/ folder that does not exist yet is configured
# without the tests and benchmarks, whose libraries only scripts/test.sh
# installs; one that exists keeps its configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh program
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKESSALO_BUILD_TESTS=OFF -DKESSALO_BUILD_BENCH=OFF
fi
cmake --build build --target kessalo -j"$(nproc)"
