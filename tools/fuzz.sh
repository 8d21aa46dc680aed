#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (build/fuzz) and runs them.
#   tools/fuzz.sh smoke         each target on its seeds, then a fixed number of mutations (tools/test.sh)
#   tools/fuzz.sh SECONDS [T..]  each target (or the named ones) for SECONDS, keeping what it finds
# New inputs go to build/fuzz/corpus/<target>, failing ones to build/fuzz/crashes/ (never into fuzz/).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
mode=${1:-smoke}
shift || true

bash tools/build.sh build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DWICK_FUZZ=ON -DWICK_BENCH=OFF

targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build/fuzz/crashes
status=0
for t in "${targets[@]}"; do
  name=${t%_fuzz}
  seeds=fuzz/corpus/$name
  found=build/fuzz/corpus/$name
  mkdir -p "$found"
  if [ "$mode" = smoke ]; then
    args=(-runs=1500 -max_total_time=10 -seed=1)
  else
    args=(-max_total_time="$mode")
  fi
  log=build/fuzz/$name.log
  if build/fuzz/fuzz/"$t" "${args[@]}" -artifact_prefix=build/fuzz/crashes/"$name"- -print_final_stats=1 \
       "$found" "$seeds" >"$log" 2>&1; then
    echo "fuzz: $name ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz: $name FAILED (see $log)"
    tail -n 30 "$log"
    status=1
  fi
done
exit $status
