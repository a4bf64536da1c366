#!/usr/bin/env bash
# Builds the program and starts it; without a configured rig it starts against the simulated rig.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTX_BENCH=OFF >/dev/null
cmake --build build/run -j"$(nproc)"
if [ -x build/run/bin/StendixR ]; then
  exec build/run/bin/StendixR "$@"
fi
echo "StendixR: the program itself is not built yet; the libraries and their tests are."
