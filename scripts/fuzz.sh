#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a few seconds each, as many at once as the machine has cores; any
# finding fails the run.
set -euo pipefail
dir=$1; secs=${2:-15}
shopt -s nullglob
targets=("$dir"/bin/fuzz_*)
jobs=$(nproc)

run_one() {
  local t=$1 name corpus seeds args
  name=$(basename "$t")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds="tests/fuzz/seeds/${name#fuzz_}"
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  # A finding's input (a crash, a slow unit) is written beside the target's log, not into the checkout.
  mkdir -p "$dir/artifacts"
  if "$t" -max_total_time="$secs" -print_final_stats=0 -artifact_prefix="$dir/artifacts/$name-" "${args[@]}" \
      >"$dir/$name.log" 2>&1; then
    echo "pass" >"$dir/$name.result"
  else
    echo "fail" >"$dir/$name.result"
  fi
}

running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

pass=0; fail=0
for t in "${targets[@]}"; do
  name=$(basename "$t")
  if [ "$(cat "$dir/$name.result" 2>/dev/null)" = "pass" ]; then
    echo "fuzz $name: no finding"; pass=$((pass+1))
  else
    echo "fuzz $name: FINDING"; tail -40 "$dir/$name.log"; fail=$((fail+1))
  fi
done
echo "fuzz: $pass passed, $fail failed"
[ "$fail" -eq 0 ]
