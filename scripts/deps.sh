# Sourced by the other scripts: installs the Debian packages a step needs, or says
# exactly how to when we are not root.
# pkg-config: Qt's CMake files look for some of Qt's own dependencies with it.
BUILD_PACKAGES="g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev xdg-utils"
# python3: the CLI tests read the CSV and JSON back; trash-cli: the Trash tests' second
# implementation; util-linux: setpriv, unshare, losetup; txt2man, groff-base: the manual pages.
TEST_PACKAGES="libgtest-dev libgmock-dev python3 trash-cli util-linux txt2man groff-base"
FUZZ_PACKAGES="clang libclang-rt-14-dev"
# What bench/ compares against and drives the window with (run by hand, it installs
# nothing itself): fd and bfs are compared when present, openbox used when present.
BENCH_PACKAGES="fd-find bfs libglib2.0-bin xvfb xauth xdotool x11-utils imagemagick openbox"
# scripts/package and scripts/check-package: CPack's DEB generator uses dpkg-shlibdeps
# (dpkg-dev) and file; txt2man makes the manual pages.
PACKAGE_PACKAGES="dpkg-dev file txt2man lintian desktop-file-utils appstream man-db bash-completion systemd"

ensure_packages() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq >/dev/null
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "Some packages are missing. Run this, then try again:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
}

jobs() { nproc 2>/dev/null || echo 2; }
# scripts/test-windows: the cross compiler, Wine to run what it builds, and
# GoogleTest's sources to build for Windows.
WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix wine wine64 googletest cmake ninja-build"
