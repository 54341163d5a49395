#!/usr/bin/env bash
# Installs every Debian package Norvane builds, runs or is tested with.
# Quick when everything is already there: it only asks dpkg what is missing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config git
  # GUI, event loop, sockets, WebSocket server
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-qpa-plugins libgl-dev
  # audio: decoding, tempo, MIDI files, CD tracks, output, system volume
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
  libsoundtouch-dev libfluidsynth-dev timgm6mb-soundfont
  libcdio-dev libcdio-paranoia-dev portaudio19-dev libpulse-dev libjack-jackd2-dev libasound2-dev
  # ALSA's pulse plugin: PortAudio reaches PulseAudio/PipeWire through the ALSA "pulse" device
  libasound2-plugins
  # MIDI ports, USB DMX, QR code, web remote HTTP server
  librtmidi-dev libftdi1-dev libqrencode-dev libcpp-httplib-dev
  # linear timecode in and out
  libltc-dev
  # the video player vidorra (OpenGL pictures through Qt's OpenGL module)
  libmpv-dev libqt6opengl6-dev
  # tests and benchmarks (ffmpeg: the peer of the engine's capacity benchmark)
  libgtest-dev libgmock-dev libbenchmark-dev ffmpeg clang libclang-rt-14-dev
  # the video tests and benchmark read pixels back from their own X server
  libx11-dev
  # real peers used by the end-to-end tests
  liblo-tools sox espeak-ng imagemagick pulseaudio pulseaudio-utils jackd2 xvfb xauth xdotool chromium ola nodejs
  # the video benchmark's peer: mpv playing the same films
  mpv
  # the Debian package (scripts/package.sh) and its checks: shlibdeps, lintian, the desktop entry,
  # the MIME database, the man pages
  dpkg-dev lintian desktop-file-utils shared-mime-info man-db groff-base
  # the sACN test's lighting network inside its own namespace (a veth pair)
  iproute2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # jackd2 asks whether to enable real-time priority; answer it up front.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
  if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi

# The web remote's browser tests drive Debian's chromium with playwright-core from npm, pinned by
# tests/web/package-lock.json; no browser is downloaded. npm comes with some nodejs builds and is
# its own Debian package otherwise.
if ! command -v npm >/dev/null 2>&1; then
  $SUDO apt-get install -y --no-install-recommends npm
fi
root=$(cd "$(dirname "$0")/.." && pwd)
web="$root/tests/web"
if [ ! -f "$web/node_modules/.package-lock.json" ] || ! cmp -s "$web/package-lock.json" "$web/node_modules/.npm-ci-lock"; then
  (cd "$web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund && cp package-lock.json node_modules/.npm-ci-lock)
fi
