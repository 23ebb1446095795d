#!/usr/bin/env bash
# install_package.sh DEB_FOLDER VERSION
# Installs the package check_package.sh built with apt-get, as a user would, runs the installed
# programs from /usr/bin and removes the package again. Needs root; skipped otherwise (77).
set -euo pipefail
OUT=$1
VERSION=$2
DEB=$(ls "$OUT"/kvor-mx-scope_*.deb)
installed() { dpkg-query -W -f='${Status}' kvor-mx-scope 2>/dev/null | grep -q "install ok installed"; }
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIPPED: installing the package needs root (apt-get install); run the tests as root"
    exit 77
fi
if installed; then
    echo "SKIPPED: kvor-mx-scope is installed on this machine already; this test leaves it alone"
    exit 77
fi

APT=(env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=120)
WORK=$(mktemp -d)
chmod 755 "$WORK"
SIM=
WINDOW=
cleanup() {
    for pid in $WINDOW $SIM; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
    if installed; then
        "${APT[@]}" purge kvor-mx-scope > "$WORK/remove.log" 2>&1 || cat "$WORK/remove.log"
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

"${APT[@]}" install "$DEB" > "$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; fail "apt-get install"; }

[[ $(/usr/bin/kvor-cli --version) == "kvor-cli $VERSION" ]] || fail "kvor-cli --version"
[[ $(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen /usr/bin/kvor-mx-scope --version) == \
   "kvor-mx-scope $VERSION" ]] || fail "kvor-mx-scope --version"
man -w kvor-cli > /dev/null || fail "man kvor-cli"

# The installed simulator on a free port, and kvor-cli against it.
/usr/bin/kvor-sim --tcp 127.0.0.1:0 > "$WORK/sim.log" &
SIM=$!
for _ in $(seq 100); do grep -q "listening on" "$WORK/sim.log" && break; sleep 0.1; done
PORT=$(sed -n 's/^kvor-sim: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/sim.log")
[[ -n $PORT ]] || fail "kvor-sim did not start: $(cat "$WORK/sim.log")"
/usr/bin/kvor-cli --tcp "127.0.0.1:$PORT" identify > "$WORK/identify" || fail "kvor-cli identify"
grep -q "1234" "$WORK/identify" || fail "identify named no serial number 1234: $(cat "$WORK/identify")"

# As a user: /usr/bin cannot be written, so the window and kvor-cli share the per-user settings
# file. kvor-cli finds the sensor the window's file names; the window, offscreen, starts from
# it and writes it back when asked to close.
mkdir -p "$WORK/config/kvor-mx-scope"
printf '[CONNECTION]\r\nCOMM TYPE = 1\r\nIP ADDRESS = "127.0.0.1"\r\nPORT NUMBER = "%s"\r\n\r\n' \
    "$PORT" > "$WORK/config/kvor-mx-scope/MX-Scope.ini"
chown -R nobody "$WORK/config"
AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups
         env -u DISPLAY -u WAYLAND_DISPLAY HOME="$WORK" XDG_CONFIG_HOME="$WORK/config"
         XDG_RUNTIME_DIR="$WORK" QT_QPA_PLATFORM=offscreen)
(cd "$WORK" && "${AS_USER[@]}" /usr/bin/kvor-cli identify > "$WORK/identify-user") ||
    fail "kvor-cli as a user did not use the per-user settings file"
grep -q "1234" "$WORK/identify-user" || fail "kvor-cli as a user: $(cat "$WORK/identify-user")"
(cd "$WORK" && exec "${AS_USER[@]}" /usr/bin/kvor-mx-scope > "$WORK/window.log" 2>&1) &
WINDOW=$!
sleep 3
kill -TERM "$WINDOW" 2>/dev/null || fail "the window ended by itself: $(cat "$WORK/window.log")"
code=0
wait "$WINDOW" || code=$?
WINDOW=
[[ $code -eq 0 ]] || fail "the window exited with $code: $(cat "$WORK/window.log")"
# Saved on close: the address it connected to has entered the address history.
grep -q 'IP ADDR 1 = "127.0.0.1"' "$WORK/config/kvor-mx-scope/MX-Scope.ini" ||
    fail "the window did not connect and save its per-user settings: $(cat "$WORK/window.log")"

"${APT[@]}" purge kvor-mx-scope > "$WORK/remove.log" 2>&1 || { cat "$WORK/remove.log"; fail "apt-get purge"; }
[[ ! -e /usr/bin/kvor-cli ]] || fail "/usr/bin/kvor-cli left after removal"
echo "package installed, run and removed: $(basename "$DEB")"
