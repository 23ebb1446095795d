#!/bin/sh
# make-manpage.sh PROGRAM SUMMARY VERSION DATE EXTRA OUT
# Writes the manual page of PROGRAM (a built binary) from its own --help, for kvor-cli also
# from every command's --help, and the hand-written roff in EXTRA: what comes before its first
# .SH goes on with the description, its sections follow the program's. OUT is the page
# compressed as Debian wants it (gzip -9n).
set -eu
program=$1 summary=$2 version=$3 date=$4 extra=$5 out=$6
here=$(dirname "$0")
name=$(basename "$program")
upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
help=$("$program" --help)
# Roff text: backslashes and minus signs escaped, a leading dot or quote made plain.
roff() { sed 's/\\/\\e/g; s/-/\\-/g; s/^\([.'"'"']\)/\\\&\1/'; }
tmp="$out.tmp"
sed '/^\.SH/,$d' "$extra" > "$tmp.more"
{
    printf '.TH %s 1 "%s" "%s %s" "User Commands"\n' "$upper" "$date" "$name" "$version"
    printf '.SH NAME\n%s \\- %s\n' "$name" "$summary"
    printf '.SH SYNOPSIS\n.B %s\n' "$(printf '%s' "$name" | roff)"
    printf '%s\n' "$help" | sed -n '1s/^Usage: [^ ]* *//p' | roff
    printf '%s\n' "$help" | awk -v more="$tmp.more" -f "$here/help2roff.awk"
    # A program with commands: each one with its own help.
    commands=$(printf '%s\n' "$help" | awk '/^Commands:$/ { on = 1; next } on && /^$/ { exit }
                                            on { sub(/^ +/, ""); print }')
    if [ -n "$commands" ]; then
        printf '.SH COMMANDS\n'
        printf '%s\n' "$commands" | while read -r line; do
            command=$(printf '%s\n' "$line" | grep -oE '^[a-z]+( [a-z]+)?' | head -n 1)
            # shellcheck disable=SC2086 # a command of two words is two arguments
            text=$("$program" $command --help)
            printf '.TP\n\\fB%s\\fR%s\n' "$command" "$(printf '%s\n' "${line#"$command"}" | roff)"
            # Indented lines (a command's own table of options or topics) stay as they stand.
            printf '%s\n' "$text" | sed 1d | roff | awk '
                /^  / { if (!kept) print ".nf"; kept = 1; print; next }
                { if (kept) print ".fi"; kept = 0; print }
                END { if (kept) print ".fi" }'
        done
    fi
    sed -n '/^\.SH/,$p' "$extra"
} > "$tmp"
gzip -9n -c "$tmp" > "$out"
rm -f "$tmp" "$tmp.more"
