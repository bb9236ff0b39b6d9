#!/usr/bin/env bash
# Runs one command on a desktop of its own: a fresh Xvfb screen with a
# window manager (openbox; xfwm4 without or with its compositor, metacity,
# fluxbox or icewm, whose focus policies differ; twm, which knows nothing
# of the extended window manager hints), the program on Qt's xcb platform.
#   desktop-run.sh [--size WxH] [--monitors N] [--displays FIRST-LAST]
#                  [--wm openbox|xfwm4|xfwm4-compositor|metacity|fluxbox|icewm|twm]
#                  [--no-wm] [--deadline SECONDS] -- COMMAND [ARGS...]
# --displays (or the variable VALDRIX_DISPLAYS, which the option overrides)
# keeps the X server to display numbers in that range, the first free one
# taken, so that runs on a shared machine stay in displays of their own;
# without it the server takes the first free display of all.
# --monitors N splits the screen into N monitors side by side, as RandR
# reports them to the window manager and the program (one X screen, as two
# monitors of a desktop are).
# The screen and the window manager are started here, waited for (never a
# blind sleep), and ended when the command ends, however it ends, each of
# them (and every service the session bus started) waited for before the
# work folder goes. Every wait is bounded; a desktop that does not come up
# fails the run; otherwise the run ends with the command's status.
# --deadline (default 100 s, below the 120 s a desktop test may take; at
# most 1000000) bounds the whole run: past it the command's process group
# is ended and the run fails with status 124, so that the clean-up still
# runs here rather than the run being killed from outside with its desktop
# left behind. Only that process group is ended, at the deadline and at
# any other end: a process the command started that left the group (a
# daemon that called setsid, say) is not found and outlives the run.
# Each run marks its work folder with its process id, that process's start
# time and the time its deadline and clean-up are over; a folder left by a
# run that was killed anyway (marked, ours, its process gone or another
# one by now, or its time over) is removed by the next run. A folder whose
# marker says none of that is removed once older than any run can be.
set -euo pipefail

size=1366x768
monitors=1
wm=openbox
deadline=100
displays=${VALDRIX_DISPLAYS:-}
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --monitors) monitors=$2; shift 2 ;;
    --wm) wm=$2; shift 2 ;;
    --no-wm) wm=''; shift ;;
    --deadline) deadline=$2; shift 2 ;;
    --displays) displays=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "desktop-run: unexpected argument $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "desktop-run: no command given" >&2; exit 2; }
case "$wm" in
  ''|openbox|metacity) needs=() ;;
  # xfwm4 reads its settings over a session bus of its own.
  xfwm4|xfwm4-compositor) needs=(dbus-daemon) ;;
  fluxbox|icewm) needs=() ;;
  # twm names itself nowhere: it is up once it made its own windows.
  twm) needs=(xwininfo) ;;
  *) echo "desktop-run: unknown window manager $wm" >&2; exit 2 ;;
esac
case "$monitors" in
  1) ;;
  [2-9]) needs+=(xrandr) ;;
  *) echo "desktop-run: --monitors takes 1 to 9, not $monitors" >&2; exit 2 ;;
esac

case "$deadline" in
  ''|*[!0-9]*|0*) echo "desktop-run: --deadline takes a number of seconds, not $deadline" >&2; exit 2 ;;
