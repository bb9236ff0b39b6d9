#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite
# headless. Every test works in a temporary sandbox folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash ./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 120 -j"$(nproc)"
