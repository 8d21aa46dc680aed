#!/usr/bin/env bash
# Places the program's private font files in resources/fonts (idempotent; they are not kept in git).
#   Micro5-Regular.ttf  the pixel face "Micro 5" (SIL Open Font License), from the npm package
#                       @fontsource/micro-5; its web font is turned back into TrueType.
#   Finlandica.ttf      not published for this system: the body face falls back to the monospace chain.
# A font that cannot be fetched (no network) is reported and skipped: the text system falls back.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fonts="$here/resources/fonts"
mkdir -p "$fonts"

micro_version=5.3.0
micro="$fonts/Micro5-Regular.ttf"

fetch_micro5() {
  local tmp
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  (cd "$tmp" && npm pack --silent "@fontsource/micro-5@$micro_version" >/dev/null 2>&1) || return 1
  tar -xzf "$tmp"/fontsource-micro-5-*.tgz -C "$tmp" || return 1
  local base="$tmp/package/files/micro-5-latin-400-normal"
  if command -v woff2_decompress >/dev/null 2>&1 && [ -f "$base.woff2" ]; then
    cp "$base.woff2" "$tmp/micro5.woff2"
    woff2_decompress "$tmp/micro5.woff2" >/dev/null 2>&1 || return 1
    cp "$tmp/micro5.ttf" "$micro.part"
  elif [ -f "$base.woff" ]; then
    # FreeType reads WOFF itself; it tells the format from the content, not the name.
    cp "$base.woff" "$micro.part"
  else
    return 1
  fi
  cp "$tmp/package/LICENSE" "$fonts/Micro5-OFL.txt" 2>/dev/null || true
  mv "$micro.part" "$micro"
}

if [ ! -s "$micro" ]; then
  if command -v npm >/dev/null 2>&1 && fetch_micro5; then
    echo "fonts: Micro5-Regular.ttf placed in resources/fonts"
  else
    rm -f "$micro.part"
    echo "fonts: could not fetch @fontsource/micro-5; the pixel face will fall back" >&2
  fi
fi
exit 0
