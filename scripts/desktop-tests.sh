#!/usr/bin/env bash
# Runs only the real-desktop tests (label "desktop"): each one on a fresh
# Xvfb screen, once with the openbox window manager and once with xfwm4,
# through desktop-run.sh.
# Expects the build folder made by scripts/test.sh (or cmake --build build).
set -euo pipefail
cd "$(dirname "$0")/../build"
ctest -L desktop --output-on-failure --timeout 120 -j"$(nproc)" "$@"
