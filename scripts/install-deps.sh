#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need.
# Idempotent: asks apt-get only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libpcre2-dev nlohmann-json3-dev libsimdjson-dev
  libsqlite3-dev libsqlitecpp-dev
  libicu-dev libssl-dev libfmt-dev
  libboost-program-options-dev
  libvips-dev
  qt6-base-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  time ripgrep hyperfine
  xvfb xauth
  chromium
  nodejs npm
)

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
