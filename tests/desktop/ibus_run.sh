#!/usr/bin/env bash
# Runs a command with a real input method: on a session bus of its own, an
# IBus daemon and the test engine (ibus_engine.py) as its engine, and Qt's
# IBus input context. Everything started here ends with the command.
# Usage: ibus_run.sh COMMAND [ARGS...]  (inside desktop-run.sh: an X screen)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ "${1:-}" != "--on-bus" ]]; then
    exec dbus-run-session -- bash "$0" --on-bus "$@"
fi
shift
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
ibus-daemon --replace --panel=disable --emoji-extension=disable --config=disable \
    --cache=none >"$work/daemon.log" 2>&1 &
pids+=($!)
# The daemon's address, once it answers (a deadline, then a message).
address=""
for _ in $(seq 300); do
    address="$(ibus address 2>/dev/null || true)"
    [[ -n "$address" && "$address" != "(null)" ]] && break
    sleep 0.1
done
if [[ -z "$address" || "$address" == "(null)" ]]; then
    echo "ibus_run.sh: the IBus daemon did not start" >&2
    cat "$work/daemon.log" >&2
    exit 1
fi
export IBUS_ADDRESS="$address"
/usr/bin/python3 "$here/ibus_engine.py" >"$work/engine.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do
    grep -q . "$work/engine.log" && break
    sleep 0.1
done
if ! grep -qx ready "$work/engine.log"; then
    echo "ibus_run.sh: the test engine did not start" >&2
    cat "$work/engine.log" "$work/daemon.log" >&2
    exit 1
fi
export QT_IM_MODULE=ibus
"$@"
