#!/usr/bin/env bash
# The layer check passes on the source tree and fails on an include that runs upward, on
# one between folders side by side, and on a folder that is in no layer.
set -euo pipefail
check="$1/scripts/check-layers"
"$check" "$1/src"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
expect_failure() {  # file, line, what the check must name
    rm -rf "$tmp/src" && mkdir -p "$tmp/src/$(dirname "$1")"
    printf '%s\n' "$2" >"$tmp/src/$1"
    if out=$("$check" "$tmp/src" 2>&1); then
        echo "not caught: $1: $2" >&2
        exit 1
    fi
    grep -q "$3" <<<"$out" || { echo "unexpected message: $out" >&2; exit 1; }
}
expect_failure link/Link.h '#include "app/System.h"' 'includes app/System.h, which is not below link/'
expect_failure params/Transfer.h '  #  include "measure/RunControl.h"' 'not below params/'
expect_failure calib/X.cpp '#include "recorder/RecorderFile.h"' 'not below calib/'
expect_failure cli/X.cpp '#include "app/MainWindow.h"' 'not below cli/'
expect_failure misc/X.cpp '#include "core/System.h"' "folder 'misc' is in no layer"
expect_failure core/X.ui '<header>connection/ConnectionPage.h</header>' 'uses connection/ConnectionPage.h'
echo "check-layers catches upward includes"
