#!/usr/bin/env bash
# Builds everything and runs every test suite, warnings treated as errors;
# then builds the unit and end-to-end tests once more under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/) and runs
# them there; last cross-builds the whole program for Windows and runs its
# suites (the window's on a virtual display), the examples and the previews
# under Wine. Exits non-zero on any failure or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"

# The Windows section's libraries and Qt take long to build the first time
# (cached afterwards, see scripts/build-windows-deps.sh). They build from
# the start at the lowest priority, on what the Linux builds and tests
# leave idle, and the Windows section waits for them. setsid gives them a
# process group to stop them by; on kernels that group processes by session
# for scheduling, it also gives them a scheduling group of their own, whose
# niceness is set apart from the processes'.
windows_deps_log="$(mktemp)"
setsid nice -n 19 bash -c 'echo 19 > /proc/self/autogroup 2> /dev/null || true
                           bash scripts/build-windows-deps.sh libraries &&
                           bash scripts/build-windows-deps.sh qt' > /dev/null 2> "$windows_deps_log" &
windows_deps_pid=$!
stop_windows_deps() { kill -TERM -- "-$windows_deps_pid" 2> /dev/null || true; }
trap stop_windows_deps EXIT

# CI never runs the benchmarks, so they are not built here.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKESSALO_BUILD_TESTS=ON -DKESSALO_BUILD_BENCH=OFF \
  -DKESSALO_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# Warnings were checked by the build above; under sanitizer instrumentation
# GCC 12 reports false "may be used uninitialized" in its own <regex> and
# <functional>, so this build does not stop on warnings.
# -O1 with line tables only: the sanitizers find the same faults, their
# reports still name file and line, and the tree compiles in about half the
# time of -O2 -g. The window is left out: its tests drive Qt, whose own code
# is not what this build checks, and so do the browser tests with Chromium.
asan_flags="-O1 -g1 -DNDEBUG"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$asan_flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$asan_flags" \
  -DKESSALO_SANITIZE=address,undefined -DKESSALO_WITH_WINDOW=OFF \
  -DKESSALO_BUILD_BENCH=OFF -DKESSALO_WERROR=OFF
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -E '^browser_'

# --- Windows -----------------------------------------------------------------
# The program cross-built for 64-bit Windows (scripts/build-windows.sh) with
# its suites run under Wine, the window's on a virtual display; then the
# Windows program's report of examples/ and its previews of the preview
# fixtures compared with the Linux program's.
if ! wait "$windows_deps_pid"; then
  echo "building the Windows libraries failed:"
  tail -n 80 "$windows_deps_log"
  exit 1
fi
grep -h 'built in\|up to date' "$windows_deps_log" || true
bash scripts/build-windows.sh
display=":$((90 + RANDOM % 900))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2> /dev/null || true; stop_windows_deps' EXIT
export DISPLAY="$display"
# Left out under Wine, each for a fault of Wine rather than of the program:
#   ReplaceFile.NeverWritesThroughALinkOrFileBesideTheTarget,
#   ReplaceFile.ReplacesALinkInTheTargetsPlace,
#   RemoveCopiedLogsFolder.RemovesOnlyAFolderThatCanHoldNothingButOldCopies,
#   DiscoverLogs.ResolvesLinksDropsRepeatsAndSortsWithoutCase,
#   Settings.ContainmentComparesWholeComponentsWithoutCase,
#   SpillExposureRecords.WritesANewFileInsteadOfThroughWhatStandsThere,
#   RecordFileList.NeverWrittenThroughALinkOrAFileWithFurtherNames: Wine cannot create links.
windows_exclusions='^(ReplaceFile\.NeverWritesThroughALinkOrFileBesideTheTarget|'
windows_exclusions+='ReplaceFile\.ReplacesALinkInTheTargetsPlace|'
windows_exclusions+='SpillExposureRecords\.WritesANewFileInsteadOfThroughWhatStandsThere|'
windows_exclusions+='RecordFileList\.NeverWrittenThroughALinkOrAFileWithFurtherNames|'
windows_exclusions+='RemoveCopiedLogsFolder\.RemovesOnlyAFolderThatCanHoldNothingButOldCopies|'
windows_exclusions+='DiscoverLogs\.ResolvesLinksDropsRepeatsAndSortsWithoutCase|'
windows_exclusions+='Settings\.ContainmentComparesWholeComponentsWithoutCase)$'
ctest --test-dir build-windows --output-on-failure -j"$jobs" -E "$windows_exclusions"

compare=build-windows/example-compare
rm -rf "$compare"
LOCALAPPDATA="$PWD/$compare/local" build/kessalo --cli --root examples --out "$compare/linux" \
  > /dev/null
# Several runs, each on two threads: a run that crashes at a thread's end
# (as an earlier Windows build did) fails here. Wine's debugger may end a
# crashed process with status 0, so its report counts too.
for run in 1 2 3 4 5; do
  rm -rf "$compare/windows"
  if ! scripts/wine-run.sh "$PWD/build-windows/wine-prefix" build-windows/kessalo.com --cli \
         --jobs 2 --root examples --out "$compare/windows" > "$compare/windows-run.txt" 2>&1 ||
     grep -qE 'Unhandled (exception|page fault)' "$compare/windows-run.txt"; then
    echo "Windows run $run on examples/ failed:"
    cat "$compare/windows-run.txt"
    exit 1
  fi
done
node scripts/compare-windows-output.mjs "$compare/linux" "$compare/windows"

# Previews are the program's own arithmetic and the same image libraries on
# both systems: byte for byte the same files, raster images included.
fixtures="$compare/preview-fixtures"
build/kessalo_preview_fixtures "$fixtures"
different=0
for image in "$fixtures"/*; do
  name="${image##*/}"
  LOCALAPPDATA="$PWD/$compare/local" build/kessalo --preview-image "$image" \
    --preview-out "$compare/previews-linux/$name" > /dev/null
  scripts/wine-run.sh "$PWD/build-windows/wine-prefix" build-windows/kessalo.com \
    --preview-image "$image" --preview-out "$compare/previews-windows/$name" > /dev/null
  if ! cmp -s "$compare/previews-linux/$name"/*.jpg "$compare/previews-windows/$name"/*.jpg; then
    echo "the Linux and the Windows preview of $name differ"
    different=1
  fi
done
((different == 0))
echo "previews of $(ls "$fixtures" | wc -l) images: the same bytes on Linux and Windows"
