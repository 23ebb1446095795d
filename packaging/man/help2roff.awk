# Turns a program's --help text into the body of its manual page (after NAME and SYNOPSIS).
# The text's shape: a "Usage:" line, a description paragraph, then headings (a line ending in
# ':'), entries ("  TERM  text", the text going on in deeper indented lines) and paragraphs.
#   "Options:"       .SH OPTIONS (so is anything before the first heading of its own)
#   "Exit codes:"    .SH EXIT STATUS
#   "Commands:"      left out: the page lists every command with its own help (COMMANDS)
#   other headings   .SS
# The file named by the variable `more` (roff) goes on with the description.
function roff(s) {
    gsub(/\\/, "\\e", s)
    gsub(/-/, "\\-", s)
    if (s ~ /^[.']/) s = "\\&" s
    return s
}
function section(name) {
    print ".SH " name
    inSection = 1
}
BEGIN { part = "usage" }
part == "usage" { part = "description"; print ".SH DESCRIPTION"; next }
part == "description" {
    if ($0 == "") {
        part = "body"
        if (more != "") while ((getline line < more) > 0) print line
        next
    }
    print roff($0)
    next
}
skipping { if ($0 == "") skipping = 0; next }
$0 == "" { paragraph = 1; next }
/^[^ ].*:$/ {
    heading = substr($0, 1, length($0) - 1)
    if (heading == "Commands") { skipping = 1; next }
    if (heading == "Options") { section("OPTIONS"); next }
    if (heading == "Exit codes") { section("\"EXIT STATUS\""); next }
    if (!inSection) section("OPTIONS")
    print ".SS \"" roff(heading) "\""
    paragraph = 0
    next
}
/^  [^ ]/ {
    if (!inSection) section("OPTIONS")
    line = substr($0, 3)
    gap = match(line, /  +/)
    print ".TP"
    if (gap) {
        print "\\fB" roff(substr(line, 1, gap - 1)) "\\fR"
        text = substr(line, gap + RLENGTH)
        print roff(text)
    } else {
        print "\\fB" roff(line) "\\fR"
    }
    paragraph = 1  # a plain line after an entry is a paragraph of its own
    next
}
/^   / { sub(/^ +/, ""); print roff($0); next }
{
    if (paragraph) print ".PP"
    paragraph = 0
    print roff($0)
}
