#!/usr/bin/env bash
# Fills the setup payload folder "vdx3" from the build output, so that
# `setup` can install Valdrix 3.0.
#   make-payload.sh [BIN_DIR [LIST]]     (default: build/bin, build/programfolder.txt)
# LIST names the files of the program folder, one a line, as the build
# copies them beside the program (cmake/ProgramFolder.cmake writes it).
# The payload goes into setup's temporary folder: $VALDRIX_SANDBOX/tmp/ when
# VALDRIX_SANDBOX is set, else ${TMPDIR:-/tmp}/valdrix-<uid>/. That folder
# and the payload are made private (mode 700): setup refuses a payload that
# someone else could change.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$here/build/bin}
[ -d "$bin" ] || { echo "no build output in $bin" >&2; exit 1; }
list=${2:-$bin/../programfolder.txt}
[ -f "$list" ] || { echo "no list of the program folder in $list" >&2; exit 1; }

if [ -n "${VALDRIX_SANDBOX:-}" ]; then
  temp=$VALDRIX_SANDBOX/tmp
else
  temp=${TMPDIR:-/tmp}
  temp=${temp%/}/valdrix-$(id -u)
fi
umask 022
mkdir -p -m 700 "$temp"
[ -O "$temp" ] && [ ! -L "$temp" ] || { echo "$temp is not yours" >&2; exit 1; }
chmod 700 "$temp"
payload=$temp/vdx3
rm -rf "$payload"
mkdir -m 700 "$payload" "$payload/msv"

missing=()
put() { # put SOURCE NAME-IN-PAYLOAD
  if [ -f "$bin/$1" ]; then
    mkdir -p "$(dirname "$payload/$2")"
    cp "$bin/$1" "$payload/$2"
  else
    missing+=("$1")
  fi
}
put valdrix "valdrix 3.0.exe"
while IFS= read -r name; do
  [ -n "$name" ] && put "$name" "$name"
done <"$list"
put uninstallvdx3 uninstallvdx3.exe
put makecab makecab.exe
put expand expand.exe

# Windows components have no counterpart here: the Debian packages that
# scripts/deps.sh installs do their work. The payload carries notes under
# their names, which setup copies and restores like the rest.
for f in msowc.dll comdlg32.ocx mscomctl.ocx mscomct2.ocx msv/msvbvm60.dll; do
  printf '%s: a stand-in. On Linux, Valdrix 3.0 uses the Qt 6, SQLite and giflib\nlibraries of the system (see README.md) instead of this Windows component.\n' \
    "$(basename "$f")" >"$payload/$f"
done
chmod -R go-w "$payload"

if [ ${#missing[@]} -gt 0 ]; then
  echo "payload made in $payload, but the build output lacks: ${missing[*]}" >&2
  exit 1
fi
echo "payload made in $payload"
