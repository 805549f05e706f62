#!/usr/bin/env bash
# Frames per second of the program, of its own empty loop (the device clearing
# and presenting, nothing drawn) and of a bare SDL2 + GL clear-and-swap loop
# (the floor: the toolkit and the driver with nothing of ours), each in a
# 600 × 600 window on an Xvfb of the script's own, interleaved round by round,
# and the CPU they take per frame. With a baseline build the program and its
# empty loop from that build run interleaved with these, and the ratios are
# printed.
#
#   bench/framerate.sh [FRAMES] [ROUNDS]      (defaults 3000 and 5)
#
# Environment:
#   SKERRY_BUILD_DIR      the build measured (default build; scripts/build makes it)
#   SKERRY_BASELINE_DIR   another build to compare with, e.g. one of main's
#   FRAMERATE_SETS        the sets to run, default "plain openbox": a bare
#                         server, and one managed by openbox (the client area
#                         is then 598 × 575); NAME:N also sets LP_NUM_THREADS=N
#
# Medians over the rounds, with the lowest and highest in brackets: the spread
# says how noisy the machine was. Each line of numbers comes from one run.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: bench/framerate.sh [FRAMES] [ROUNDS]
Frames per second of the program, of its own empty loop and of a bare SDL2 + GL
clear-and-swap loop, each in a 600 x 600 window on a private Xvfb, interleaved,
ROUNDS rounds of FRAMES frames each (defaults 3000 and 5), on a bare server and
under openbox. Needs a build (scripts/build).
  SKERRY_BUILD_DIR     the build measured (default build)
  SKERRY_BASELINE_DIR  another build, run interleaved with this one, with ratios
  FRAMERATE_SETS       the sets to run (default "plain openbox"); NAME:N also
                       sets LP_NUM_THREADS=N
Run it on an idle machine: the figures are only as steady as the machine is quiet.
EOF
}

case "${1:-}" in
    -h | --help) usage; exit 0 ;;
esac
if [ $# -gt 2 ]; then
    { echo "framerate: at most two arguments, FRAMES and ROUNDS, not $#"; usage; } >&2
    exit 2
fi
# A whole number from 1 to 10,000,000: digits only, so bash never sees a
# number too long for its arithmetic.
check() {
    [[ $2 =~ ^[0-9]{1,8}$ ]] && [ "$((10#$2))" -ge 1 ] && [ "$((10#$2))" -le 10000000 ] && return 0
    { echo "framerate: $1 wants a whole number from 1 to 10000000, not '$2'"; usage; } >&2
    exit 2
}
frames=${1:-3000}
rounds=${2:-5}
check FRAMES "$frames"
check ROUNDS "$rounds"
cd "$(dirname "$0")/.."
build=${SKERRY_BUILD_DIR:-build}
baseline=${SKERRY_BASELINE_DIR:-}
sets=${FRAMERATE_SETS:-plain openbox}
bin=$build/tools/framebench/framebench
[ -x "$bin" ] || { echo "framerate: $bin is missing; run scripts/build first" >&2; exit 1; }
if [ -n "$baseline" ]; then
    basebin=$baseline/tools/framebench/framebench
    [ -x "$basebin" ] || { echo "framerate: $basebin is missing" >&2; exit 1; }
fi
source scripts/xvfb.sh
out=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$out"' EXIT

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2"; }

# "median (lowest..highest)" of the numbers on stdin, and the median alone.
spread() { sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.4g (%.4g..%.4g)", m, v[1], v[NR] }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run of a mode, its key=value line kept under the run's name.
run() {
    local name=$1 program=$2 mode=$3 t0 line
    t0=$(date +%s.%N)
    line=$("$program" "$mode" "$frames") || { echo "framerate: $name failed" >&2; exit 1; }
    line="$line startup_ms=$(awk -v a="$t0" -v b="$(field first_present "$line")" 'BEGIN { printf "%.1f", (b - a) * 1000 }')"
    echo "$line" >>"$out/$name"
}

values() { while read -r line; do field "$1" "$line"; done <"$out/$2"; }

row() {
    local name=$1 label=$2
    printf '  %-34s %-24s %-24s %-24s %s\n' "$label" \
        "$(values fps "$name" | spread)" "$(values total_cpu_ms "$name" | spread)" \
        "$(values render_cpu_ms "$name" | spread)" "$(values main_cpu_ms "$name" | spread)"
}

ratio() { awk -v a="$(values "$1" "$2" | median)" -v b="$(values "$1" "$3" | median)" 'BEGIN { printf "%.2f", a / b }'; }

for set in $sets; do
    wmname=${set%%:*}
    threads=
    [ "$set" != "$wmname" ] && threads=${set#*:}
    if [ -n "$threads" ]; then export LP_NUM_THREADS=$threads; else unset LP_NUM_THREADS; fi
    rm -f "$out"/scene "$out"/empty "$out"/bare "$out"/base-scene "$out"/base-empty
    # A private Xvfb (and openbox): the measurement sees the same server
    # whatever display the caller has.
    start_xvfb
    [ "$wmname" = openbox ] && start_openbox
    echo "$set: ${rounds} rounds of $frames frames, interleaved; renderer threads ${threads:-default}"
    for r in $(seq 1 "$rounds"); do
        run scene "$bin" scene
        [ -n "$baseline" ] && run base-scene "$basebin" scene
        run empty "$bin" empty
        [ -n "$baseline" ] && run base-empty "$basebin" empty
        run bare "$bin" bare
        printf '  round %d: scene %s fps, empty %s, bare %s%s\n' "$r" \
            "$(tail -n1 "$out/scene" | sed -n 's/.* fps=\([^ ]*\).*/\1/p')" \
            "$(tail -n1 "$out/empty" | sed -n 's/.* fps=\([^ ]*\).*/\1/p')" \
            "$(tail -n1 "$out/bare" | sed -n 's/.* fps=\([^ ]*\).*/\1/p')" \
            "${baseline:+; baseline scene $(tail -n1 "$out/base-scene" | sed -n 's/.* fps=\([^ ]*\).*/\1/p'), empty $(tail -n1 "$out/base-empty" | sed -n 's/.* fps=\([^ ]*\).*/\1/p')}"
    done
    stop_xvfb
    printf '  %-34s %-24s %-24s %-24s %s\n' "" "fps" "all-threads CPU ms/frame" \
        "render-thread ms/frame" "main-thread ms/frame"
    row scene "scene"
    row empty "empty loop"
    row bare "bare SDL2 + GL clear and swap"
    if [ -n "$baseline" ]; then
        row base-scene "baseline scene"
        row base-empty "baseline empty loop"
    fi
    printf '  empty loop / bare floor: %s fps\n' "$(ratio fps empty bare)"
    if [ -n "$baseline" ]; then
        printf '  against the baseline: scene fps %s, empty fps %s; all-threads CPU a frame: scene %s, empty %s; render thread: scene %s\n' \
            "$(ratio fps scene base-scene)" "$(ratio fps empty base-empty)" \
            "$(ratio total_cpu_ms scene base-scene)" "$(ratio total_cpu_ms empty base-empty)" \
            "$(ratio render_cpu_ms scene base-scene)"
    fi
    printf '  scene: peak RSS %s KiB, start-up to the first presented frame %s ms\n' \
        "$(values peak_rss_kib scene | median)" "$(values startup_ms scene | spread)"
done
