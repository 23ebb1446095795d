#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks what it holds and declares,
# and that the desktop entry and the metainfo pass their validators.
set -euo pipefail
BUILD=$1
SRC=$2
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
(cd "$BUILD" && cpack -G DEB -B "$OUT" > "$OUT/cpack.log") || { cat "$OUT/cpack.log"; exit 1; }
DEB=$(ls "$OUT"/*.deb)
dpkg-deb -c "$DEB" | awk '{print $6}' > "$OUT/files"
for f in ./usr/bin/kvor-mx-scope ./usr/bin/kvor-cli ./usr/bin/kvor-sim \
         ./usr/share/applications/kvor-mx-scope.desktop \
         ./usr/share/icons/hicolor/scalable/apps/kvor-mx-scope.svg \
         ./usr/share/metainfo/org.kvor.MxScope.metainfo.xml \
         ./usr/share/kvor-mx-scope/logo_pellim.bmp; do
    grep -qx "$f" "$OUT/files" || { echo "missing in package: $f"; cat "$OUT/files"; exit 1; }
done
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for d in libqt6widgets6 libqt6serialport6 libqcustomplot2.1-qt6 libqt6svg6; do
    [[ "$DEPENDS" == *"$d"* ]] || { echo "not declared: $d in $DEPENDS"; exit 1; }
done
desktop-file-validate "$SRC/resources/desktop/kvor-mx-scope.desktop"
appstreamcli validate --no-net "$SRC/resources/desktop/org.kvor.MxScope.metainfo.xml"
echo "package ok: $(basename "$DEB")"
