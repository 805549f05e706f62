#!/usr/bin/env bash
# Frames per second of the program, of its own empty loop (the device clearing
# and presenting, nothing drawn) and of a bare SDL2 + GL clear-and-swap loop
# (the floor: the toolkit and the driver with nothing of ours), each in a
# 600 × 600 window on an Xvfb of the script's own, interleaved round by round,
# and the CPU they take per frame. With a baseline build the program and its
# empty loop from that build run interleaved with these, and the ratios are
# printed.
#
# Then, in the same rounds, the program against a peer: the executable itself
# (app/skerry --frames FRAMES) and the same scene drawn by another engine
# (bench/peer, over Debian's libirrlicht-dev, from the same media), in turns,
# the same number of frames each. Both are counted the same way, where they
# hand their frames to the X server: bench/framecount, preloaded, counts the
# images put into the window and notes the time, the process's CPU (user +
# system, all threads) and its context switches at the first and the last
# frame. Between those two: frames per second, CPU and context switches per
# frame, and the ratios program / peer, round by round. The peer and the
# counter are built in a build folder of their own, configured here on the
# first run; the measured build needs only the program.
#
#   bench/framerate.sh [FRAMES] [ROUNDS]      (defaults 3000 and 5)
#
# Environment:
#   SKERRY_BUILD_DIR      the build measured (default build; scripts/build makes it)
#   SKERRY_BASELINE_DIR   another build to compare with, e.g. one of main's
#   FRAMERATE_SETS        the sets to run, default "plain openbox": a bare
#                         server, and one managed by openbox (the client area
#                         is then 598 × 575); NAME:N also sets LP_NUM_THREADS=N
#   FRAMERATE_PEER        1 (default): the program against the peer as well;
#                         0: leave the pair out; only: the pair alone
#   SKERRY_PEER_BUILD_DIR where the peer and the counter are built
#                         (default build-peer; needs scripts/setup bench)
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
under openbox. In the same rounds the program itself against a peer, the same
scene over another engine (bench/peer, Irrlicht), frames counted for both at
the X server by a preloaded counter, with CPU and context switches per frame
and the ratios program / peer. Needs a build (scripts/build); the peer needs
scripts/setup bench and is built in a folder of its own on the first run.
  SKERRY_BUILD_DIR       the build measured (default build)
  SKERRY_BASELINE_DIR    another build, run interleaved with this one, with ratios
  FRAMERATE_SETS         the sets to run (default "plain openbox"); NAME:N also
                         sets LP_NUM_THREADS=N
  FRAMERATE_PEER         1 (default) with the peer; 0 without; only: the pair alone
  SKERRY_PEER_BUILD_DIR  where the peer and the counter are built (default build-peer)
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
peer=${FRAMERATE_PEER:-1}
peerbuild=${SKERRY_PEER_BUILD_DIR:-build-peer}
case "$peer" in
    0 | 1 | only) ;;
    *) { echo "framerate: FRAMERATE_PEER is 1, 0 or only, not '$peer'"; usage; } >&2; exit 2 ;;
esac
[ "$peer" = only ] && [ -n "$baseline" ] &&
    { echo "framerate: FRAMERATE_PEER=only runs no baseline; leave SKERRY_BASELINE_DIR unset" >&2; exit 2; }
bin=$build/tools/framebench/framebench
if [ "$peer" != only ]; then
    [ -x "$bin" ] || { echo "framerate: $bin is missing; run scripts/build first" >&2; exit 1; }
fi
if [ -n "$baseline" ]; then
    basebin=$baseline/tools/framebench/framebench
    [ -x "$basebin" ] || { echo "framerate: $basebin is missing" >&2; exit 1; }
fi
skerry=$build/app/skerry
peerbin=$peerbuild/bench/peer/peer
counter=$peerbuild/bench/framecount/libframecount.so
source scripts/xvfb.sh
out=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$out"' EXIT

# The peer's build: the whole tree configured once with the peer on and the
# tests and tools off, of which only the peer and the counter are built. The
# engine comes from Debian; without it, say what installs it.
build_peer() {
    [ -x "$skerry" ] || { echo "framerate: $skerry is missing; run scripts/build first" >&2; exit 1; }
    if ! dpkg-query -W -f='${db:Status-Status}' libirrlicht-dev 2>/dev/null | grep -qx installed; then
        echo "framerate: the peer is built over Debian's libirrlicht-dev, which is not installed:" \
            "run scripts/setup bench (or FRAMERATE_PEER=0 to leave the peer out)" >&2
        exit 1
    fi
    # Configured anew only when the folder is not yet the peer's build.
    if ! grep -qx 'SKERRY_BUILD_PEER:BOOL=ON' "$peerbuild/CMakeCache.txt" 2>/dev/null; then
        cmake -S . -B "$peerbuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKERRY_BUILD_PEER=ON \
            -DSKERRY_BUILD_TESTS=OFF -DSKERRY_BUILD_TOOLS=OFF >"$out/peer-build.log" 2>&1 ||
            { tail -n 20 "$out/peer-build.log" >&2; echo "framerate: configuring $peerbuild failed" >&2; exit 1; }
    fi
    cmake --build "$peerbuild" -j 8 --target peer framecount >"$out/peer-build.log" 2>&1 ||
        { grep -E -A8 'error|Error' "$out/peer-build.log" | head -n 40 >&2
          echo "framerate: building the peer in $peerbuild failed" >&2; exit 1; }
}
[ "$peer" = 0 ] || build_peer

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2"; }

