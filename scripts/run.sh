#!/usr/bin/env bash
# Installs what is missing, builds, and starts norvane. With no show given it shows the demo show
# in examples/demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
show=${1:-"$root/examples/demo/demo.cue"}
out=$(mktemp --suffix=.csv)
trap 'rm -f "$out"' EXIT
"$root/build/src/app/norvane" --export-csv "$show" "$out"
echo "Cue list of $show:"
tr -d '\r' < "$out" | iconv -f WINDOWS-1252 -t UTF-8
