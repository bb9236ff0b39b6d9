#!/usr/bin/env bash
# Runs only the real-desktop tests (label "desktop"): each one on a fresh
# Xvfb screen, with the openbox window manager and again with xfwm4 (some
# also with metacity or twm, or on two monitors), through desktop-run.sh.
# Expects the build folder made by scripts/test.sh (or cmake --build build).
set -euo pipefail
cd "$(dirname "$0")/../build"
ctest -L desktop --output-on-failure --timeout 120 -j"$(nproc)" "$@"
