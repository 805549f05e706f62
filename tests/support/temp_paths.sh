#!/usr/bin/env bash
# Fails, naming each line, where a test could name a file in the shared
# temporary folder by a name of its own choosing: the suite's processes run
# beside each other, and two checkouts' suites may run on one machine, so such
# a name is met by another run. A test's files go below a folder mkdtemp made
# (tests/support/TestFolder.h, tempfile.mkdtemp, mktemp -d) or below the build
# folder. The X server's sockets and locks (/tmp/.X11-unix, /tmp/.X<n>-lock)
# are the one fixed place: the X protocol names them.
#   temp_paths.sh TESTS_FOLDER
set -euo pipefail
tests=${1:?usage: temp_paths.sh TESTS_FOLDER}
cd "$tests"

# A path that starts at /tmp, quoted or in a shell or CMake line; and each way
# to the temporary folder that leaves the name to the caller. TestFolder.h is
# where that way is taken once, behind mkdtemp.
patterns=(
    -e "[\"'](/tmp|/var/tmp)([/\"']|$)"
    -e '(^|[[:space:]=:(])(/tmp|/var/tmp)/'
    -e 'TempDir\('
    -e 'temp_directory_path\('
    -e 'gettempdir\('
    -e 'P_tmpdir'
    -e 'tmpnam'
    -e '\$\{?TMPDIR'
)
found=$(grep -rnE --include='*.cpp' --include='*.h' --include='*.py' --include='*.sh' \
    --include='CMakeLists.txt' --include='*.cmake' "${patterns[@]}" . |
    grep -vE '^\./support/(TestFolder\.h|temp_paths\.sh):' |
    grep -vE '/tmp/\.X' || true)
if [ -n "$found" ]; then
    echo "temp_paths: a fixed name in the shared temporary folder; use a folder of the test's own" >&2
    echo "(tests/support/TestFolder.h) instead:" >&2
    echo "$found" >&2
    exit 1
fi
