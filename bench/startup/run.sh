#!/bin/bash
# Process start to the first page pixel on screen: the built browser beside a plain engine window
# opening the same local page. Needs an X display (DISPLAY) with a window manager.
#   bash bench/startup/run.sh [build/release] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/release}
runs=${2:-5}
tmp=$(mktemp -d)
trap 'kill $server 2>/dev/null; rm -rf "$tmp"' EXIT
cc -O2 -o "$tmp/first_pixel" "$here/first_pixel.c" -lX11
mkdir -p "$tmp/site"
echo '<!doctype html><title>start</title><body style="margin:0;background:#13a37f">' >"$tmp/site/index.html"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$tmp/site" >/dev/null 2>&1 &
server=$!
sleep 0.5
url="http://127.0.0.1:$port/"
engine=$(command -v chromium || command -v chromium-browser)
mkdir -p "$tmp/rt" && chmod 700 "$tmp/rt"
browser() {
  # A window ended by a signal would be restored by the next start: not what is measured.
  rm -rf "$tmp/cfg/Quillmar/wickpane-windows"
  XDG_CONFIG_HOME="$tmp/cfg" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/rt" \
    "$tmp/first_pixel" 13a37f "$build/bin/wickpane" "$url"
}
plain() { "$tmp/first_pixel" 13a37f "$engine" --user-data-dir="$tmp/plain" --no-first-run --no-default-browser-check $( [ "$(id -u)" = 0 ] && echo --no-sandbox ) "$url"; }
# A first run of each sets up its profile; it is not counted.
browser >/dev/null 2>&1; sleep 2.5
plain >/dev/null 2>&1; sleep 1
for i in $(seq "$runs"); do
  b=$(browser 2>/dev/null); sleep 2.5   # the broker outlives its last window briefly
  p=$(plain 2>/dev/null); sleep 1
  echo "run $i: wickpane ${b} ms, engine window ${p} ms"
done
