#!/usr/bin/env bash
# Checks the layer order of the includes, builds everything and runs every test, in one build under AddressSanitizer
# and UndefinedBehaviorSanitizer whose libraries carry the fuzzer's coverage hooks too, so that it runs every test,
# every benchmark once, briefly, and, for a few seconds each, every fuzz target; the tree is compiled with clang, and
# what the change touched once more with gcc (scripts/gcc_check.sh). The plain optimised program is scripts/run.sh's
# own build: each test of a plain build ran in the sanitizer build too, which checks more, so a second build of the
# whole tree took half the command's time for nothing the sanitizer build does not check.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

echo "== layer check"
bash scripts/check_layers.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# The tests run in a locale of UTF-8, as the operators' machines do: a login with no language set (a fresh user's)
# gives the toolkit and the X tools single bytes, and a window's Russian title then reads one way through the tools
# and another through the X server's own names.
if [ "$(locale charmap 2>/dev/null)" != "UTF-8" ]; then export LC_ALL=C.UTF-8; fi
# The machine's /tmp is left as it was: without a session's runtime folder the toolkit makes one of its own there
# (runtime-<user>), so the tests get one in the build tree; and the folder of X sockets that the tests' X servers
# make when there is none is taken away again at the end.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$PWD/build/runtime"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
fi
# The tests' temporary folders too: one that a test killed at its time-out could not take away stays in the build
# tree, not in the machine's /tmp.
export TMPDIR="$PWD/build/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
x11_folder_made=0
[ -e /tmp/.X11-unix ] || x11_folder_made=1
leave_tmp() {
  if [ "$x11_folder_made" = 1 ]; then rmdir /tmp/.X11-unix 2>/dev/null || true; fi
}
trap leave_tmp EXIT
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE=5G
# Paths below the checkout are hashed relative to it, so a clone in another folder (CI's) hits the cache too.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1

# clang compiles the tree in less than half the time gcc takes (and lets the libraries share one precompiled header),
# and the program is built as it is tested: scripts/run.sh uses it too. A build folder configured with another
# compiler cannot change it.
for b in build/asan; do
  if [ -f "$b/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$b/CMakeCache.txt"; then
    rm -rf "$b"
  fi
done
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)

# Most tests wait on a line's or a display's time rather than compute, so several run on each core; the office and
# display tests count as several (their PROCESSORS), so that few of them start the office at once.
test_jobs=$((jobs * 4))
# The tests that only wait (IDLE in stx_add_test, labelled "waits": a line on real time) run as a pool of their own
# beside the others, with many jobs: among the others they held the job slots while the processors stood idle, up to
# half of them on two cores.
wait_jobs=$((jobs * 8))

# A test that skips itself (GTEST_SKIP) passes in CTest's count: here it fails the command, so that nothing goes
# untested in silence. A test that can never run on this platform is left out of the build instead, with the reason
# in its CMakeLists.txt.
check_skips() {
  local log=$1 skipped
  skipped=$(grep -E '\(Skipped\)$' "$log" || true)
  [ -z "$skipped" ] && return 0
  echo "$skipped"
  echo "$(echo "$skipped" | wc -l) tests skipped themselves ($log): each needs something the set-up did not give it"
  return 1
}

# The numbers of the tests a CTest log names as failed, comma-separated.
failed_numbers() {
  sed -n 's/^\t *\([0-9]*\) - .* ([A-Za-z ]*)$/\1/p' "$@" | paste -sd, -
}

# Runs a build's tests, most of them at once: those that compute (ctest.log) and, beside them in a pool of their own,
# those that wait (ctest-waits.log). A test that fails amid that load is run once more, alone: one that then passes
# does not fail the command, but is named at its end (report_suite) as a fault of the test to mend. The two pools
# share the build folder's record of the last failures, so the second run names the failed tests by their numbers.
run_suite() {
  local dir=$1 rc=0 computing waiting pool_rc failed start
  rm -f "$dir/Testing/Temporary/LastTestsFailed.log" "$dir/rerun.log" "$dir/ctest-waits.log"
  start=$(date +%s%N)
  ctest --test-dir "$dir" --output-on-failure -LE '^waits$' -j"$test_jobs" >"$dir/ctest.log" 2>&1 &
  computing=$!
  ctest --test-dir "$dir" --output-on-failure -L '^waits$' -j"$wait_jobs" >"$dir/ctest-waits.log" 2>&1 &
  waiting=$!
  pool_rc=0
  wait "$computing" || pool_rc=$?
  [ "$pool_rc" -eq 0 ] || grep -q '^The following tests FAILED:' "$dir/ctest.log" || rc=$pool_rc
  pool_rc=0
  wait "$waiting" || pool_rc=$?
  [ "$pool_rc" -eq 0 ] || grep -q '^The following tests FAILED:' "$dir/ctest-waits.log" || rc=$pool_rc
  echo $(($(date +%s%N) - start)) >"$dir/ctest.ns"
  failed=$(failed_numbers "$dir/ctest.log" "$dir/ctest-waits.log")
  if [ -n "$failed" ]; then
    ctest --test-dir "$dir" -I "${failed%%,*},${failed%%,*},1,$failed" --output-on-failure >"$dir/rerun.log" 2>&1 ||
      rc=$?
  fi
  check_skips "$dir/ctest.log" || rc=1
  check_skips "$dir/ctest-waits.log" || rc=1
  return "$rc"
}

