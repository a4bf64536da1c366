#!/usr/bin/env bash
# Installs what is not on the machine yet (Debian 12), quietly: apt's output goes to a log whose path is printed
# when it fails.
#   deps.sh run    what the program and the simulated rig need to be built and run (scripts/run.sh)
#   deps.sh test   that and what the tests, the sanitizer build and the fuzz targets need (scripts/test.sh; the
#                  default)
set -euo pipefail
set_name=${1:-test}
run_pkgs=(build-essential cmake ninja-build ccache pkg-config
          clang lld
          qt6-base-dev qt6-wayland qt6-translations-l10n fonts-liberation2 fonts-liberation
          libreoffice-calc libreoffice-dev libreoffice-dev-common ure
          libcups2-dev)
# libcups2-dev: the Qt display asks the print server how it took a window's print job.
# llvm-14 carries llvm-symbolizer, without which the sanitizers' reports have no function names and the leak
# suppressions that name functions match nothing; locales carries the locale sources the decimal-comma tests compile
# a Russian locale from; procps carries pgrep, with which the office tests look for offices left running; the cups
# packages give the office and print tests a print server of their own (a private cupsd with a file queue and a
# refusing one); the display tests run under three window managers (openbox, metacity, xfwm4), and xfwm4 keeps its
# settings in xfconf over a session bus that dbus-x11's dbus-launch starts for it; the display tests ask the X server
# what it holds on a connection of their own (libxcb1-dev).
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev
           libclang-rt-14-dev llvm-14
           libmodbus-dev
           xvfb xauth xdotool x11-apps x11-utils openbox wmctrl metacity xfwm4 dbus-x11 xfconf libxcb1-dev
           python3-xlrd python3-openpyxl poppler-utils
           locales procps
           cups-daemon cups-client cups-bsd)
case $set_name in
  run) pkgs=("${run_pkgs[@]}") ;;
  test) pkgs=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
# An ordinary user installs through sudo, which leaves the caller's environment behind: apt's setting goes on the
# command line.
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "deps.sh: ${#missing[@]} packages are missing (${missing[*]}); installing them needs root: run this as root," \
         "or install sudo and add yourself to its group" >&2
    exit 1
  fi
  sudo=(sudo)
fi
log=${XDG_CACHE_HOME:-$HOME/.cache}/stendixr/deps.log
mkdir -p "$(dirname "$log")"
echo "Installing ${#missing[@]} packages (${missing[*]}); apt's output goes to $log"
[ ${#sudo[@]} -eq 0 ] || echo "(through sudo, which may ask for your password)"
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
if ! { "${apt[@]}" update -q && "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1
then
  tail -20 "$log" >&2
  echo "deps.sh: the installation failed; apt's whole output is in $log" >&2
  exit 1
fi
