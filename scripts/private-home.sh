# Sourced by the test runner and the benchmark scripts:
#   use_private_home DIR   makes DIR/home, config, data, cache, state and runtime, and
#                          points HOME and every XDG_* folder there, so that nothing
#                          run afterwards can reach the real home, settings or Trash.
use_private_home() {
    mkdir -p "$1/home" "$1/config" "$1/data" "$1/cache" "$1/state" "$1/runtime"
    chmod 700 "$1/runtime"
    export HOME="$1/home" XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data" \
        XDG_CACHE_HOME="$1/cache" XDG_STATE_HOME="$1/state" XDG_RUNTIME_DIR="$1/runtime"
}
