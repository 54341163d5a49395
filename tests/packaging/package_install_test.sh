#!/usr/bin/env bash
# The Debian package from the build: checked by lintian and desktop-file-validate, installed by
# dpkg into a fresh root of its own (nothing is installed on this machine, nothing downloaded),
# run from the installed files, then removed and purged without a file left behind.
#   package_install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
step() { echo "== $*"; }

# A port nobody listens on now, from a range of its own to keep clear of the other tests.
free_port() {
  local port
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  fail "no free port"
}

# ---- the package
step "cpack"
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/norvane_*.deb)
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libqt6core6 libqt6widgets6 libmpv2 libfluidsynth3; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib (from the libraries): $depends"
done
[[ "$depends" == *"qt6-qpa-plugins"* ]] || fail "Depends lacks the window system plugin: $depends"

step "lintian"
lintian --fail-on error --suppress-tags-from-file /dev/null --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian reports errors"; }
cat "$work/lintian.log"

step "desktop entry"
dpkg-deb -x "$deb" "$work/contents"
desktop-file-validate "$work/contents/usr/share/applications/norvane.desktop" || fail "desktop-file-validate"
grep -qx 'MimeType=application/x-norvane-show;' "$work/contents/usr/share/applications/norvane.desktop" ||
  fail "the desktop entry does not open show files"

# ---- a fresh root with an empty dpkg database
step "install into a fresh root"
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
listing() { (cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | sort); }
listing >"$work/before.txt"
# The libraries it depends on are this machine's, not the fresh root's.
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >"$work/dpkg-i.log" 2>&1 ||
  { cat "$work/dpkg-i.log"; fail "dpkg -i"; }
for f in usr/bin/norvane usr/bin/vidorra usr/bin/velmori usr/lib/norvane/slave/vidorra \
  usr/share/norvane/docs/manual.html usr/share/norvane/velmori-page/index.html \
  usr/share/norvane/examples/demo/demo.cue etc/norvane/norvane.ini usr/share/man/man1/norvane.1.gz \
  usr/share/icons/hicolor/scalable/apps/norvane.svg usr/share/icons/hicolor/48x48/apps/norvane.png \
  usr/share/mime/packages/norvane.xml; do
  [ -e "$root/$f" ] || fail "not installed: /$f"
done
"$root/usr/bin/norvane" --version | grep -q '^norvane ' || fail "the installed norvane does not run"

# ---- the installed program on the demo show, as a user with an empty home
step "norvane --headless on the demo show"
home="$work/home"
mkdir -p "$home" "$work/run" "$work/show"
chmod 700 "$work/run"
cp "$root"/usr/share/norvane/examples/demo/* "$work/show/"
osc=$(free_port)
web=$(free_port)
page=$(free_port)
net=$(free_port)
# The site's defaults, as an administrator sets them: no sound card, ports of this test's own.
sed -i "/^\[Settings\]/a Device=0\nOSCListen=$osc\nWebRemotePort=$web\nNetPort=$net" "$root/etc/norvane/norvane.ini"
mkdir -p "$home/.config/norvane"
printf '[Settings]\nPort=%s\n' "$page" >"$home/.config/norvane/velmori.ini"

mkfifo "$work/fifo"
env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$work/run" LC_ALL=C.UTF-8 \
  "$root/usr/bin/norvane" --headless "$work/show/demo.cue" <"$work/fifo" >"$work/norvane.log" 2>&1 &
norvane=$!
pids+=("$norvane")
exec 4>"$work/fifo"
wait_for() { # PATTERN FILE SECONDS
  for _ in $(seq 1 $(($3 * 10))); do
    grep -q "$1" "$2" && return 0
    kill -0 "$norvane" 2>/dev/null || break
    sleep 0.1
  done
  cat "$2"
  fail "\"$1\" did not appear in $2"
}
wait_for "running without a window" "$work/norvane.log" 60
grep -q "; Norvane's settings for the users" "$home/.config/norvane/norvane.ini" ||
  fail "the first start did not take the site's defaults"

step "web remote from the installed files"
echo "webremote on" >&4
wait_for "web remote page at" "$work/norvane.log" 30
for _ in $(seq 1 200); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$page") 2>/dev/null; then break; fi
  sleep 0.1
done
exec 3<>"/dev/tcp/127.0.0.1/$page" || fail "velmori does not serve on port $page"
printf 'GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
timeout 10 cat <&3 >"$work/page.html" || true
exec 3>&-
cmp -s <(sed -n '/^\r\{0,1\}$/,$p' "$work/page.html" | tail -n +2) "$root/usr/share/norvane/velmori-page/index.html" ||
  { head -20 "$work/page.html"; fail "velmori did not serve the installed page"; }
echo "webremote off" >&4

step "slave/vidorra finds the user's settings"
env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
  "$root/usr/lib/norvane/slave/vidorra" --window --no-sound >"$work/vidorra.log" 2>&1 &
vidorra=$!
pids+=("$vidorra")
for _ in $(seq 1 300); do
  grep -q "connecting to" "$work/vidorra.log" && break
  kill -0 "$vidorra" 2>/dev/null || break
  sleep 0.1
done
grep -q "\"Secondary Video\" connecting to 127.0.0.1:$((net + 1))" "$work/vidorra.log" ||
  { cat "$work/vidorra.log"; fail "slave/vidorra is not the secondary player on NetPort + 1 = $((net + 1))"; }
kill "$vidorra"
wait "$vidorra" 2>/dev/null || true

step "close the show"
kill -TERM "$norvane"
for _ in $(seq 1 300); do kill -0 "$norvane" 2>/dev/null || break; sleep 0.1; done
kill -0 "$norvane" 2>/dev/null && fail "norvane did not close on SIGTERM"
wait "$norvane" || { cat "$work/norvane.log"; fail "norvane ended with an error"; }
exec 4>&-
grep -qi "^Last=$work/show/demo.cue" "$home/.config/norvane/norvane.ini" ||
  { cat "$home/.config/norvane/norvane.ini"; fail "the settings were not saved in ~/.config/norvane"; }
ls "$work"/show/demo????????????.cue >/dev/null 2>&1 || fail "no backup of the show beside it"
[ -z "$(find "$root/usr" "$root/etc" -newer "$deb" -type f ! -path "$root/etc/norvane/norvane.ini")" ] ||
  fail "the program wrote into the installed tree: $(find "$root/usr" "$root/etc" -newer "$deb" -type f)"

# ---- remove and purge
step "dpkg -r"
dpkg --root="$root" --force-script-chrootless -r norvane >"$work/dpkg-r.log" 2>&1 || { cat "$work/dpkg-r.log"; fail "dpkg -r"; }
left=$(listing)
[ "$left" == "$(printf '.\n./etc\n./etc/norvane\n./etc/norvane/norvane.ini\n./var\n./var/lib')" ] ||
  fail "dpkg -r left more than the configuration: $left"
step "dpkg -P"
dpkg --root="$root" --force-script-chrootless -P norvane >"$work/dpkg-p.log" 2>&1 || { cat "$work/dpkg-p.log"; fail "dpkg -P"; }
diff "$work/before.txt" <(listing) || fail "dpkg -P left files behind"
[ -z "$(dpkg --root="$root" -l 2>/dev/null | grep norvane)" ] || fail "dpkg still lists norvane"
echo "The package installs, runs the demo show, and removes cleanly."
