#!/usr/bin/env bash
# Builds the Debian package of Norvane from the build in build/ (as scripts/build.sh makes it)
# into dist/, and checks it with lintian:
#   ./scripts/package.sh            -> dist/norvane_<version>_<arch>.deb
# Install it with `sudo apt install ./dist/norvane_*.deb`, which also installs what it needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
out="$root/dist"
mkdir -p "$out"
(cd "$root/build" && cpack -G DEB -B "$out")
rm -rf "$out/_CPack_Packages"
deb=$(ls -t "$out"/norvane_*.deb | head -1)
lintian --fail-on error "$deb"
echo "$deb"
