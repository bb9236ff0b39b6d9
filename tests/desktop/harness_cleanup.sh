#!/usr/bin/env bash
# Checks desktop-run.sh's clean-up: a settings service of the session bus
# that is still saving when the bus ends is waited for before the work
# folder goes, no work folder stays behind, and the harness ends with the
# command's status alone.
#   harness_cleanup.sh PATH/TO/desktop-run.sh
set -euo pipefail
harness=$1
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
run() {
  local wm=$1 expected=$2 status=0 i=0
  shift 2
  rm -f "$root/saved"
  TMPDIR="$root/tmp" XDG_DATA_DIRS="$root/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" \
    bash "$harness" --wm "$wm" -- "$@" || status=$?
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

run xfwm4 0 true
run xfwm4 3 sh -c 'exit 3'
run openbox 1 false
[ $failures -eq 0 ] || exit 1
echo "desktop-run.sh clean-up: all checks passed"
