# Sourced by the end-to-end scripts: an X server of its own, openbox on it when
# installed (E2E_WM=none runs without a window manager), and clicks placed in the
# window's own pixels whatever QT_SCALE_FACTOR is.
#   e2e_start_display WxH   Xvfb (and openbox) on a free display; DISPLAY set
#   e2e_find_main SCALE     waits for the main window: win, wx, wy (client corner on
#                           the screen), s (the scale), fl fr ft fb (frame extents)
#   click X Y [PAUSE]       a left click at X,Y of the main window's client area
#   e2e_name WIN            the window's _NET_WM_NAME
#   e2e_expect_name WIN TEXT
#   e2e_shot FILE           the whole screen
#   e2e_shot_main FILE      the main window with its frame
#   e2e_stop                ends the program, openbox and Xvfb
xpid= wmpid= apid=

e2e_fail() { echo "FAIL: $*" >&2; exit 1; }

e2e_start_display() {
    display=:$(( $$ % 200 + 300 ))
    export DISPLAY="$display"
    Xvfb "$display" -screen 0 "${1}x24" -nolisten tcp >/dev/null 2>&1 &
    xpid=$!
    sleep 1
    if [ "${E2E_WM:-openbox}" != none ] && command -v openbox >/dev/null 2>&1; then
        openbox >/dev/null 2>&1 &
        wmpid=$!
        sleep 1
    fi
}

e2e_stop() {
    [ -n "$apid" ] && kill "$apid" 2>/dev/null || true
    [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null || true
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
    [ -n "$xpid" ] && wait "$xpid" 2>/dev/null || true
    xpid= wmpid= apid=
}

e2e_name() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME([^)]*) = "\(.*\)"$/\1/p'; }

e2e_expect_name() {
    got=$(e2e_name "$1")
    [ "$got" = "$2" ] || e2e_fail "window title '$got', expected '$2'"
    echo "title ok: $got"
}

# The window's frame extents as "left right top bottom"; zeros without a window manager.
e2e_extents() {
    xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/^_NET_FRAME_EXTENTS(CARDINAL) = \(.*\)$/\1/p' | tr -d ,
}

e2e_find_main() {
    s=$1
    win=$(xdotool search --sync --onlyvisible --name '^Tarnwell$' | head -1)
    sleep 1.5  # framed and placed
    wx=$(xwininfo -id "$win" | sed -n 's/^ *Absolute upper-left X: *//p')
    wy=$(xwininfo -id "$win" | sed -n 's/^ *Absolute upper-left Y: *//p')
    set -- $(e2e_extents "$win") 0 0 0 0
    fl=$1 fr=$2 ft=$3 fb=$4
}

click() { xdotool mousemove --sync $((wx + $1 * s)) $((wy + $2 * s)) click 1; sleep "${3:-0.6}"; }

e2e_shot() { import -window root "$1"; }

e2e_shot_main() {
    import -window root -crop "$((522 * s + fl + fr))x$((406 * s + ft + fb))+$((wx - fl))+$((wy - ft))" +repage "$1"
}
