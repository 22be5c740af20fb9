#!/usr/bin/env bash
# Installs the Debian packages Tessaly builds and tests with, only when some are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang lld python3
  libsdl2-dev libsdl2-ttf-dev libpng-dev
  fonts-roboto-unhinted fonts-material-design-icons-iconfont fonts-noto-color-emoji fonts-noto-core
  libbox2d-dev nlohmann-json3-dev libcurl4-openssl-dev ca-certificates
  libsqlite3-dev sqlite3 libboost-dev libssl-dev libstb-dev libpq-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libclang-rt-14-dev
)
# Optional: a real PostgreSQL server lets the server tests run against it too; nginx runs the
# several-instances set-up of docs/scaling.md (scripts/proxy-instances.sh); wrk and curl drive the
# HTTP load figures (scripts/http-load.sh).
optional=(postgresql nginx wrk curl)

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
# The package starts a system nginx on port 80; the scripts run their own on loopback, so one that was
# installed just now is stopped and left disabled.
if [[ " ${missing[*]} " == *" nginx "* ]] && command -v systemctl >/dev/null && systemctl is-enabled nginx >/dev/null 2>&1; then
  $SUDO systemctl disable --now nginx >/dev/null 2>&1 || true
fi
exit 0
