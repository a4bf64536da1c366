#!/usr/bin/env bash
# Compiles the tree's sources with gcc, Debian's other compiler, in an optimised build configured as the plain one
# (build/gcc), warnings as errors: gcc warns where clang does not (-Wdangling-else, and at -O3 its checks of copies
# and bounds), and the tree must build with either.
#   gcc_check.sh changed [CLANG_BUILD]   only the object files whose source or any header it includes differs from
#                                        the base (the default): the commits since STX_GCC_BASE (the commit before
#                                        HEAD unless set) and what is not committed; which headers a source includes
#                                        is read from a clang build's dependencies (build/test unless given; the
#                                        test command gives its sanitizer build)
#   gcc_check.sh all                     the whole tree, tests and benchmarks included, linked
# Only the changed files: compiling the whole tree with gcc takes about twice clang's time, more than the test
# command can spend on it; the compiler cache makes the second check of the same files take seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-changed}
plain=${2:-build/test}
jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1

# Each source is compiled apart (no batches), so that the compile commands name the sources.
configure() {
  cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DSTX_UNITY=OFF >build/gcc-configure.log 2>&1 || { cat build/gcc-configure.log; return 1; }
}

case $mode in
  all)
    configure
    cmake --build build/gcc -j"$jobs"
    exit 0 ;;
  changed) ;;
  *) echo "usage: $0 [changed [PLAIN_BUILD] | all]" >&2; exit 2 ;;
esac

if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "gcc: not a git checkout, so nothing tells what changed: nothing compiled (STX_GCC=all compiles the whole tree)"
  exit 0
fi
base=${STX_GCC_BASE:-HEAD~1}
if ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
  echo "gcc: the base $base is not in this clone (a shallow one?): nothing compiled; set STX_GCC_BASE to a commit" \
       "it holds, or STX_GCC=all"
  exit 0
fi
[ -f "$plain/build.ninja" ] || { echo "gcc: no clang build in $plain to read the headers from" >&2; exit 1; }
changed=$( { git diff --name-only "$base" --; git ls-files --others --exclude-standard; } | sort -u)
if [ -z "$changed" ]; then
  echo "gcc: nothing changed since $base"
  exit 0
fi

configure
# The sources to compile: each source of the tree that an object file of the clang build was made from, when any of
# that object's inputs (its source, the headers it includes, a batch's other sources) is a changed file of the tree;
# they are given by the gcc build's own compile commands (the gcc build compiles every source apart; the fuzz
# targets, absent from both builds, are the sanitizer build's alone).
commands=$(ninja -C "$plain" -t deps | CHANGED="$changed" TOP="$PWD" PLAIN="$plain" python3 -c '
import json, os, shlex, sys
top = os.environ["TOP"]
plain = os.path.join(top, os.environ["PLAIN"])
changed = set(os.environ["CHANGED"].split("\n"))
deps, cur = {}, None
for line in sys.stdin:
    if not line.strip():
        continue
    if not line[0].isspace():
        cur = line.split(":")[0]
        deps[cur] = []
    elif cur is not None:
        p = os.path.normpath(os.path.join(plain, line.strip()))
        deps[cur].append(os.path.relpath(p, top))
sources = set()
for out, ins in deps.items():
    if out.endswith(".o") and changed.intersection(ins):
        sources.update(i for i in ins if i.endswith((".cpp", ".cc", ".c")) and not i.startswith(".."))
sources |= {c for c in changed if c.endswith((".cpp", ".cc", ".c"))}
for e in json.load(open(os.path.join(top, "build/gcc/compile_commands.json"))):
    f = os.path.relpath(os.path.join(e["directory"], e["file"]), top)
    if f in sources:
        words = e["command"].split()
        out = os.path.dirname(words[words.index("-o") + 1]) or "."
        print("cd " + shlex.quote(e["directory"]) + " && mkdir -p " + shlex.quote(out) + " && " + e["command"])
')
if [ -z "$commands" ]; then
  echo "gcc: no source compiled by the build changed since $base"
  exit 0
fi
# What the sources take that the build makes: the office's generated headers and the precompiled headers. The
# objects are then compiled by their own commands: through ninja each would first wait for every program its
# target is made to depend on (a test that starts the program), compiled with gcc too.
made=()
if grep -q '/uno' <<<"$commands"; then made+=(platform/office/stx_uno_headers); fi
while IFS= read -r gch; do
  grep -qF "${gch%.gch}" <<<"$commands" && made+=("$gch")
done < <(sed -n 's/^build \([^ :]*cmake_pch\.hxx\.gch\)[ :].*/\1/p' build/gcc/build.ninja)
if [ ${#made[@]} -gt 0 ]; then ninja -C build/gcc -j"$jobs" "${made[@]}" >/dev/null; fi
echo "gcc: compiling the $(wc -l <<<"$commands") sources whose files changed since $base"
# Each command is run whole, by its own shell; xargs fails when any of them fails, after running them all.
tr '\n' '\0' <<<"$commands" | xargs -0 -P "$jobs" -n 1 bash -c
