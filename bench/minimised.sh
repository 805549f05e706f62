#!/usr/bin/env bash
# CPU of the program while its window is shown and while it is minimised,
# under a private Xvfb with openbox managing it. Each binary named (default:
# the build's) runs in turn in the same session, so their figures compare.
#
#   bench/minimised.sh [SECONDS] [BINARY...]      (default 5 seconds each way)
#
# Needs a build (scripts/build), Xvfb, openbox and xdotool (scripts/setup).
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: bench/minimised.sh [SECONDS] [BINARY...]
CPU of the program while its window is shown, then while it is minimised, each
for SECONDS (default 5), under a private Xvfb managed by openbox. Each binary
named (default: the build's, or SKERRY_BUILD_DIR's) runs in turn in the same
session, so their figures compare.
EOF
}

case "${1:-}" in
    -h | --help) usage; exit 0 ;;
esac
seconds=${1:-5}
# Whole seconds from 1 to 3600: digits only, so bash never sees a number too
# long for its arithmetic.
if ! [[ $seconds =~ ^[0-9]{1,4}$ ]] || [ "$((10#$seconds))" -lt 1 ] || [ "$((10#$seconds))" -gt 3600 ]; then
    { echo "minimised: SECONDS wants a whole number from 1 to 3600, not '$seconds'"; usage; } >&2
    exit 2
fi
shift || true
binaries=("$@")
[ ${#binaries[@]} -gt 0 ] || binaries=("${SKERRY_BUILD_DIR:-build}/app/skerry")
for i in "${!binaries[@]}"; do
    [ -x "${binaries[$i]}" ] || { echo "minimised: ${binaries[$i]} is missing; run scripts/build first" >&2; exit 1; }
    binaries[$i]=$(realpath "${binaries[$i]}")
done
media=$PWD/media

source scripts/xvfb.sh
unset DISPLAY
trap stop_xvfb EXIT
start_xvfb
start_openbox

tick=$(getconf CLK_TCK)
# All threads' user + system time, in clock ticks.
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
cores() { awk -v d="$(($2 - $1))" -v t="$tick" -v s="$seconds" 'BEGIN { printf "%.2f", d / t / s }'; }

for b in "${binaries[@]}"; do
    work=$(mktemp -d)
    ln -s "$media" "$work/media"
    (cd "$work" && exec "$b" 2>/dev/null) &
    pid=$!
    w=
    for _ in $(seq 1 200); do
        w=$(xdotool search --onlyvisible --name '^Skerry$' 2>/dev/null | head -n 1) && [ -n "$w" ] && break
        kill -0 "$pid" 2>/dev/null || { echo "minimised: $b ended before showing a window" >&2; exit 1; }
        sleep 0.1
    done
    [ -n "$w" ] || { echo "minimised: no window from $b" >&2; exit 1; }
    sleep 1 # past start-up
    a=$(cpu "$pid"); sleep "$seconds"; z=$(cpu "$pid")
    shown=$(cores "$a" "$z")
    xdotool windowminimize --sync "$w"
    sleep 1
    a=$(cpu "$pid"); sleep "$seconds"; z=$(cpu "$pid")
    minimised=$(cores "$a" "$z")
    kill -TERM "$pid"; wait "$pid" 2>/dev/null || true
    rm -rf "$work"
    printf '%s: shown %s cores, minimised %s cores (over %s s each)\n' "$b" "$shown" "$minimised" "$seconds"
done