# "median (lowest..highest)" of the numbers on stdin, each printed with the
# format given (default %.4g), and the median alone.
spread() { sort -g | awk -v f="${1:-%.4g}" '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf f " (" f ".." f ")", m, v[1], v[NR] }'; }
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
# The field of the newest run kept under a name.
last() { field "$1" "$(tail -n1 "$out/$2")"; }

# One run of the program or the peer under the counter: FRAMES frames, and
# the figures between its first and its last frame kept under the run's name.
# A run the counter saw present another number of frames than it was asked
# for is not measured by it: the count would mislead.
counted() {
    local name=$1 line
    shift
    rm -f "$out/count"
    FRAMECOUNT_OUT=$out/count LD_PRELOAD=$counter "$@" >/dev/null 2>"$out/stderr" ||
        { cat "$out/stderr" >&2; echo "framerate: $name failed" >&2; exit 1; }
    [ -s "$out/count" ] || { echo "framerate: $name ran, but the counter saw no frame" >&2; exit 1; }
    line=$(cat "$out/count")
    [ "$(field frames "$line")" = "$frames" ] ||
        { echo "framerate: $name: the counter saw $(field frames "$line") frames of $frames ($line)" >&2; exit 1; }
    awk -v f="$frames" -v t0="$(field first_s "$line")" -v t1="$(field last_s "$line")" \
        -v c0="$(field cpu_first_s "$line")" -v c1="$(field cpu_last_s "$line")" \
        -v s0="$(field switches_first "$line")" -v s1="$(field switches_last "$line")" 'BEGIN {
        n = f - 1
        printf "fps=%.1f cpu_ms=%.3f switches=%.1f\n", n / (t1 - t0), (c1 - c0) * 1000 / n, (s1 - s0) / n
    }' >>"$out/$name"
}

# The pair's ratio in each round, "median (lowest..highest)".
round_ratio() { paste -d ' ' <(values "$1" skerry) <(values "$1" peer) | awk '{ print $1 / $2 }' | spread %.2f; }

pair_rows() {
    printf '  %-34s %-24s %-26s %s\n' "program against the peer" "fps" "all-threads CPU ms/frame" \
        "context switches/frame"
    local name label
    for name in skerry peer; do
        label="program (app/skerry)"
        [ "$name" = peer ] && label="peer (bench/peer, Irrlicht)"
        printf '  %-34s %-24s %-26s %s\n' "$label" "$(values fps $name | spread)" \
            "$(values cpu_ms $name | spread)" "$(values switches $name | spread)"
    done
    printf '  %-34s %-24s %-26s %s\n' "program / peer, round by round" "$(round_ratio fps)" \
        "$(round_ratio cpu_ms)" "$(round_ratio switches)"
}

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
    rm -f "$out"/scene "$out"/empty "$out"/bare "$out"/base-scene "$out"/base-empty "$out"/skerry "$out"/peer
    # A private Xvfb (and openbox): the measurement sees the same server
    # whatever display the caller has.
    start_xvfb
    [ "$wmname" = openbox ] && start_openbox
    echo "$set: ${rounds} rounds of $frames frames, interleaved; renderer threads ${threads:-default}"
    for r in $(seq 1 "$rounds"); do
        summary=
        if [ "$peer" != only ]; then
            run scene "$bin" scene
            [ -n "$baseline" ] && run base-scene "$basebin" scene
            run empty "$bin" empty
            [ -n "$baseline" ] && run base-empty "$basebin" empty
            run bare "$bin" bare
            summary="scene $(last fps scene) fps, empty $(last fps empty), bare $(last fps bare)"
            if [ -n "$baseline" ]; then
                summary+="; baseline scene $(last fps base-scene), empty $(last fps base-empty)"
            fi
        fi
        if [ "$peer" != 0 ]; then
            # Which of the two goes first alternates, so a drift of the
            # machine over a round weighs on both alike.
            pair=(skerry peer)
            [ $((r % 2)) = 0 ] && pair=(peer skerry)
            for name in "${pair[@]}"; do
                if [ "$name" = skerry ]; then
                    counted skerry "$skerry" --frames "$frames"
                else
                    counted peer "$peerbin" --frames "$frames" --media media
                fi
            done
            summary="${summary:+$summary; }program $(last fps skerry) fps, peer $(last fps peer)"
        fi
        printf '  round %d: %s\n' "$r" "$summary"
    done
    stop_xvfb
    if [ "$peer" != only ]; then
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
    fi
    [ "$peer" = 0 ] || pair_rows
done
