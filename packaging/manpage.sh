#!/bin/sh
# manpage.sh PROGRAM TITLE RELEASE OUT
# Writes the manual page TITLE(1) of PROGRAM to OUT, made by txt2man from the
# program's own --help text, so that the page says what the help says. A program
# with commands (those its SYNOPSIS shows as "PROGRAM word ...") gets one section
# per command after its DESCRIPTION, made from "PROGRAM word --help": the
# command's NAME line opens the section, and its headings become terms with the
# text under them (txt2man 1.7.1 cannot make sub-headings: its pattern for an
# indented heading never matches).
set -eu
program=$1 title=$2 release=$3 out=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The "Usage:" line that opens a help text, and the blank line after it, say what
# the SYNOPSIS says: the page has that.
no_usage() { awk 'NR == 1 && /^Usage: / { skip = 1; next } skip && /^$/ { skip = 0; next } { skip = 0; print }'; }

"$program" --help | no_usage > "$work/help"
commands=$(awk -v p="$title" '
    /^[A-Z]/ { synopsis = ($0 == "SYNOPSIS"); next }
    synopsis && $1 == p && $2 ~ /^[a-z]/ { print $2 }' "$work/help")

: > "$work/commands"
for command in $commands; do
    echo "$title $command" | tr '[:lower:]' '[:upper:]' >> "$work/commands"
    "$program" "$command" --help | no_usage |
        awk '/^NAME$/ { name = 1; next }
             name { print; name = 0; next }
             /^[A-Z]/ { print "    " $0 "  "; next }
             /./ { print "    " $0; next }
             { print }' >> "$work/commands"
    echo >> "$work/commands"
done

awk -v commands="$work/commands" '
    /^[A-Z]/ && described && !done {
        while ((getline line < commands) > 0) print line
        done = 1
    }
    /^DESCRIPTION$/ { described = 1 }
    { print }' "$work/help" |
    # txt2man passes text to troff as it is: a backslash, or a dot or quote that
    # starts a line, would be read as troff's own.
    sed -e 's/\\/\\e/g' -e "s/^\( *\)\([.']\)/\1\\\\\&\2/" |
    txt2man -t "$title" -s 1 -r "$release" -v "User Commands" > "$work/page"
mv "$work/page" "$out"
