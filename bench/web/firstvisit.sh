#!/usr/bin/env bash
# A first visit to the page on a slow link: bytes sent and the first frame's
# time, in headless chromium. Needs the browser build (scripts/build web).
#   bench/web/firstvisit.sh [ROUNDS] [MBIT] [LATENCY_MS]
set -euo pipefail
cd "$(dirname "$0")/../.."
exec /usr/bin/python3 bench/web/firstvisit.py "$@"
