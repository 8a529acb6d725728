#!/bin/sh
# The Windows counterpart of run_isolated.sh: runs one test program under Wine
# (the arguments: Wine, the program, its arguments) with USERPROFILE, APPDATA,
# LOCALAPPDATA, TEMP and TMP, and HOME and every XDG_* folder, inside a fresh
# temporary folder. Wine sets the first five from its prefix's user profile
# whatever it inherits, so cmd.exe sets them in the prefix right before the
# program starts. WINEPREFIX names the prefix, shared by the tests.
set -eu
# Never the user's own prefix (~/.wine): its registry and Recycle Bin are theirs.
: "${WINEPREFIX:?WINEPREFIX must name a throw-away Wine prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
root=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-test.XXXXXX")
trap 'chmod -R u+rwX "$root" 2>/dev/null; rm -rf "$root"' EXIT
. "$(dirname "$0")/../scripts/private-home.sh"
use_private_home "$root"
mkdir -p "$root/home/AppData/Roaming" "$root/home/AppData/Local" "$root/tmp"
# The prefix's drive Z: is the whole Unix file system.
windows() { printf 'Z:%s' "$1" | tr / '\\'; }
wine=$1
# A copy of the program in the test's own folder: what the program keeps beside
# itself (filters.dat) starts afresh for every test and never lands in the build.
mkdir -p "$root/bin"
cp "$2" "$root/bin/"
program=$(windows "$root/bin/$(basename "$2")")
shift 2
export TMPDIR="$root/tmp" TARNWELL_TEST_ROOT="Z:$root"
home=$(windows "$root/home")
temp=$(windows "$root/tmp")
"$wine" cmd /c "set USERPROFILE=$home&& set APPDATA=$home\\AppData\\Roaming&& set LOCALAPPDATA=$home\\AppData\\Local&& set TEMP=$temp&& set TMP=$temp&& $program $*"
