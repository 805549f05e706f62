#!/usr/bin/env bash
# The same tree makes the same packages, byte for byte, wherever it is built:
# it is copied to another folder (another path, and every file's time new),
# packed there with scripts/package at the same commit's time by a builder
# whose umask lets the group write (so the copy's own modes differ too), in
# another time zone and language, and each package must equal the one the
# first build made.
#   reproducible.sh SOURCE FIRST_PACKAGES WORK
set -euo pipefail
src=$1 first=$2 work=$3
copy=$work/elsewhere/skerry
rm -rf "$work/elsewhere"
umask 0002
export TZ=XYZ-13:45 LC_ALL=C
mkdir -p "$copy"

# The tree's files as they are now, committed or not (less what git ignores);
# without git, everything but the build folders.
if git -C "$src" rev-parse --show-toplevel >/dev/null 2>&1; then
    (cd "$src" && git ls-files -z --cached --others --exclude-standard) |
        while IFS= read -r -d '' f; do
            [ -e "$src/$f" ] || continue # deleted, not yet committed
            mkdir -p "$copy/$(dirname "$f")"
            cp -P "$src/$f" "$copy/$f"
        done
    SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
else
    tar -C "$src" --exclude='./build*' -cf - . | tar -C "$copy" -xmf -
fi

"$copy/scripts/package" --out "$work/elsewhere/packages" >/dev/null

status=0
count=0
for a in "$first"/skerry*.deb; do
    count=$((count + 1))
    b=$work/elsewhere/packages/$(basename "$a")
    if [ ! -f "$b" ]; then
        echo "reproducible: the second build made no $(basename "$a")" >&2
        status=1
        continue
    fi
    sha256sum "$a" "$b"
    if ! cmp -s "$a" "$b"; then
        status=1
        echo "reproducible: $(basename "$a") differs between the two builds; its files:" >&2
        diff <(dpkg-deb --fsys-tarfile "$a" | tar -tv --full-time) \
             <(dpkg-deb --fsys-tarfile "$b" | tar -tv --full-time) >&2 || true
        diff <(dpkg-deb --ctrl-tarfile "$a" | tar -xO ./md5sums) \
             <(dpkg-deb --ctrl-tarfile "$b" | tar -xO ./md5sums) >&2 || true
        # The archive's own headers: its members' modes and times.
        diff <(ar tv "$a") <(ar tv "$b") >&2 || true
    fi
done
if [ "$count" -eq 0 ]; then
    echo "reproducible: no packages in $first to compare with" >&2
    exit 1
fi
[ "$status" -eq 0 ] && rm -rf "$work/elsewhere"
exit "$status"
