#!/usr/bin/env bash
# Runs the offline soak again and again with fresh seeds for TOTAL seconds (runs of RUN seconds
# each), so that one fault does not end a long run by hand; prints each run's last lines and, at
# the end, the seeds that failed.  Usage: soak-loop.sh BINARY [TOTAL=1800] [RUN=120] [FIRST_SEED=1]
set -uo pipefail
binary=$1
total=${2:-1800}
run=${3:-120}
seed=${4:-1}
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_container_overflow=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
end=$((SECONDS + total))
failed=()
runs=0
actions=0
while [ "$SECONDS" -lt "$end" ]; do
  left=$((end - SECONDS))
  [ "$left" -lt "$run" ] && run=$left
  [ "$run" -lt 5 ] && break
  log=$(mktemp)
  "$binary" --seconds "$run" --seed "$seed" >"$log" 2>&1
  rc=$?
  runs=$((runs + 1))
  n=$(grep -o '^offline soak: [0-9]* actions' "$log" | grep -o '[0-9]*' || true)
  [ -z "$n" ] && n=$(grep -o 'at action [0-9]*' "$log" | head -1 | grep -o '[0-9]*' || true)
  actions=$((actions + ${n:-0}))
  if [ "$rc" -ne 0 ]; then
    failed+=("$seed")
    echo "seed $seed: FAILED (exit $rc)"
    grep -E 'ERROR|SUMMARY|runtime error|FAILED|HANG|replay with|fatal signal' "$log" | head -8
    cp "$log" "soak-seed-$seed.log"
  else
    echo "seed $seed: $(grep 'actions,' "$log")"
  fi
  rm -f "$log"
  seed=$((seed + 1))
done
echo "soak loop: $runs runs, $actions actions, ${#failed[@]} failed${failed:+ (seeds: ${failed[*]})}"
[ "${#failed[@]}" -eq 0 ]
