#!/usr/bin/env bash
# Checks desktop-run.sh's clean-up: a settings service of the session bus
# that is still saving when the bus ends is waited for before the work
# folder goes, no work folder stays behind, and the harness ends with the
# command's status alone; a run past its deadline is ended with all its
# command started; work folders that killed runs left are removed, and
# only those: never one of a run still going within its own deadline; a
# run kept to a range of displays takes one of them, or fails when all are
# taken. One part of these checks at a time, so that each fits the time a
# desktop test may take on a busy machine:
#   harness_cleanup.sh PATH/TO/desktop-run.sh \
#     status|failing|false|stubborn|deadline|stale|live|displays
set -euo pipefail
harness=$1
part=$2
case "$part" in
  status|failing|false|stubborn|deadline|stale|live|displays) ;;
  *) echo "harness_cleanup: unknown part $part" >&2; exit 2 ;;
esac
root=$(mktemp -d "${TMPDIR:-/tmp}/valdrix-harness.XXXXXX")
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# xfwm4's settings service, started by the bus as usual, but with a last
# save that goes on for a while after the service has ended (as a loaded
# machine makes it).
real=$(sed -n 's/^Exec=//p' /usr/share/dbus-1/services/org.xfce.Xfconf.service)
mkdir -p "$root/share/dbus-1/services" "$root/tmp"
cat >"$root/slow-settings" <<SCRIPT
#!/usr/bin/env bash
$real &
pid=\$!
trap 'kill -TERM "\$pid" 2>/dev/null' TERM
while kill -0 "\$pid" 2>/dev/null; do wait "\$pid" || true; done
dir="\$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
for i in \$(seq 20); do
  mkdir -p "\$dir" && echo '<channel name="xfwm4"/>' >"\$dir/xfwm4.xml.new"
  sleep 0.1
done
: >"$root/saved"
SCRIPT
chmod +x "$root/slow-settings"
cat >"$root/share/dbus-1/services/org.xfce.Xfconf.service" <<SERVICE
[D-BUS Service]
Name=org.xfce.Xfconf
Exec=$root/slow-settings
SERVICE

# run WM EXPECTED-STATUS COMMAND...: one harness run; checks its status,
# that the service's save (under xfwm4) was over before the harness ended,
# and that no work folder is left.
options=()
run() {
  local wm=$1 expected=$2 status=0 i=0
  shift 2
  rm -f "$root/saved"
  TMPDIR="$root/tmp" XDG_DATA_DIRS="$root/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" \
    bash "$harness" --wm "$wm" "${options[@]}" -- "$@" || status=$?
  [ "$status" = "$expected" ] || fail "$wm, $*: status $status, expected $expected"
  if [ "$wm" = xfwm4 ]; then
    [ -e "$root/saved" ] || fail "$wm, $*: the settings service was still saving when the harness ended"
    # A save still going on would make its folder again: let it end.
    until [ -e "$root/saved" ] || [ $i -ge 300 ]; do sleep 0.1; i=$((i + 1)); done
    [ -e "$root/saved" ] || fail "$wm, $*: the settings service never ran"
  fi
  local left
  left=$(find "$root/tmp" -mindepth 1 -maxdepth 1)
  [ -z "$left" ] || { fail "$wm, $*: left behind: $left"; rm -rf "${root:?}/tmp/"*; }
}

# One run each: a run under xfwm4 with its session bus takes most of the
# time a test may take on a busy machine.
[ "$part" != status ] || run xfwm4 0 true
[ "$part" != failing ] || run xfwm4 3 sh -c 'exit 3'
[ "$part" != false ] || run openbox 1 false
# A window manager that does not heed the request to end is ended all the
# same, and the run with it.
[ "$part" != stubborn ] || run fluxbox 0 true

