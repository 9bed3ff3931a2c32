#!/usr/bin/env bash
# The real program's tray icon under Xvfb, on a session bus of the test's own with a stand-in
# StatusNotifierWatcher:
#   tray_test.sh VESTREL FAKE_WATCHER DEVBACKEND
# - `vestrel --hidden` registers its item with the watcher and maps no window;
# - a left click on the icon (Activate) maps the window;
# - "Sair do Vestrel" in the tray's menu ends the program with status 0.
set -euo pipefail
program=$1
fake_watcher=$2
devbackend=$3
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

export VESTREL_DATA_DIR="$work/data"
start_devbackend "$devbackend" test-key

dbus-daemon --session --nofork --print-address=1 > "$work/bus.address" 2> "$work/bus.log" &
pids+=($!)
wait_for "$patience" grep -q . "$work/bus.address" || fail "the test's session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus.address")
"$fake_watcher" "$DBUS_SESSION_BUS_ADDRESS" > "$work/watcher.log" 2>&1 &
pids+=($!)
wait_for "$patience" grep -q '^ready$' "$work/watcher.log" || fail "the stand-in watcher did not start"

"$program" --hidden > "$work/program.log" 2>&1 &
program_pid=$!
pids+=($program_pid)
fail_hook() { cat "$work/program.log" "$work/watcher.log" >&2; }
wait_for 30 grep -q '^registered ' "$work/watcher.log" || fail "the tray icon did not register"
item=$(grep -m1 '^registered ' "$work/watcher.log" | cut -d' ' -f2)
sleep 1
[[ $(visible_windows) -eq 0 ]] || fail "--hidden mapped a window"

dbus-send --session --print-reply --dest="$item" /StatusNotifierItem org.kde.StatusNotifierItem.Activate \
  int32:0 int32:0 > /dev/null || fail "Activate was not answered"
wait_for "$patience" windows_are 1 || fail "a left click on the icon did not map the window"

# "Sair do Vestrel" is the fourth item of the menu.
dbus-send --session --print-reply --dest="$item" /MenuBar com.canonical.dbusmenu.Event \
  int32:4 string:clicked variant:int32:0 uint32:0 > /dev/null || fail "the menu event was not answered"
ended() { local state; state=$(ps -o stat= -p "$program_pid" 2>/dev/null || true); [[ -z $state || $state == Z* ]]; }
wait_for "$patience" ended || fail "\"Sair do Vestrel\" did not end the program"
wait "$program_pid" || fail "the program ended with status $?"
echo "tray under Xvfb: ok"
