#!/usr/bin/env bash
# check_manpages.sh MAN_FOLDER
# The manual pages render without a warning, and a command's own table of options keeps one
# option a line (filled as running text, it was unreadable).
set -uo pipefail
folder=$1
failures=0
for page in "$folder"/*.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "FAILED: $page: $warnings"
        failures=$((failures + 1))
    fi
done
text=$(MANWIDTH=80 man -l "$folder/kvor-cli.1.gz" 2>/dev/null)
for entry in "--topic PREFIX +the topics' prefix \\(default kvor\\)$" \
             "PREFIX/SERIAL/info +retained JSON: the identification and calibration header$"; do
    if ! grep -qE -- "^ +$entry" <<< "$text"; then
        echo "FAILED: kvor-cli.1: no line '$entry'"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] && echo "manual pages ok"
exit $((failures > 0))
