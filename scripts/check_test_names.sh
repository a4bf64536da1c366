#!/usr/bin/env bash
# Fails when two CTest entries of a build folder have the same name: CTest runs both without a word, and a failure of
# one then does not say which program failed (a program built twice from one source registers each case twice; its
# stx_add_test gives each its SUFFIX). Usage: check_test_names.sh <build folder>
set -euo pipefail
dir=${1:?usage: check_test_names.sh <build folder>}
list=$(ctest --test-dir "$dir" -N) || { echo "$list"; echo "ctest could not list the tests of $dir"; exit 1; }
# A program not built stands as one "<program>_NOT_BUILT" entry under each of its window managers: not a name of a
# case, and the test command builds every program.
twice=$(sed -n 's/^ *Test *#[0-9]*: //p' <<<"$list" | grep -v '_NOT_BUILT$' | sort | uniq -d || true)
[ -z "$twice" ] && exit 0
echo "$twice"
echo "$(wc -l <<<"$twice") test names are registered more than once in $dir: give each program's entries a SUFFIX of their own (stx_add_test)"
exit 1