if [ "$part" = deadline ]; then
  # A command that never ends, with a child of its own: the run ends at its
  # deadline, failing, and the child with it. The deadline counts from the
  # start of the desktop, which takes seconds on a busy machine.
  options=(--deadline 15)
  started=$SECONDS
  run openbox 124 sh -c 'sleep 300 & echo $! >"$0/child"; wait' "$root"
  [ $((SECONDS - started)) -lt 60 ] || fail "the deadline of 15 s took $((SECONDS - started)) s"
  child=$(cat "$root/child" 2>/dev/null || true)
  if [ -z "$child" ]; then
    fail "the endless command never started"
  elif state=$(cut -d' ' -f3 "/proc/$child/stat" 2>/dev/null) && [ "$state" != Z ]; then
    fail "the endless command's child $child outlived the run"
    kill "$child" 2>/dev/null || true
  fi
  options=()
fi

if [ "$part" = stale ]; then
  # Work folders of killed runs: the marked old one goes; one unmarked, one
  # marked but young, one whose marker is a link, and one that is a link
  # stay.
  old=$root/tmp/valdrix-desktop.OLD111 unmarked=$root/tmp/valdrix-desktop.NOMARK
  young=$root/tmp/valdrix-desktop.YOUNG1 linked=$root/tmp/valdrix-desktop.LINKED
  mkdir -p "$old/runtime" "$unmarked" "$young" "$linked" "$root/elsewhere"
  echo 1 >"$old/desktop-run.marker"
  echo 1 >"$young/desktop-run.marker"
  echo 1 >"$root/elsewhere/desktop-run.marker"
  ln -s "$root/elsewhere/desktop-run.marker" "$linked/desktop-run.marker"
  ln -s "$root/elsewhere" "$root/tmp/valdrix-desktop.SYMLNK"
  touch -h -d '-1 day' "$old" "$old/desktop-run.marker" "$unmarked" "$linked" \
    "$linked/desktop-run.marker" "$root/elsewhere/desktop-run.marker" "$root/tmp/valdrix-desktop.SYMLNK"
  status=0
  TMPDIR="$root/tmp" bash "$harness" --wm openbox -- true || status=$?
  [ "$status" = 0 ] || fail "the run beside stale folders ended with $status"
  [ ! -e "$old" ] || fail "the stale marked work folder stayed"
  for kept in "$unmarked" "$young" "$linked" "$root/tmp/valdrix-desktop.SYMLNK" "$root/elsewhere/desktop-run.marker"; do
    [ -e "$kept" ] || fail "$kept was removed"
  done
fi

# The start time of process $1 as /proc gives it (its 22nd field).
start_of() {
  local line fields
  read -r line <"/proc/$1/stat"
  read -r -a fields <<<"${line##*) }"
  echo "${fields[19]}"
}

if [ "$part" = live ]; then
  # A run still within its own, longer deadline keeps its work folder,
  # however old the folder looks to a run with a shorter one.
  mkdir "$root/live"
  TMPDIR="$root/live" bash "$harness" --wm openbox --deadline 900 -- sleep 300 >"$root/long.log" 2>&1 &
  long_pid=$!
  long_work=''
  for _ in $(seq 600); do
    long_work=$(find "$root/live" -mindepth 1 -maxdepth 1 -name 'valdrix-desktop.??????' | head -n1)
    [ -z "$long_work" ] || [ ! -d "$long_work/runtime" ] || break
    sleep 0.1
  done
  if [ -z "$long_work" ] || [ ! -d "$long_work/runtime" ]; then
    fail "the long run never started its command: $(cat "$root/long.log")"
  else
    touch -h -d '-1 day' "$long_work" "$long_work/desktop-run.marker"
    status=0
    TMPDIR="$root/live" bash "$harness" --wm openbox -- true || status=$?
    [ "$status" = 0 ] || fail "the run beside a live one ended with $status"
    [ -d "$long_work/runtime" ] || fail "the work folder of a run within its deadline was removed"
  fi
  kill -TERM "$long_pid" 2>/dev/null || true
  wait "$long_pid" 2>/dev/null || true
  [ -z "$long_work" ] || [ ! -e "$long_work" ] || fail "the long run left its work folder"
