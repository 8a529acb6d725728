#!/bin/sh
# Runs one test binary with HOME and every XDG_* folder inside a fresh temporary
# folder, so that no test can reach the real home, settings or Trash.
set -eu
root=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-test.XXXXXX")
trap 'chmod -R u+rwX "$root" 2>/dev/null; rm -rf "$root"' EXIT
. "$(dirname "$0")/../scripts/private-home.sh"
use_private_home "$root"
mkdir -p "$root/tmp"
export TMPDIR="$root/tmp" TARNWELL_TEST_ROOT="$root"
"$@"
