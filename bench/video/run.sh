#!/bin/bash
# The primary video player beside ffplay on one generated 1080p30 H.264 + AAC file, each for the
# same seconds on the same display and audio driver: frames shown and dropped, A/V offset, CPU.
# Needs an X display (DISPLAY).   bash bench/video/run.sh [build/release] [seconds]
set -euo pipefail
build=${1:-build/release}
seconds=${2:-20}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
file=$tmp/clip.mp4
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$((seconds + 2))" \
  -f lavfi -i "sine=frequency=440:duration=$((seconds + 2))" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
  -c:a aac -b:a 128k "$file"
# The disk driver paces its callback in real time without a sound card; the output is thrown away.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
echo "video_play: $("$build/bench/video_play" "$file" "$seconds")"
# ffplay's status line: A-V (audio minus video clock) and fd (frames dropped); CPU from the kernel.
python3 - "$file" "$seconds" <<'PY'
import re, resource, subprocess, sys, time
path, secs = sys.argv[1], float(sys.argv[2])
t0 = time.time()
p = subprocess.run(["ffplay", "-autoexit", "-t", str(secs), "-loglevel", "info", path],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
wall = time.time() - t0
ru = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = ru.ru_utime + ru.ru_stime
stats = re.findall(r"A-V:\s*(-?[\d.]+)\s+fd=\s*(\d+)", p.stderr.replace("\r", "\n"))
worst = max((abs(float(a)) for a, _ in stats), default=0.0)
drop = int(stats[-1][1]) if stats else -1
print(f"ffplay:     wall {wall:.2f} s, dropped {drop}, worst A/V offset {worst*1000:.1f} ms, cpu {cpu:.2f} s ({100*cpu/wall:.0f}%)")
PY
