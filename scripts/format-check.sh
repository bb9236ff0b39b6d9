#!/usr/bin/env bash
# Fails when a tracked C or C++ source differs from what clang-format makes
# of it under .clang-format; lists the places. To mend them:
#   git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format
command -v clang-format-14 >/dev/null && format=clang-format-14
git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 "$format" --dry-run --Werror
echo "formatting: all tracked sources match .clang-format"
