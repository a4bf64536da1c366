#!/usr/bin/env bash
# Builds the program and starts it on the user's display. Without a configured rig it starts the simulated rig
# first and points the program's ports at it. A rig counts as configured when an STX_COM<N> port is set, or when
# the folder of the program holds a settings file (DevTab.cfg) that no simulated run wrote.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "StendixR: no display. Neither DISPLAY nor WAYLAND_DISPLAY is set, so the program has nowhere to show" >&2
  echo "its windows. Run this command in a desktop session (a terminal of the desktop, or ssh -X)." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=wayland
fi

bash scripts/deps.sh run
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# The program is built with the compiler its tests are built with (scripts/test.sh); a folder configured with
# another compiler cannot change it.
if [ -f build/run/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' build/run/CMakeCache.txt; then
  rm -rf build/run
fi
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DSTX_BENCH=OFF -DSTX_TESTS=OFF >/dev/null
cmake --build build/run -j"$(nproc)" --target StendixR stx-simrig Chronet OrvantCF
bin=build/run/bin

# The program refuses a system whose numbers are not written with "." (it writes and reads them with "." only);
# under a desktop locale that writes them otherwise, it gets the C locale's number format for this run.
sep=$(locale decimal_point 2>/dev/null | head -1 || true)
if [ -n "$sep" ] && [ "$sep" != "." ]; then
  if [ -n "${LC_ALL:-}" ]; then export LANG="$LC_ALL"; unset LC_ALL; fi
  export LC_NUMERIC=C.UTF-8
  echo "StendixR: the desktop's numbers use \"$sep\"; the program runs with \".\" (LC_NUMERIC=C.UTF-8)."
fi

sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

marker="$bin/.simulated-rig"
if ! env | grep -q '^STX_COM[0-9]*=' && { [ ! -f "$bin/DevTab.cfg" ] || [ -f "$marker" ]; }; then
  touch "$marker"
  if [ ! -f "$bin/DevTab.cfg" ]; then
    # The starter settings of the built-in simulated rig (scripts/simrig-settings.cfg, as the program's own writer
    # writes them): thermometer and manometer inputs at their default scaling, the relay module on channel 7
    # (address 85), one pDrive pump converter on channel 6 down to 15 Hz, and device rows that name the meters on
    # their counter channels (GT10 on 1, GT77 on 3, PEL on 4, ...) with the reference meter "Эталон" on 8 at 100
    # pulses a litre, so that a first run connects the meters, runs a flow and fits K and P without configuring
    # anything. The multi-channel meters (5xx on 2, 1xx on 9, 7xx on 22) are fitted by the row method of their
    # scheme (calculation types 1 and 6), which takes their P from a slow run (20 Hz gives about 130 l/min). The
    # main window, the device table, the run table and the table of K and P open large enough for the rig's rows
    # (window slots 0, 2, 3 and 4; each window shrinks to its table). The settings file is code page 1251 with CR LF
    # line ends.
    sed 's/$/\r/' scripts/simrig-settings.cfg | iconv -f UTF-8 -t CP1251 >"$bin/DevTab.cfg"
  fi
  fifo=$(mktemp -u /tmp/stx-simrig.XXXXXX)
  mkfifo "$fifo"
  # STX_SIMRIG_RIG names a rig description of one's own ("$bin/stx-simrig --default" prints the built-in one).
  "$bin/stx-simrig" ${STX_SIMRIG_RIG:+"$STX_SIMRIG_RIG"} >"$fifo" &
  sim_pid=$!
  exec 3<"$fifo"
  rm -f "$fifo"
  ready=0
  while IFS= read -r -t 10 line <&3; do
    case "$line" in
      COM*=*) export "STX_${line%%=*}=${line#*=}" ;;
      READY) ready=1; break ;;
    esac
  done
  exec 3<&-
  if [ "$ready" != 1 ]; then
    echo "StendixR: the simulated rig did not start (its message is above)." >&2
    exit 1
  fi
  export STX_SIMULATED=1
  echo "StendixR: no rig is configured; running against the simulated rig:"
  echo "  counter line COM1 = ${STX_COM1:-?}, device line COM2 = ${STX_COM2:-?} (pseudo-terminals of stx-simrig)"
  if [ -n "${STX_SIMRIG_RIG:-}" ]; then
    echo "  the rig of $STX_SIMRIG_RIG on one water loop."
  else
    echo "  meters of every driven family sit behind counter channels 1 to 4 and 9 to 24 (the README lists them),"
    echo "  the reference meter on 8, scales on 5, a pump converter on 6, the relay module on 7, all on one water"
    echo "  loop: start the pump through its converter to make the water flow."
    echo "  The device table names them: select a meter's row and press \"Подключить\", then \"Стендикс\" for a run."
  fi
fi

"$bin/StendixR" "$@"
