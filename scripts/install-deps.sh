#!/usr/bin/env bash
# Installs the Debian packages this project needs:
#
#   bash scripts/install-deps.sh program   what building and running the program needs
#   bash scripts/install-deps.sh           that and what testing, benchmarking,
#                                          fuzzing and the Windows build need
#
# Idempotent: asks apt-get only for what is missing.
set -euo pipefail

case "${1:-all}" in
  program | all) ;;
  *)
    echo "usage: $0 [program]" >&2
    exit 2
    ;;
esac

packages=(
  build-essential cmake pkg-config
  libpcre2-dev nlohmann-json3-dev libsimdjson-dev
  libsqlite3-dev libsqlitecpp-dev
  libutf8proc-dev libpugixml-dev libssl-dev libfmt-dev
  libboost-program-options-dev
  libpng-dev libjpeg-dev libtiff-dev
  zlib1g-dev liblz4-dev libzstd-dev
  qt6-base-dev
)
if [[ "${1:-all}" == all ]]; then
  packages+=(
    git
    # ICU only as the fuzzing's reference UTF-8 decoder.
    libicu-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    time ripgrep hyperfine
    xvfb xauth
    chromium
    # The Windows build: the MinGW-w64 cross compilers of the posix thread
    # model (std::thread needs it), the 64-bit Wine loader that runs the
    # tests, tclsh, which SQLite's build needs to make its one-file source,
    # nasm, which assembles libjpeg-turbo's SIMD code, and Ninja, which
    # builds Qt.
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
    wine64
    tcl nasm ninja-build
    # The zip of the Windows program that a user downloads.
    zip
    nodejs npm
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Node comes from the machine's own repository on some images; any working
# node and npm will do for the browser tests.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[[ "${1:-all}" == all ]] || exit 0

# The browser tests' one npm package (playwright-core, pinned in
# tests/browser/package-lock.json). It drives the system's chromium and
# never downloads a browser of its own. Reinstalled only when the lock file
# changed since the last install, so repeated runs need no network.
browser_tests="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
lock_sum="$(sha256sum "$browser_tests/package-lock.json" | cut -d' ' -f1)"
stamp="$browser_tests/node_modules/.installed-lock-sha256"
if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$lock_sum" ]]; then
  echo "installing the browser tests' npm packages"
  (cd "$browser_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
  echo "$lock_sum" > "$stamp"
fi