esac
if [ ${#deadline} -gt 7 ] || [ "$deadline" -gt 1000000 ]; then
  echo "desktop-run: --deadline takes at most 1000000 seconds, not $deadline" >&2
  exit 2
fi

for tool in Xvfb xprop ${wm%-compositor} "${needs[@]}"; do
  command -v "$tool" >/dev/null || { echo "desktop-run: $tool is missing (bash scripts/deps.sh)" >&2; exit 2; }
done

marker=desktop-run.marker
# What the clean-up after the deadline may take, at most.
margin=120

# The start time of process $1 (the 22nd field of its stat), or nothing
# when it does not run.
start_time() {
  local line fields
  { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 0
  read -r -a fields <<<"${line##*) }"
  echo "${fields[19]:-}"
}

# Whether the run that marked folder $1 is over: its process gone, or
# another process by now under its number, or its deadline and clean-up
# past. A marker of an older harness (its process id alone) or one that
# says nothing readable counts by its age too: older than this run could
# last.
run_over() {
  local pid='' start='' until='' extra=''
  { read -r pid start until extra <"$1/$marker"; } 2>/dev/null || true
  number "$pid" || pid=''
  if [ -n "$pid" ] && number "$start" && number "$until" && [ -z "$extra" ]; then
    [ "$(start_time "$pid")" = "$start" ] || return 0
    [ "$(date +%s)" -gt "$until" ]
    return
  fi
  [ -z "$pid" ] || [ -n "$(start_time "$pid")" ] || return 0
  [ -n "$(find "$1/$marker" -maxdepth 0 -mmin +$(( (deadline + margin) / 60 + 1 )) 2>/dev/null)" ]
}
# A whole number that shell arithmetic holds.
number() {
  case "$1" in ''|*[!0-9]*) return 1 ;; esac
  [ ${#1} -le 18 ]
}

first_display='' last_display=''
if [ -n "$displays" ]; then
  case "$displays" in
    [0-9]*-[0-9]*) first_display=${displays%-*} last_display=${displays#*-} ;;
  esac
  if ! number "${first_display:-x}" || ! number "${last_display:-x}" || [ ${#first_display} -gt 5 ] ||
    [ ${#last_display} -gt 5 ] || [ "$first_display" -gt "$last_display" ] ||
    [ "$last_display" -gt 32767 ]; then
    echo "desktop-run: --displays takes a range of display numbers FIRST-LAST (0 to 32767), not $displays" >&2
    exit 2
  fi
  # Leading zeros would read as octal.
  first_display=$((10#$first_display)) last_display=$((10#$last_display))
fi

# Work folders of earlier runs that were killed before they could clean
# up: only those that carry the marker, are ours, and whose run is over.
# Nothing is followed through a link.
for old in "${TMPDIR:-/tmp}"/valdrix-desktop.??????; do
  [ -d "$old" ] && [ ! -L "$old" ] && [ -O "$old" ] || continue
  [ -f "$old/$marker" ] && [ ! -L "$old/$marker" ] && [ -O "$old/$marker" ] || continue
  run_over "$old" || continue
  rm -rf -- "$old" || echo "desktop-run: could not remove the stale work folder $old" >&2
done

work=$(mktemp -d "${TMPDIR:-/tmp}/valdrix-desktop.XXXXXX")
echo "$$ $(start_time $$) $(( $(date +%s) + deadline + margin ))" >"$work/$marker"
timer_pid=''
xvfb_pid=''
bus_pid=''
wm_pid=''
command_pid=''
command_group=''

# Bounded wait: runs the test command every 0.1 s for at most $1 seconds.
wait_until() {
  local limit=$(( $1 * 10 )) i=0
  shift
  until "$@"; do
    i=$((i + 1))
    [ $i -lt $limit ] || return 1
    sleep 0.1
  done
}

# The ids of the live processes of process group $1 (zombies hold nothing
# open and count as gone).
group_members() {
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    { read -r line <"$stat"; } 2>/dev/null || continue
    # state, parent, group, ... follow the parenthesised name.
    read -r -a fields <<<"${line##*) }"
    [ "${fields[2]:-}" = "$1" ] && [ "${fields[0]:-}" != Z ] || continue
    stat=${stat#/proc/}
    echo "${stat%/stat}"
  done
}
group_ended() { [ -z "$(group_members "$1")" ]; }

# Ends process group $1 (the session bus and every service it started,
# which may outlive the bus as orphans) and waits until each of them is
# gone: asked first, killed if they do not end within the limit.
end_group() {
  kill -TERM -- "-$1" 2>/dev/null || return 0
  wait_until 10 group_ended "$1" && return 0
  echo "desktop-run: ending by force what the session bus started: $(group_members "$1" | tr '\n' ' ')" >&2
  kill -KILL -- "-$1" 2>/dev/null
  wait_until 10 group_ended "$1" && return 0
  echo "desktop-run: still running: $(group_members "$1" | tr '\n' ' ')" >&2
  return 1
}

# Whether process $1, a child of this script, has ended (a zombie has: it
# waits only to be reaped).
process_ended() {
  local line fields
  { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 0
  read -r -a fields <<<"${line##*) }"
  [ "${fields[0]:-}" = Z ]
}

# Ends process $1, a child of this script named $2: asked first, killed if
# it does not end within the limit (a window manager may not heed the
# request while its X server goes), then reaped.
end_process() {
  kill -TERM "$1" 2>/dev/null || return 0
  if ! wait_until 10 process_ended "$1"; then
    echo "desktop-run: ending $2 by force" >&2
    kill -KILL "$1" 2>/dev/null
  fi
  wait "$1" 2>/dev/null
}

# Ends what was started here, by id, each waited for before the work folder
# goes (a service still saving into it would keep it or make it again). The
# harness ends with the command's status (or its own failure to start the
# desktop): a failure here is reported, never turned into the run's.
cleanup() {
  local status=$?
  set +e
  trap '' INT TERM USR1
  # The timer holds nothing: it is not waited for (bash's wait for it,
  # in a trap that broke off the wait for the command, could wait forever).
  [ -z "$timer_pid" ] || kill "$timer_pid" 2>/dev/null
  # The command leads a process group of its own: whatever it started
  # ends with it. Ended as it starts, it may not lead it yet, and is
  # ended by its id as well.
  if [ -n "$command_group" ]; then
    [ -z "$command_pid" ] || kill -TERM "$command_pid" 2>/dev/null
    end_group "$command_group" || true
    [ -z "$command_pid" ] || wait "$command_pid" 2>/dev/null
  fi
  [ -z "$wm_pid" ] || end_process "$wm_pid" "the window manager $wm"
  local kept=''
  if [ -n "$bus_pid" ]; then
    kill "$bus_pid" 2>/dev/null
    end_group "$bus_pid" || kept=yes
    wait "$bus_pid" 2>/dev/null
  fi
  [ -z "$xvfb_pid" ] || end_process "$xvfb_pid" "the X server"
  if [ -n "$kept" ]; then
    echo "desktop-run: $work is kept: processes of the session bus still use it" >&2
  elif ! rm -rf "$work"; then
    echo "desktop-run: could not remove $work" >&2
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
trap 'echo "desktop-run: the run did not end within $deadline s; ending it" >&2; exit 124' USR1

# The deadline: a subshell that waits on a pipe nothing writes to (no
# process of its own to leave behind), then signals this script.
mkfifo "$work/deadline"
(
  exec 3<>"$work/deadline"
  read -r -t "$deadline" -u 3 _ || kill -USR1 $$ 2>/dev/null
) </dev/null >/dev/null 2>&1 &
timer_pid=$!

# The server writes its display number once it accepts connections.
# Without a range it takes the first free display itself; with one, each
# number of the range is tried in turn: a server whose display another
# server holds stops at once, and the next number is tried.
server_up() { grep -q '[0-9]' "$work/display"; }
server_up_or_gone() { server_up || ! kill -0 "$xvfb_pid" 2>/dev/null; }
start_server() {
  : >"$work/display"
  Xvfb "$@" -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_until 30 server_up_or_gone && server_up && return 0
  kill -0 "$xvfb_pid" 2>/dev/null && return 1
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=''
  return 1
}
display_taken() { grep -qE 'already active|Cannot establish any listening sockets' "$work/xvfb.log"; }
started=''
if [ -z "$displays" ]; then
  start_server && started=yes
else
  for ((n = first_display; n <= last_display; n++)); do
    if start_server ":$n"; then
      started=yes
      break
    fi
    # Still starting after the wait, or stopped for another reason than a
    # taken display: another number would fare no better.
    [ -z "$xvfb_pid" ] && display_taken || break
  done
fi
if [ -z "$started" ]; then
  if [ -n "$displays" ] && [ -z "$xvfb_pid" ] && display_taken; then
    echo "desktop-run: no free X display in $displays" >&2
  else
    echo "desktop-run: the X server did not start" >&2
    cat "$work/xvfb.log" >&2 || true
  fi
  exit 1
fi
export DISPLAY=":$(tr -dc 0-9 <"$work/display")"

if [ "$monitors" -gt 1 ]; then
  # Equal monitors side by side, the first one primary, in place of the
  # one the server made for its whole screen (as wide as a pixel is at
  # 96 dpi, for the millimetres RandR wants).
  width=${size%x*} height=${size#*x}
  each=$((width / monitors))
  for i in $(seq 0 $((monitors - 1))); do
    name="MONITOR-$i" output=none
    [ "$i" -gt 0 ] || { name="*$name"; output=screen; }
    xrandr --setmonitor "$name" "$each/$((each * 254 / 960))x$height/$((height * 254 / 960))+$((i * each))+0" \
      "$output" >/dev/null
  done
  if [ "$(xrandr --listmonitors | sed -n 's/^Monitors: //p')" != "$monitors" ]; then
    echo "desktop-run: the X server did not take $monitors monitors" >&2
    xrandr --listmonitors >&2 || true
    exit 1
  fi
fi

if [ -n "$wm" ]; then
  # The window manager's own settings only: nothing of the user's.
  mkdir -p "$work/config"
  wm_env=(XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/config" XDG_DATA_HOME="$work/config")
  case "$wm" in
    openbox)
      config=()
      [ ! -f /etc/xdg/openbox/rc.xml ] || config=(--config-file /etc/xdg/openbox/rc.xml)
      env "${wm_env[@]}" openbox --sm-disable "${config[@]}" >"$work/wm.log" 2>&1 &
      wm_pid=$!
      ;;
    xfwm4|xfwm4-compositor)
      # xfwm4 tells a double-click from two clicks by the time between them
      # as it reads them; on a loaded machine it may read the second one
      # late, so the time allowed is long (its settings service reads it).
      mkdir -p "$work/config/xfce4/xfconf/xfce-perchannel-xml"
      cat >"$work/config/xfce4/xfconf/xfce-perchannel-xml/xfwm4.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="double_click_time" type="int" value="2000"/>
  </property>
</channel>
XML
      # A private session bus, for the settings service alone (started by
      # it, with the same private folders); no accessibility bus is asked
      # for. It leads a process group of its own, which the services it
      # starts join, so that the clean-up finds them all.
      : >"$work/bus"
      env "${wm_env[@]}" setsid dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/bus.log" 2>&1 &
      bus_pid=$!
      if ! wait_until 30 grep -q 'unix:' "$work/bus"; then
        echo "desktop-run: the session bus did not start" >&2
        cat "$work/bus.log" >&2 || true
        exit 1
      fi
      # setsid runs the bus in its own place unless it would lead a group
      # already (never for a job of this script); say so if it ever did.
      bus_stat=''
      read -r bus_stat <"/proc/$bus_pid/stat" 2>/dev/null || true
      read -r -a bus_fields <<<"${bus_stat##*) }"
      if [ "${bus_fields[2]:-}" != "$bus_pid" ]; then
        echo "desktop-run: the session bus is not in a process group of its own" >&2
        exit 1
      fi
      compositor=off
      [ "$wm" = xfwm4 ] || compositor=on
      env "${wm_env[@]}" DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus")" NO_AT_BRIDGE=1 \
        xfwm4 --compositor=$compositor --sm-client-disable >"$work/wm.log" 2>&1 &
      wm_pid=$!
      ;;
    fluxbox)
      # Its settings from their defaults, its files in the work folder.
      mkdir -p "$work/home"
      : >"$work/fluxbox-init"
      env "${wm_env[@]}" HOME="$work/home" fluxbox -rc "$work/fluxbox-init" >"$work/wm.log" 2>&1 &
      wm_pid=$!
      ;;
    icewm)
      mkdir -p "$work/home" "$work/config/icewm"
      env "${wm_env[@]}" HOME="$work/home" ICEWM_PRIVCFG="$work/config/icewm" \
        icewm >"$work/wm.log" 2>&1 &
      wm_pid=$!
      ;;
    metacity)
      # Its settings from their defaults, kept in memory: nothing written.
      env "${wm_env[@]}" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
        metacity --sm-disable --compositor=none >"$work/wm.log" 2>&1 &
      wm_pid=$!
      ;;
    twm)
      # New windows go where they ask to be or anywhere, never placed by
      # hand; the server's own font for every text (twm stops without a
      # font it can open).
      {
        printf '%s\n' NoGrabServer RandomPlacement DecorateTransients
        for font in TitleFont ResizeFont MenuFont IconFont IconManagerFont; do
          printf '%s "fixed"\n' "$font"
        done
      } >"$work/twmrc"
      env "${wm_env[@]}" twm -f "$work/twmrc" >"$work/wm.log" 2>&1 &
      wm_pid=$!
      ;;
  esac
  # Ready once it names itself on the root window, as window managers do,
  # and says which windows it keeps (xfwm4 names none before the first);
  # twm once its icon manager exists.
  wm_ready() {
    kill -0 "$wm_pid" 2>/dev/null || return 1
    if [ "$wm" = twm ]; then
      xwininfo -root -tree 2>/dev/null | grep -q '"TWM Icon Manager"'
      return
    fi
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
      xprop -root _NET_SUPPORTED 2>/dev/null | grep -q '_NET_CLIENT_LIST_STACKING'
  }
  if ! wait_until 30 wm_ready; then
    echo "desktop-run: the window manager $wm did not start" >&2
    cat "$work/wm.log" >&2 || true
    exit 1
  fi
fi

export QT_QPA_PLATFORM=xcb
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
# No session bus or theme plugin of the user's desktop takes part.
unset QT_QPA_PLATFORMTHEME DBUS_SESSION_BUS_ADDRESS || true
# Waited for in the background, so that a signal to this script ends the
# command and the desktop at once rather than once the command is done. It
# leads a process group of its own (setsid runs it in place: a job of this
# script never leads one), so that all it starts can be ended with it.
setsid "$@" &
command_pid=$!
command_group=$command_pid
status=0
wait "$command_pid" || status=$?
command_pid=''
exit $status
