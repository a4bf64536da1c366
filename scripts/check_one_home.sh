#!/usr/bin/env bash
# Fails when a function or a global of ours is defined in two shared libraries of a build: a static library linked
# into both, so that the process holds two copies of its globals and class tables. A library that several shared
# libraries use must be a shared library itself. Prints one "symbol: libraries" line per such symbol.
# Usage: check_one_home.sh <build folder>
set -euo pipefail
dir=$1
shopt -s nullglob
libs=()
for lib in "$dir"/bin/lib*.so; do
  # The native libraries' plain C exports are loaded by the binder, each library on its own (dlopen, RTLD_LOCAL):
  # the two export some names of the same meaning that never meet.
  case $(basename "$lib") in libChronet.so|libOrvantCF.so) continue ;; esac
  libs+=("$lib")
done
[ ${#libs[@]} -gt 0 ] || { echo "no shared libraries in $dir/bin"; exit 1; }
# Strong definitions only (code, data, constants): templates and inline functions are weak and may be in each.
found=$(for lib in "${libs[@]}"; do
          nm -D --defined-only "$lib" | awk -v lib="$(basename "$lib")" '$2 ~ /^[TDBR]$/ {print $3, lib}'
        done | sort | awk '{ if ($1 == prev) { libs = libs " " $2; n++ } else { if (n > 1) print prev ":" libs;
                                                                              prev = $1; libs = $2; n = 1 } }
                           END { if (n > 1) print prev ":" libs }')
if [ -n "$found" ]; then
  echo "$found" | c++filt | head -50
  echo "check_one_home: $(echo "$found" | wc -l) symbols defined in more than one shared library"
  exit 1
fi
