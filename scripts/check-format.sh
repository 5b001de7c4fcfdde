#!/usr/bin/env bash
# Fails when a tracked C or C++ source does not follow .clang-format; prints
# the files. Fix with: git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.h' '*.c' | grep -v '/corpus/' || true)
[ -n "$files" ] || exit 0
# shellcheck disable=SC2086
bad=$(clang-format --dry-run $files 2>&1 | grep -oE '^[^:]+:[0-9]+:[0-9]+: warning' | cut -d: -f1 | sort -u || true)
if [ -n "$bad" ]; then
  echo "Not formatted with .clang-format:"
  echo "$bad"
  exit 1
fi
