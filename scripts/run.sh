#!/usr/bin/env bash
# Installs what is missing, builds, and starts norvane. Without a show given and with none used
# before, it opens a copy of the demo show (the copy keeps the repository clean of backups and
# logs the program writes beside a show).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
program="$root/build/src/app/norvane"
args=("$@")
if [ ${#args[@]} -eq 0 ] && ! grep -qis '^last=.' "$root/build/src/app/norvane.ini"; then
  demo="$root/build/demo"
  if [ ! -f "$demo/demo.cue" ]; then
    mkdir -p "$demo"
    cp "$root"/examples/demo/*.cue "$root"/examples/demo/*.wav "$demo/"
  fi
  args=("$demo/demo.cue")
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running without a window (Ctrl+C closes the show)."
  exec "$program" --headless "${args[@]}"
fi
exec "$program" "${args[@]}"
