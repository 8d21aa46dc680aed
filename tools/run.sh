#!/usr/bin/env bash
# Installs what is missing, builds Wickpane and starts it: tools/run.sh [address]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/deps.sh"
bash "$here/tools/fetch-fonts.sh"
bash "$here/tools/build.sh" "$here/build/release"
exec "$here/build/release/bin/wickpane" "$@"
