#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Tests that need a service (a PulseAudio
# null sink, a JACK dummy server, a browser) start their own and stop it by its process id.
#
# The offline soak runs first, built with AddressSanitizer and UBSan in a tree of its own
# (build-asan/, only the soak and what it links), so the plain build stays as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"

sanitized="$root/build-asan"
if [ ! -f "$sanitized/build.ninja" ]; then
  cmake -S "$root" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNV_SANITIZE=address,undefined -DNORVANE_BENCH=OFF
fi
cmake --build "$sanitized" -j "$(nproc)" --target nv_offline_soak
soak=0
ctest --test-dir "$sanitized" --output-on-failure -j "$(nproc)" -L soak || soak=$?

cd "$root/build"
ctest --output-on-failure -j "$(nproc)" --timeout 600 -LE soak
exit "$soak"
