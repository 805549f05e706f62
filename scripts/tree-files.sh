# shellcheck shell=bash
# Sourced: the tree's files, for the scripts that check them, from the tree's
# top. The files are those git tracks; where there is no git or no
# repository (an unpacked copy of the tree), those a search of the tree
# finds, less the folders .gitignore anchors at the top (build*/ and the like).
#   tree_files NAME_PATTERN...   each file whose name matches a pattern ("*":
#                                all), NUL-terminated, in a stable order
#   tree_listing                 how tree_files finds them, for a message

tree_has_git() {
    command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1
}

tree_listing() {
    if tree_has_git; then
        echo "git ls-files"
    else
        echo "a search of the tree (no git repository here)"
    fi
}

tree_files() {
    if tree_has_git; then
        git ls-files -z -- "$@"
        return
    fi
    local f line names=() prune=(-path ./.git)
    while read -r line; do
        # "/NAME/" in .gitignore: a folder at the top that holds no sources.
        [[ "$line" == /*/ ]] && prune+=(-o -path ".${line%/}")
    done < <([ -f .gitignore ] && cat .gitignore)
    for f in "$@"; do names+=(${names[0]:+-o} -name "$f"); done
    find . \( "${prune[@]}" \) -prune -o -type f \( "${names[@]}" \) -print0 | sort -z |
        while IFS= read -r -d '' f; do printf '%s\0' "${f#./}"; done
}
