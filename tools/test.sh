#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer configuration, and runs every test
# of both, on a private Xvfb display for the tests that need a real X server.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash tools/deps.sh
bash tools/fetch-fonts.sh

bash tools/build.sh build/release
bash tools/build.sh build/asan -DWICK_SANITIZE=ON -DWICK_BENCH=OFF

# A display of our own, so tests never touch the user's desktop.
display_num=$(( 90 + RANDOM % 400 ))
while [ -e "/tmp/.X11-unix/X$display_num" ] || [ -e "/tmp/.X$display_num-lock" ]; do
  display_num=$(( display_num + 1 ))
done
Xvfb ":$display_num" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$display_num" ] && break
  sleep 0.05
done
export DISPLAY=":$display_num"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS=suppressions="$here/tools/lsan.supp"

# The MCP SDK client of the MCP server's test.
bash tools/mcp-client.sh

jobs=$(nproc)
status=0

# Runs one tree's tests. LeakSanitizer's stop-the-world tracer itself sometimes crashes at a process's
# exit under heavy load ("Tracer caught signal"), which is a fault of the sanitizer, not a leak: only
# when that is what a run printed are its failed tests run once more, and they must pass then.
run_tests() {
  local dir=$1 log
  log=$(mktemp)
  if ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 2>&1 | tee "$log"; [ "${PIPESTATUS[0]}" -eq 0 ]; then
    rm -f "$log"
    return 0
  fi
  if grep -q "Tracer caught signal" "$log" && grep -q "LeakSanitizer has encountered a fatal error" "$log"; then
    rm -f "$log"
    echo "test: the leak checker's tracer crashed; the failed tests of $dir run once more"
    ctest --test-dir "$dir" --rerun-failed -j "$jobs" --output-on-failure --timeout 300
    return
  fi
  rm -f "$log"
  return 1
}
run_tests build/release || status=1
run_tests build/asan || status=1

# The fuzz targets, when clang is here: built in a tree of their own and each run briefly on its seeds.
if command -v clang++ >/dev/null 2>&1; then
  bash tools/fuzz.sh smoke || status=1
else
  echo "test: no clang, the fuzz targets are not built"
fi
exit $status
