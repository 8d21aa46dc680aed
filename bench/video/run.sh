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
# With sound, the disk driver stands in for a sound card (its callback is paced by sleeps, a little
# faster than real time, which an audio-master clock follows); picture only, both follow wall time.
ffplay_run() {
  python3 - "$file" "$seconds" "$@" <<'PY'
import re, resource, subprocess, sys, time
path, secs, extra = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
t0 = time.time()
p = subprocess.run(["ffplay", "-autoexit", "-t", str(secs), "-loglevel", "info", *extra, path],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
wall = time.time() - t0
ru = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = ru.ru_utime + ru.ru_stime
# The status line: A-V (or M-V) is the audio (master) minus the video clock, fd the frames dropped.
stats = re.findall(r"[AM]-V:\s*(-?[\d.]+)\s+fd=\s*(\d+)", p.stderr.replace("\r", "\n"))
worst = max((abs(float(a)) for a, _ in stats), default=0.0)
drop = int(stats[-1][1]) if stats else -1
print(f"wall {wall:.2f} s, dropped {drop}, worst A/V offset {worst*1000:.1f} ms, cpu {cpu:.2f} s ({100*cpu/wall:.0f}%)")
PY
}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
echo "with sound   video_play: $("$build/bench/video_play" "$file" "$seconds" 2>/dev/null)"
echo "with sound   ffplay:     $(ffplay_run 2>/dev/null)"
export SDL_AUDIODRIVER=none
echo "picture only video_play: $("$build/bench/video_play" "$file" "$seconds" 2>/dev/null)"
echo "picture only ffplay:     $(ffplay_run -an 2>/dev/null)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
