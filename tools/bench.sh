#!/usr/bin/env bash
# Installs what is missing, builds the release tree and runs the benchmarks: all of them, or those
# named (tools/bench.sh json_bench mcp_page_bench). Extra Google Benchmark flags go after "--".
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash tools/deps.sh
bash tools/fetch-fonts.sh
bash tools/mcp-client.sh
bash tools/build.sh build/release -DWICK_BENCH=ON

names=()
while (($#)) && [ "$1" != "--" ]; do names+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
((${#names[@]})) || for b in build/release/bench/*_bench; do names+=("$(basename "$b")"); done

# Benchmarks that open windows get a display of their own when there is none.
if [ -z "${DISPLAY:-}" ]; then
  display_num=$(( 500 + RANDOM % 400 ))
  while [ -e "/tmp/.X11-unix/X$display_num" ]; do display_num=$(( display_num + 1 )); done
  Xvfb ":$display_num" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display_num" ] && break; sleep 0.05; done
  export DISPLAY=":$display_num"
fi
for name in "${names[@]}"; do
  echo "== $name"
  "build/release/bench/$name" "$@"
done
