# shellcheck shell=bash
# Sourced: start_xvfb starts a private X server on a display it picks itself
# and exports DISPLAY; start_openbox then has openbox manage it and returns
# once it does; stop_xvfb stops both. The server is 1024 × 768 × 24 so a
# 600 × 600 window fits at (100, 100).
xvfb_pid=
openbox_pid=

start_xvfb() {
    command -v Xvfb >/dev/null || { echo "xvfb: Xvfb is not installed (scripts/setup)" >&2; return 1; }
    local fifo n=
    fifo=$(mktemp -u) && mkfifo "$fifo" || return 1
    # Xvfb names its display on the pipe once it accepts connections, and
    # closes it unread when it cannot start: no lock file to guess from.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r -t 20 n <"$fifo" || true
    rm -f "$fifo"
    if [ -z "$n" ]; then
        echo "xvfb: Xvfb did not start" >&2
        stop_xvfb
        return 1
    fi
    export DISPLAY=":$n"
}

start_openbox() {
    command -v openbox >/dev/null || { echo "xvfb: openbox is not installed (scripts/setup)" >&2; return 1; }
    openbox >/dev/null 2>&1 &
    openbox_pid=$!
    # openbox names itself on the root window once it manages the screen.
    local _
    for _ in $(seq 1 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.05
    done
    echo "xvfb: openbox did not manage $DISPLAY within 10 s" >&2
    return 1
}

stop_xvfb() {
    local pid
    for pid in "$openbox_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    openbox_pid='' xvfb_pid=''
    return 0
}
