#!/bin/sh
# Runs one test binary with HOME and every XDG_* folder inside a fresh temporary
# folder, so that no test can reach the real home, settings or Trash.
set -eu
root=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-test.XXXXXX")
trap 'chmod -R u+rwX "$root" 2>/dev/null; rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/state" "$root/runtime" "$root/tmp"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
       XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime" \
       TMPDIR="$root/tmp" TARNWELL_TEST_ROOT="$root"
"$@"
