#!/usr/bin/env bash
# Builds the program and writes the report of the bundled example logs into
# build/example-report; the last line printed is the report's start page.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build/kessalo --cli --root examples --out build/example-report
