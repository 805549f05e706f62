#!/usr/bin/env bash
# The program's frame rate next to a bare loop; `bench/framerate.sh --help`
# says how to run it.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: bench/framerate.sh [FRAMES] [ROUNDS]
Frames per second of the program next to a bare clear-and-present loop of the
same window, interleaved, ROUNDS rounds of FRAMES frames each (defaults 3000
and 5), with the software renderer's default threads and with two. Needs a
build (scripts/build); SKERRY_BUILD_DIR names another build folder. Starts a
private Xvfb when there is no display. Run it on an idle machine: the figures
are only as steady as the machine is quiet.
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
bin=${SKERRY_BUILD_DIR:-build}/tools/framebench/framebench
[ -x "$bin" ] || { echo "framerate: $bin is missing; run scripts/build first" >&2; exit 1; }

source scripts/xvfb.sh
if [ -z "${DISPLAY:-}" ]; then
    start_xvfb
    trap stop_xvfb EXIT
fi

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2"; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_set() {
    local label=$1
    local sfps=() efps=() smain=() srender=() stotal=() emain=() erender=() etotal=() srss=() startup=()
    for r in $(seq 1 "$rounds"); do
        local t0 s e
        t0=$(date +%s.%N)
        s=$("$bin" scene "$frames")
        e=$("$bin" empty "$frames")
        sfps+=("$(field fps "$s")"); efps+=("$(field fps "$e")")
        smain+=("$(field main_cpu_ms "$s")"); stotal+=("$(field total_cpu_ms "$s")")
        emain+=("$(field main_cpu_ms "$e")"); etotal+=("$(field total_cpu_ms "$e")")
        srender+=("$(field render_cpu_ms "$s")"); erender+=("$(field render_cpu_ms "$e")")
        srss+=("$(field peak_rss_kib "$s")")
        startup+=("$(awk -v a="$t0" -v b="$(field first_present "$s")" 'BEGIN { printf "%.1f", (b - a) * 1000 }')")
        printf '  round %d: scene %s fps, empty %s fps\n' "$r" "${sfps[-1]}" "${efps[-1]}"
    done
    local sf ef
    sf=$(printf '%s\n' "${sfps[@]}" | median)
    ef=$(printf '%s\n' "${efps[@]}" | median)
    echo "$label (medians of $rounds rounds, $frames frames each)"
    awk -v sf="$sf" -v ef="$ef" 'BEGIN {
        printf "  scene fps %.1f   empty fps %.1f   ratio %.3f\n", sf, ef, sf / ef
        printf "  time the scene adds to an empty frame: %.3f ms\n", 1000 / sf - 1000 / ef }'
    local sm sr st em er et
    sm=$(printf '%s\n' "${smain[@]}" | median); st=$(printf '%s\n' "${stotal[@]}" | median)
    em=$(printf '%s\n' "${emain[@]}" | median); et=$(printf '%s\n' "${etotal[@]}" | median)
    sr=$(printf '%s\n' "${srender[@]}" | median); er=$(printf '%s\n' "${erender[@]}" | median)
    printf '  scene CPU per frame: main thread %s ms, render thread %s ms, all threads %s ms\n' "$sm" "$sr" "$st"
    printf '  empty CPU per frame: main thread %s ms, render thread %s ms, all threads %s ms\n' "$em" "$er" "$et"
    awk -v sm="$sm" -v sr="$sr" -v st="$st" -v em="$em" -v er="$er" -v et="$et" 'BEGIN {
        printf "  CPU the scene adds per frame: main thread %.4f ms, render thread %.4f ms, all threads %.4f ms\n", sm - em, sr - er, st - et }'
    printf '  scene peak RSS %s KiB; start-up to first presented frame %s ms\n' \
        "$(printf '%s\n' "${srss[@]}" | median)" "$(printf '%s\n' "${startup[@]}" | median)"
}

unset LP_NUM_THREADS
run_set "default renderer threads"
LP_NUM_THREADS=2 run_set "LP_NUM_THREADS=2"
