#!/usr/bin/env bash
# Takes the manual's pictures (docs/images/) from the real program under Xvfb, playing into a
# PulseAudio null sink of its own: the empty window, the demo show loaded, a cue playing, and the
# cue editor on a sound cue. Run it after changing the window, then look at the pictures. The
# manual's other pictures (waveform, video trim, Set Defaults) are written by the widget tests into
# build/screenshots and copied from there.
#   tests/screenshots/manual_screenshots.sh [OUTPUT_FOLDER]
# Needs: a build (scripts/build.sh), Xvfb, xdotool, PulseAudio and ImageMagick's `import`.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-"$root/docs/images"}
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/program" "$work/show" "$work/run" "$work/pa"
chmod 700 "$work/run"
cp "$root/build/src/app/norvane" "$work/program/"
cp "$root"/examples/demo/*.cue "$root"/examples/demo/*.wav "$work/show/"
printf '[Settings]\nDevice=1\nDarkColor=0\nTop=0\nLeft=0\nWidth=1100\nHeight=700\nOSCListen=%s\n' \
  $((40000 + RANDOM % 9000)) >"$work/program/norvane.ini"

export XDG_RUNTIME_DIR="$work/run" PULSE_SERVER="unix:$work/pulse.sock"
HOME="$work/pa" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L "module-null-sink sink_name=stage" -L "module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" \
  >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:$((90 + RANDOM % 9))
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 2
shot() { import -window root -crop "$2" +repage "$out/$1"; echo "$out/$1"; }

"$work/program/norvane" >/dev/null 2>&1 &
app=$!
sleep 5
shot empty-window.png 1100x700+0+0
kill -9 "$app"
rm -f "$work"/run/*.lock

"$work/program/norvane" "$work/show/demo.cue" >/dev/null 2>&1 &
app=$!
pids+=("$app")
sleep 6
shot demo-show.png 1100x700+0+0
xdotool mousemove 300 93 click 1
sleep 1
xdotool key Return
sleep 1.2
shot playing.png 1100x700+0+0
xdotool mousemove 300 117 click 3
sleep 3
shot cue-editor-sound.png 848x530+116+45