fi

if [ "$part" = stale ]; then
  # Markers that name their run: one whose process has ended, one whose
  # number another process has taken since, and one past its deadline go,
  # however young; one of a live run within its deadline stays.
  sh -c 'exit 0' &
  gone=$!
  wait "$gone" || true
  now=$(date +%s)
  me=$(start_of $$)
  ended=$root/tmp/valdrix-desktop.ENDED1 reused=$root/tmp/valdrix-desktop.REUSED
  late=$root/tmp/valdrix-desktop.LATE11 live=$root/tmp/valdrix-desktop.LIVE11
  mkdir -p "$ended" "$reused" "$late" "$live"
  echo "$gone 1 $((now + 900))" >"$ended/desktop-run.marker"
  echo "$$ $((me + 1)) $((now + 900))" >"$reused/desktop-run.marker"
  echo "$$ $me $((now - 1))" >"$late/desktop-run.marker"
  echo "$$ $me $((now + 900))" >"$live/desktop-run.marker"
  status=0
  TMPDIR="$root/tmp" bash "$harness" --wm openbox -- true || status=$?
  [ "$status" = 0 ] || fail "the run beside named markers ended with $status"
  for gone_folder in "$ended" "$reused" "$late"; do
    [ ! -e "$gone_folder" ] || fail "$gone_folder stayed"
  done
  [ -e "$live" ] || fail "$live, a live run's folder, was removed"
fi

if [ "$part" = displays ]; then
  # Numbers far from the ones X servers take by themselves; each run here
  # takes the first free one of its range.
  first=$((700 + $$ % 200 * 20))
  last=$((first + 19))
  in_range() { [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; }
  options=(--displays "$first-$last")
  run openbox 0 sh -c 'echo "${DISPLAY#:}" >"$0/display"' "$root"
  shown=$(cat "$root/display" 2>/dev/null || true)
  in_range "${shown:-0}" "$first" "$last" || fail "--displays $first-$last: the run had display :$shown"
  options=()
  rm -f "$root/display"
  VALDRIX_DISPLAYS="$first-$last" run openbox 0 sh -c 'echo "${DISPLAY#:}" >"$0/display"' "$root"
  shown=$(cat "$root/display" 2>/dev/null || true)
  in_range "${shown:-0}" "$first" "$last" || fail "VALDRIX_DISPLAYS=$first-$last: the run had display :$shown"

  # A range whose one display a run holds: the next run there fails and
  # says why; the run holding it goes on.
  rm -f "$root/display"
  TMPDIR="$root/tmp" bash "$harness" --no-wm --displays "$shown-$shown" -- \
    sh -c 'echo "${DISPLAY#:}" >"$0/display"; sleep 300' "$root" >"$root/holder.log" 2>&1 &
  holder=$!
  for _ in $(seq 600); do
    [ ! -s "$root/display" ] || break
    sleep 0.1
  done
  if [ ! -s "$root/display" ]; then
    fail "the run holding :$shown never started: $(cat "$root/holder.log")"
  else
    status=0
    TMPDIR="$root/tmp" bash "$harness" --no-wm --displays "$shown-$shown" -- true \
      2>"$root/taken.log" || status=$?
    [ "$status" = 1 ] || fail "a run in a taken range ended with $status"
    grep -q "no free X display in $shown-$shown" "$root/taken.log" ||
      fail "a run in a taken range said: $(cat "$root/taken.log")"
    kill -0 "$holder" 2>/dev/null || fail "the run holding :$shown ended"
  fi
  kill -TERM "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true

  for bad in 5 x-9 9-5 1-99999 07-0x1; do
    status=0
    bash "$harness" --no-wm --displays "$bad" -- true 2>/dev/null || status=$?
    [ "$status" = 2 ] || fail "--displays $bad: status $status, expected 2"
  done
fi

[ $failures -eq 0 ] || exit 1
echo "desktop-run.sh, $part: all checks passed"
