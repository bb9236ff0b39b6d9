#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite:
# first the headless tests, then the real-desktop ones (each on an Xvfb
# screen of its own with a window manager). Every test works in a
# temporary sandbox folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash ./scripts/deps.sh
# The build folder and build type of the README's run command: what that
# built is not built again.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
status=0
# The sources keep one layout (.clang-format).
bash ./scripts/format-check.sh || status=1
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 120 -j"$(nproc)" -LE desktop) || status=1
bash ./scripts/desktop-tests.sh || status=1
exit $status
