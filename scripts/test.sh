#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Tests that need a service (a PulseAudio
# null sink, a JACK dummy server, a browser) start their own and stop it by its process id.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
cd "$root/build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
