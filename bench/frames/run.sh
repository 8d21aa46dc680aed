#!/bin/bash
# An animated page, and a still one with the mascot card open, in the built browser beside a plain
# engine window on the same page: distinct frames a second and the largest gap between two (one
# screen pixel watched), and the CPU of each program with its engine (and of the window process
# alone), in % of one core.
# Needs an X display (DISPLAY) with a window manager.
#   bash bench/frames/run.sh [build/release] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/release}
runs=${2:-3}
tmp=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -- -"$p" 2>/dev/null || true; done; rm -rf "$tmp"' EXIT
cc -O2 -o "$tmp/frame_watch" "$here/frame_watch.c" -lX11
mkdir -p "$tmp/site"
cat >"$tmp/site/index.html" <<'HTML'
<!doctype html><title>frames</title><style>
@keyframes c { from { background: #2040c0 } to { background: #c04020 } }
body { margin: 0; height: 100vh; animation: c 1s linear infinite alternate }
</style><body>
HTML
echo '<!doctype html><title>still</title><body style="margin:0;background:#13a37f">' >"$tmp/site/still.html"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$tmp/site" >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
engine=$(command -v chromium || command -v chromium-browser)
mkdir -p "$tmp/rt" && chmod 700 "$tmp/rt"
# Both windows cover the middle of the screen: 1280x820, centred on 1920x1080.
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
cx=$((sw / 2)) cy=$((sh / 2))

start_browser() {  # url [fresh]: a profile without settings shows the first-run card
  rm -rf "$tmp/cfg/Quillmar/wickpane-windows"
  [ "${2:-}" = fresh ] && rm -rf "$tmp/cfg" "$tmp/data"
  setsid env XDG_CONFIG_HOME="$tmp/cfg" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/rt" \
    "$build/bin/wickpane" "$1" >/dev/null 2>&1 &
  echo $!
}
start_plain() {
  setsid "$engine" --user-data-dir="$tmp/plain" --no-first-run --no-default-browser-check \
    --window-position=$(((sw - 1280) / 2)),$(((sh - 820) / 2)) --window-size=1280,820 \
    $( [ "$(id -u)" = 0 ] && echo --no-sandbox ) "$1" >/dev/null 2>&1 &
  echo $!
}
measure() {  # pid marker: frames watched while the CPU is counted
  python3 "$here/cpu.py" "$1" "$2" 5 >"$tmp/cpu" &
  local counting=$!
  local frames
  frames=$("$tmp/frame_watch" "$cx" "$cy" 5)
  wait "$counting"
  echo "$frames $(cat "$tmp/cpu")"
}
stop() { kill -- -"$1" 2>/dev/null || true; sleep 3; }

url="http://127.0.0.1:$port/"
for i in $(seq "$runs"); do
  b=$(start_browser "$url"); sleep 4
  read -r bfps bgap bwin bcpu < <(measure "$b" "$tmp/data")
  stop "$b"
  p=$(start_plain "$url"); sleep 4
  read -r pfps pgap _ pcpu < <(measure "$p" "$tmp/plain")
  stop "$p"
  echo "run $i animated: wickpane ${bfps} fps, gap ${bgap} ms, ${bcpu} % CPU (window ${bwin} %); engine window ${pfps} fps, gap ${pgap} ms, ${pcpu} % CPU"
done
for i in $(seq "$runs"); do
  b=$(start_browser "http://127.0.0.1:$port/still.html" fresh); sleep 3
  read -r cwin call < <(python3 "$here/cpu.py" "$b" "$tmp/data" 5)
  stop "$b"
  echo "run $i still page with the first-run card: wickpane ${call} % CPU (window ${cwin} %)"
done
