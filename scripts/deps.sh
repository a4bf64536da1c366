#!/usr/bin/env bash
# Installs what the build and the tests need and is not on the machine yet (Debian 12).
set -euo pipefail
pkgs=(build-essential cmake ninja-build ccache pkg-config
      libgtest-dev libgmock-dev libbenchmark-dev
      clang libclang-rt-14-dev lld
      libmodbus-dev
      qt6-base-dev qt6-wayland qt6-translations-l10n fonts-liberation2 fonts-liberation
      xvfb xauth xdotool x11-apps x11-utils openbox wmctrl
      libreoffice-calc libreoffice-dev libreoffice-dev-common ure
      python3-xlrd python3-openpyxl poppler-utils)
# The office tests' print server of their own (a private cupsd with a file queue and a refusing one).
pkgs+=(cups-daemon cups-client cups-bsd)
# The print server's client library, whose status of the last job tells a job the Qt display printed was refused.
pkgs+=(libcups2-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
