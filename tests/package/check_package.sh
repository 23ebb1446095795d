#!/usr/bin/env bash
# check_package.sh BUILD SOURCE DEB_FOLDER
# Builds the Debian package from the build folder into DEB_FOLDER and checks it as Debian 12
# would take it: its files, that every package its Depends names exists here, lintian (no
# error, no warning beyond the one README lists), and the desktop files' validators.
set -euo pipefail
BUILD=$1
SRC=$2
OUT=$3
rm -rf "$OUT"
mkdir -p "$OUT"
chmod 755 "$OUT"  # apt reads it as its own user
(cd "$BUILD" && cpack -G DEB -B "$OUT/cpack" > "$OUT/cpack.log") || { cat "$OUT/cpack.log"; exit 1; }
mv "$OUT"/cpack/*.deb "$OUT"/
rm -rf "$OUT/cpack"
DEB=$(ls "$OUT"/kvor-mx-scope_*.deb)
chmod 644 "$DEB"

dpkg-deb -c "$DEB" | awk '{print $6}' > "$OUT/files"
for f in ./usr/bin/kvor-mx-scope ./usr/bin/kvor-cli ./usr/bin/kvor-sim \
         ./usr/share/man/man1/kvor-mx-scope.1.gz ./usr/share/man/man1/kvor-cli.1.gz \
         ./usr/share/man/man1/kvor-sim.1.gz ./usr/share/bash-completion/completions/kvor-cli \
         ./usr/share/doc/kvor-mx-scope/copyright ./usr/share/doc/kvor-mx-scope/changelog.Debian.gz \
         ./usr/share/applications/kvor-mx-scope.desktop \
         ./usr/share/icons/hicolor/scalable/apps/kvor-mx-scope.svg \
         ./usr/share/metainfo/org.kvor.MxScope.metainfo.xml \
         ./usr/share/kvor-mx-scope/logo_pellim.bmp ./lib/systemd/system/kvor-monitor@.service \
         ./usr/share/doc/kvor-mx-scope/examples/monitor.conf; do
    grep -qx "$f" "$OUT/files" || { echo "missing in package: $f"; cat "$OUT/files"; exit 1; }
done

# Depends: from dpkg-shlibdeps (libc6 among them) plus the runtime plugins; every name must be
# a package this Debian has, or apt-get cannot install it.
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for d in libc6 libqt6widgets6 libqt6serialport6 libqcustomplot2.1-qt6 qt6-qpa-plugins libqt6svg6; do
    [[ ", $DEPENDS," == *", $d "* || ", $DEPENDS," == *", $d,"* ]] ||
        { echo "not declared: $d in $DEPENDS"; exit 1; }
done
for d in $(echo "$DEPENDS" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | sort -u); do
    candidate=$(apt-cache policy "$d" | awk '/Candidate:/ {print $2}')
    [[ -n "$candidate" && "$candidate" != "(none)" ]] ||
        { echo "Depends names $d, which Debian 12 does not have"; exit 1; }
done

# lintian: errors and warnings fail. initial-upload-closes-no-bugs: the package is not meant
# for the Debian archive, so there is no bug to close (README, "Installing").
status=0
lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$DEB" \
    > "$OUT/lintian.log" 2>&1 || status=$?
grep -v "running with root privileges" "$OUT/lintian.log" || true
[[ $status -eq 0 ]] || { echo "lintian failed (exit $status)"; exit 1; }

desktop-file-validate "$SRC/resources/desktop/kvor-mx-scope.desktop"
appstreamcli validate --no-net "$SRC/resources/desktop/org.kvor.MxScope.metainfo.xml"
echo "package ok: $(basename "$DEB")"
