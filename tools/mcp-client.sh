#!/usr/bin/env bash
# Installs the MCP TypeScript SDK client of the MCP tests and benchmark from its lock file, when it
# is missing or its lock file changed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
client="$here/tests/app/mcp-client"
if [ ! -f "$client/node_modules/.package-lock.json" ] ||
   [ "$client/package-lock.json" -nt "$client/node_modules/.package-lock.json" ]; then
  (cd "$client" && npm ci --no-audit --no-fund --loglevel=error)
fi
