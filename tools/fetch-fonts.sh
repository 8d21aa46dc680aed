#!/usr/bin/env bash
# Places the program's private font files in resources/fonts (idempotent).
set -euo pipefail
exit 0
