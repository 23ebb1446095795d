#!/usr/bin/env bash
# check_completion.sh COMPLETION KVOR_CLI
# kvor-cli's bash completion offers every command and option that kvor-cli's help names (so
# a new one cannot be forgotten), the values of the options that take a fixed set, files, and
# the serial ports including the window's COMn links.
set -uo pipefail
COMPLETION=$1
CLI=$2
# shellcheck source=/dev/null
source "$COMPLETION"
failures=0
# Completes the words given (the last one being typed); the offers, one a line.
offers() {
    COMP_WORDS=(kvor-cli "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kvor_cli
    printf '%s\n' "${COMPREPLY[@]}"
}
expect() {  # expect WANTED -- WORDS...
    local wanted=$1
    shift 2
    local offered
    offered=$(offers "$@")
    if ! grep -qxF -- "$wanted" <<< "$offered"; then
        echo "FAILED: 'kvor-cli $*' does not offer '$wanted' (offers: $(tr '\n' ' ' <<< "$offered"))"
        failures=$((failures + 1))
    fi
}

help=$("$CLI" --help)
# The options before the command.
for option in $(printf '%s\n' "$help" | sed -n '/^Commands:/q; s/^  \(-[^ ]*\).*/\1/p' |
                tr -d ',' ; printf '%s\n' "$help" | grep -oE '^  -[a-z], (--[a-z]+)' | cut -d' ' -f4); do
    expect "$option" -- "${option:0:1}"
done
# Every command (one word, or two), and every option its usage names.
while read -r usage; do
    name=$(printf '%s\n' "$usage" | grep -oE '^[a-z]+( [a-z]+)?')
    read -r -a words <<< "$name"
    expect "${words[0]}" -- ""
    [[ ${#words[@]} -eq 2 ]] && expect "${words[1]}" -- "${words[0]}" ""
    for option in $(printf '%s\n' "${usage#"$name"}" | grep -oE -- '(^|[ [|])--?[a-z][a-z-]*' |
                    sed 's/^[ [|]//'); do
        expect "$option" -- "${words[@]}" "-"
    done
done < <(printf '%s\n' "$help" | awk '/^Commands:$/ { on = 1; next } on && /^$/ { exit }
                                      on { sub(/^ +/, ""); print }')
[[ $(offers "") ]] || { echo "FAILED: no commands offered"; failures=$((failures + 1)); }

# Values, files and serial ports.
for baud in 9600 19200 38400 57600 115200; do
    expect "$baud" -- --baud ""
    expect "$baud" -- baud ""
done
expect eeprom -- params get --from ""
expect ram -- params set line.ini --to ""
expect jsonl -- measure --format ""
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
touch "$dir/line.ini" "$dir/XF-LINEAR.DAT" "$dir/my line.ini"
expect "$dir/line.ini" -- params set "$dir/li"
expect "$dir/XF-LINEAR.DAT" -- calib write "$dir/XF"
expect "$dir/my line.ini" -- params set "$dir/my"  # one offer, blank and all
expect "$dir/line.ini" -- --targets "$dir/l"
expect "$dir/line.ini" -- params get -o "$dir/l"
mkdir -p "$dir/kvor-mx-scope"
ln -s /dev/null "$dir/kvor-mx-scope/COM3"
XDG_CONFIG_HOME=$dir expect COM3 -- --serial ""
for device in /dev/ttyS0 /dev/ttyUSB0; do
    [[ -e $device ]] && expect "$device" -- --serial ""
done

[[ $failures -eq 0 ]] || exit 1
echo "completion ok"
