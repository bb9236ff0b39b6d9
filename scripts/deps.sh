#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need (as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

# While another apt or dpkg runs (an automatic update, a second terminal) it
# holds the package locks: wait for it, at most lock_wait seconds, instead
# of stopping. apt-get update does not wait for a lock itself, so every
# apt-get here tries again while a lock is what stops it.
lock_wait=600
apt_get() {
  local deadline=$((SECONDS + lock_wait)) said='' err
  until err=$(LC_ALL=C apt-get "$@" 2>&1 >/dev/null); do
    if ! grep -qE 'Could not get lock|Unable to lock|Unable to acquire' <<<"$err" ||
      [ $SECONDS -ge $deadline ]; then
      echo "$err" >&2
      return 1
    fi
    if [ -z "$said" ]; then
      echo "deps: another apt or dpkg is running; waiting for it to finish (at most $((lock_wait / 60)) minutes)" >&2
      said=yes
    fi
    sleep 5
  done
  [ -z "$err" ] || echo "$err" >&2
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends \
  g++ cmake ninja-build pkg-config \
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-charts-dev libgl-dev \
  libsqlite3-dev libgif-dev libgcab-dev libgtest-dev libgmock-dev libxcb1-dev \
  fonts-liberation xdg-utils clang-format
# desktop-file-validate checks the shortcuts that setup writes, and GIO
# (libglib2.0-dev) builds the test tool that reads them as GLib menus do;
# strace shows which files the installed program opens; pdftotext and
# pdfimages read a printed report page.
apt_get install -y -qq --no-install-recommends desktop-file-utils libglib2.0-dev strace \
  poppler-utils
# The real-desktop tests: an X server without a screen, window managers of
# different focus policies and families (xfwm4 reads its settings over a
# session bus; metacity keeps applications from taking the focus; fluxbox
# hands no activation on by itself; twm knows no extended hints), the X
# query tools, real clicks and xrandr (two monitors on one screen).
apt_get install -y -qq --no-install-recommends \
  xvfb openbox xfwm4 dbus-daemon x11-utils xdotool
apt_get install -y -qq --no-install-recommends metacity twm fluxbox x11-xserver-utils
# A real input method for the desktop tests: the IBus daemon, and GObject
# introspection for Python, in which the test engine is written.
apt_get install -y -qq --no-install-recommends ibus python3-gi gir1.2-ibus-1.0
