#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need,
# when one of them is missing. Nothing is fetched any other way.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache lld pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-serialport-dev qt6-translations-l10n
  libsqlite3-dev libpq-dev postgresql
  unixodbc unixodbc-dev tdsodbc odbc-postgresql
  libxlsxwriter-dev zlib1g-dev libsodium-dev libespeak-ng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk poppler-utils default-jdk-headless xvfb
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
