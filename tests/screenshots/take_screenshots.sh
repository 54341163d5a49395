#!/usr/bin/env bash
# Takes screenshots of the main window under Xvfb, one per list colour scheme (Light, Dark,
# Black), with the demo show loaded, for people to look at. Nothing is asserted.
#   tests/screenshots/take_screenshots.sh [OUTPUT_FOLDER]
# Needs: a build (scripts/build.sh), Xvfb and ImageMagick's `import`.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-"$root/build/screenshots"}
mkdir -p "$out"
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/program" "$work/show" "$work/run"
chmod 700 "$work/run"
cp "$root/build/src/app/norvane" "$work/program/"
cp "$root"/examples/demo/*.cue "$root"/examples/demo/*.wav "$work/show/"

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1

for scheme in 0:light 1:dark 2:black; do
  value=${scheme%%:*}
  name=${scheme#*:}
  printf '[Settings]\nDevice=0\nDarkColor=%s\nTop=0\nLeft=0\nWidth=1200\nHeight=760\n' "$value" > "$work/program/norvane.ini"
  DISPLAY=$display XDG_RUNTIME_DIR="$work/run" "$work/program/norvane" "$work/show/demo.cue" >/dev/null 2>&1 &
  app=$!
  sleep 3
  DISPLAY=$display import -window root "$out/main-window-$name.png"
  kill "$app"
  wait "$app" 2>/dev/null || true
  echo "$out/main-window-$name.png"
done