# The closing lines of both pools' CTest runs told as one, in CTest's words: the whole count of tests and the time
# the two pools took together, for a reader of the output's end.
closing_lines() {
  local dir=$1 log counts total=0 failed=0 percent
  for log in "$dir/ctest.log" "$dir/ctest-waits.log"; do
    counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests* failed out of \([0-9]*\)$/\1 \2/p' "$log" | tail -1)
    [ -n "$counts" ] || continue
    failed=$((failed + ${counts% *}))
    total=$((total + ${counts#* }))
  done
  [ "$total" -gt 0 ] || return 0
  percent=$((((total - failed) * 200 + total) / (2 * total)))
  if [ "$failed" -gt 0 ] && [ "$percent" -gt 99 ]; then percent=99; fi
  echo "== both pools of the $2 tests together"
  echo "$percent% tests passed, $failed tests failed out of $total"
  echo
  awk '{ printf "Total Test time (real) = %.2f sec\n", $1 / 1e9 }' "$dir/ctest.ns"
}

# A build's test results as they came: the pool that computes, the pool that waits, both told together, then the run
# again of those that failed in them.
show_suite() {
  cat "$1/ctest.log"
  echo "== $2 tests that wait on a line"
  cat "$1/ctest-waits.log"
  closing_lines "$1" "$2"
  [ ! -f "$1/rerun.log" ] || cat "$1/rerun.log"
}

# The lines that tell how a test failed: GoogleTest's failures and the sanitizers' reports.
failure_lines() {
  grep -E -A4 ': Failure$|ERROR: AddressSanitizer|runtime error:|LeakSanitizer' "$1" | head -60 || true
}

# What went wrong in a build's tests (dir, name, the suite's status), told again at the end of the output, where a
# log that keeps only its end still shows it: the tests that passed only when run again alone, and, when the suite
# failed, what failed or skipped itself.
report_suite() {
  local dir=$1 name=$2 rc=$3 flaky="" log
  if [ -f "$dir/rerun.log" ]; then
    flaky=$(sed -n 's/^\t *[0-9]* - \(.*\) ([A-Za-z ]*)$/\1/p' "$dir/ctest.log" "$dir/ctest-waits.log" |
            while IFS= read -r t; do grep -qF -- " - $t (" "$dir/rerun.log" || echo "$t"; done)
  fi
  if [ -n "$flaky" ]; then
    echo "== $name tests that failed amid the others and passed when run again alone (to mend):"
    echo "$flaky"
    failure_lines "$dir/ctest.log"
    failure_lines "$dir/ctest-waits.log"
  fi
  [ "$rc" -ne 0 ] || return 0
  echo "== the $name tests failed (their results are above)"
  for log in "$dir/ctest.log" "$dir/ctest-waits.log" "$dir/rerun.log"; do
    [ -f "$log" ] || continue
    failure_lines "$log"
    sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$log"
    grep -E '\(Skipped\)$' "$log" || true
  done
}

echo "== sanitizer build, with the fuzz targets and the benchmarks"
# A library that several shared libraries use is a shared library itself, so every global is in the process once and
# AddressSanitizer's check of the one-definition rule holds at its strictest (its default).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
# The symbolizer names the functions of a report's frames, which the function-name suppressions match
# (scripts/deps.sh installs it; the sanitizers would otherwise look for it on the PATH under its plain name only).
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
      "${clang[@]}" -DSTX_SANITIZE=ON -DSTX_FUZZ=ON -DSTX_BENCH=ON >/dev/null
cmake --build build/asan -j"$jobs" || { echo "== the sanitizer build failed"; exit 1; }
bash scripts/check_one_home.sh build/asan
bash scripts/check_test_names.sh build/asan

# The tree must build with gcc too: by default the files this change touched are compiled with it (the whole tree
# with gcc would take longer than the command can spend); STX_GCC=all compiles the whole tree, STX_GCC=off nothing.
# It compiles beside the tests, which leave much of the processor idle, and tells its result after theirs.
gcc_check() {
  case ${STX_GCC:-changed} in
    off) ;;
    all) echo "== gcc build"; bash scripts/gcc_check.sh all ;;
    *) echo "== gcc build of the changed files"; bash scripts/gcc_check.sh changed build/asan ;;
  esac
}
gcc_check >build/gcc-check.log 2>&1 &
gcc_job=$!

# Most tests wait on a line or a display and leave the processor idle half of their time: the fuzz targets run
# beside them.
echo "== sanitizer tests, with the fuzz targets beside them"
asan_rc=0
run_suite build/asan &
asan_tests=$!
# A few seconds each: long enough for every target to run its seeds and some thousands of inputs beyond them.
fuzz_rc=0
bash scripts/fuzz.sh build/asan "${FUZZ_SECONDS:-8}" >build/asan/fuzz.log 2>&1 || fuzz_rc=$?
wait "$asan_tests" || asan_rc=$?
gcc_rc=0
wait "$gcc_job" || gcc_rc=$?
show_suite build/asan sanitizer
echo "== fuzz targets"
cat build/asan/fuzz.log
cat build/gcc-check.log
report_suite build/asan sanitizer "$asan_rc"
[ "$fuzz_rc" -eq 0 ] || echo "== a fuzz target failed (its log is above)"
[ "$gcc_rc" -eq 0 ] || echo "== the gcc build failed (its errors are above, under \"== gcc build\")"
[ "$asan_rc" -eq 0 ] && [ "$fuzz_rc" -eq 0 ] && [ "$gcc_rc" -eq 0 ]
