#!/usr/bin/env bash
# Installs the Debian packages Tessaly builds and tests with, only when some are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev
  fonts-roboto-unhinted fonts-material-design-icons-iconfont fonts-noto-color-emoji fonts-noto-core
  libbox2d-dev nlohmann-json3-dev libcurl4-openssl-dev ca-certificates
  libsqlite3-dev sqlite3 libboost-dev libssl-dev libstb-dev libpq-dev uuid-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libclang-rt-14-dev
)
# Optional: a real PostgreSQL server lets the server tests run against it too.
optional=(postgresql)

missing=()
for p in "${packages[@]}" "${optional[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# The required set must install; the optional one may fail without stopping the build.
req=()
for p in "${missing[@]}"; do
  [[ " ${optional[*]} " == *" $p "* ]] || req+=("$p")
done
[ ${#req[@]} -gt 0 ] && $SUDO apt-get install -y -qq --no-install-recommends "${req[@]}"
for p in "${optional[@]}"; do
  [[ " ${missing[*]} " == *" $p "* ]] && { $SUDO apt-get install -y -qq --no-install-recommends "$p" || echo "optional package $p not installed"; }
done
exit 0
