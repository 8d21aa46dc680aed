#!/usr/bin/env bash
# Installs the Debian packages Wickpane needs to build, run and test.
# Idempotent: packages already present are left alone; apt is asked only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git ccache
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev
  libjpeg62-turbo-dev  # page frames decoded straight to the window's pixel format
  libheif-dev libheif-examples  # heic and avif pictures; heif-enc makes the tests' pictures
  libfreetype-dev libfontconfig-dev libharfbuzz-dev
  fonts-dejavu-core fonts-liberation fonts-noto-core fonts-noto-cjk
  libpsl-dev publicsuffix
  libssl-dev libcurl4-openssl-dev libarchive-dev  # the updater: HTTPS, SHA-256, unpacking
  python3 zip openssl  # tests: the local HTTPS release feed, its test CA and test packages
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils libx11-dev
  x11-xserver-utils  # xrdb: tests set the desktop's scale in the test display's resource database
  openbox xdotool  # a window manager and pointer/keys for tests that use the window as a person does
  chromium
  liblo-tools jq
  libespeak-ng-dev espeak-ng  # the mascot's voice; the command-line speaker cross-checks it in tests
  liblo-dev  # control service: a liblo peer in tests and the round-trip benchmark
  libsimdjson-dev nlohmann-json3-dev
  woff2 libharfbuzz-bin xclip  # text: web font to TrueType, hb-shape cross-check, clipboard peer in tests
  clang libclang-rt-dev  # the libFuzzer targets under fuzz/
  ffmpeg  # media files (Ogg, WebM) made at test time for the page-media tests
  libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev  # audio and video decoding, link streams
  libvlc5 vlc-plugin-base  # the video fallback player (loaded at run time) and its tests
  sox sndfile-programs  # audio fixtures made and checked at test time (soxi, sndfile-info)
  libsndfile1-dev  # tests read written WAV files back with libsndfile
  libfftw3-dev aubio-tools  # the audio benchmark's references
  python3 openssl  # the stream tests' file server with byte ranges and TLS, and its certificate
  libglib2.0-dev dbus-daemon  # file chooser: the desktop portal over D-Bus (GIO); a private bus in tests
  libxcb1-dev python3-gi gir1.2-gtk-3.0  # dragging files out over XDND; a GTK drop target in tests
  libglib2.0-bin gvfs  # gio trash --list (gvfs serves trash:// on a private bus): the file-operation tests check the trash with it
  desktop-file-utils  # desktop-file-validate and update-desktop-database for the default-browser entry
)

missing=()
# Node.js and npm (for the MCP client test) may come from elsewhere than Debian; take Debian's only when absent.
command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)
command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
