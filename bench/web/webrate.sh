#!/usr/bin/env bash
# The page's frame rate in headless chromium (frame-rate limit off) next to the
# desktop program's, and the page's load to first frame. Needs both builds
# (scripts/build; scripts/build web). Starts a private Xvfb for the desktop
# program when there is no display.
#   bench/web/webrate.sh [SECONDS] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/xvfb.sh
if [ -z "${DISPLAY:-}" ]; then
    start_xvfb
    trap stop_xvfb EXIT
fi
# Not exec: the trap must outlive the measurement to stop the server.
/usr/bin/python3 bench/web/webrate.py "$@"
