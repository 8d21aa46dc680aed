#!/bin/bash
# Agent calls through the official MCP SDK client against the running browser, on a still page and
# on a page with a CSS animation: page_eval, page_elements, and navigate then wait until the page is
# complete, beside the raw DevTools floor of the same navigation (bench/page_load_bench). p50/p90 in
# microseconds. Needs an X display (DISPLAY) with a window manager, and tools/mcp-client.sh run once.
#   bash bench/agent/run.sh [build/release] [calls]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
calls=${2:-100}
tmp=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -- -"$p" 2>/dev/null || kill "$p" 2>/dev/null || true; done; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/site"
page='<!doctype html><title>agent</title><body><h1>Agent page</h1><p>Some words.</p><button>Press</button><input>'
spin='<style>@keyframes s{to{transform:rotate(360deg)}}div{width:200px;height:200px;background:#c04020;animation:s 1s linear infinite}</style><div></div>'
echo "$page" >"$tmp/site/still.html"
echo "$page$spin" >"$tmp/site/animated.html"
nav='<!doctype html><body><p>A small page.</p><button>Press</button><script>document.title=location.search</script>'
echo "$nav" >"$tmp/site/nav.html"
echo "$nav$spin" >"$tmp/site/nav-animated.html"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$tmp/site" >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
site="http://127.0.0.1:$port"
mkdir -p "$tmp/rt" && chmod 700 "$tmp/rt"

for kind in still animated; do
  nav_page=nav.html
  [ "$kind" = animated ] && nav_page=nav-animated.html
  rm -rf "$tmp/cfg/Quillmar/wickpane-windows" "$tmp/cfg/Quillmar/wickpane-instances"
  setsid env XDG_CONFIG_HOME="$tmp/cfg" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/rt" \
    "$build/bin/wickpane" "$site/$kind.html" >/dev/null 2>&1 &
  b=$!
  pids+=($b)
  # The window's own MCP address: its instance file holds the port; the file name is the id.
  file=""
  for _ in $(seq 100); do
    file=$(ls "$tmp/cfg/Quillmar/wickpane-instances/"*.instance 2>/dev/null | head -1 || true)
    [ -n "$file" ] && [ "$(sed -n 2p "$file")" != 0 ] && break
    sleep 0.1
  done
  id=$(basename "$file" .instance)
  mcp="http://127.0.0.1:$(sed -n 2p "$file")/mcp/$id"
  sleep 3
  MCP_URL="$mcp" MCP_NAV_URL="$site/$nav_page" MCP_BENCH_OUT="$tmp/out.json" MCP_BENCH_RUNS="$calls" \
    MCP_BENCH_TOOLS=page_eval,page_elements,navigate_wait node "$root/tests/app/mcp-client/mcp_bench.mjs" >/dev/null
  echo "$kind page, through the SDK client: $(cat "$tmp/out.json")"
  kill -- -"$b" 2>/dev/null || true
  sleep 3
  raw=$(WICK_NAV_URL="$site/$nav_page" "$build/bench/page_load_bench" --benchmark_filter=navigate_raw 2>/dev/null |
    awk '/BM_navigate_raw/ { print $2, $3 }')
  echo "$kind page, raw DevTools navigate and wait: $raw"
done
