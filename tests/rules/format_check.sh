#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of the tree does not follow the
# repo's .clang-format. Usage: format_check.sh SOURCE_DIR [CLANG_FORMAT]
set -euo pipefail
cd "$1"
clang_format=${2:-clang-format}
command -v "$clang_format" >/dev/null || {
    echo "$clang_format is not installed" >&2
    exit 1
}

# The tracked files, or without git every file outside the build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
[ ${#files[@]} -gt 0 ] || {
    echo "no C++ files found in $PWD" >&2
    exit 1
}

if ! "$clang_format" --dry-run --Werror "${files[@]}"; then
    echo "Not formatted with .clang-format: the files above (clang-format -i fixes them)." >&2
    exit 1
fi
echo "${#files[@]} C++ files follow .clang-format"
