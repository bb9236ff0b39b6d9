#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need (as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  g++ cmake ninja-build pkg-config \
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-charts-dev libgl-dev \
  libsqlite3-dev libgif-dev libgcab-dev libgtest-dev libgmock-dev libxcb1-dev \
  fonts-liberation xdg-utils clang-format >/dev/null
# desktop-file-validate checks the shortcuts that setup writes, and GIO
# (libglib2.0-dev) builds the test tool that reads them as GLib menus do;
# strace shows which files the installed program opens; pdftotext and
# pdfimages read a printed report page.
apt-get install -y -qq --no-install-recommends desktop-file-utils libglib2.0-dev strace \
  poppler-utils >/dev/null
# The real-desktop tests: an X server without a screen, two window managers
# of different focus policies (xfwm4 reads its settings over a session bus),
# the X query tools and real clicks.
apt-get install -y -qq --no-install-recommends \
  xvfb openbox xfwm4 dbus-daemon x11-utils xdotool >/dev/null
