#!/usr/bin/env bash
# The idle auto-lock of the real program with the real minute, on an X display of its own:
#   auto_lock_test.sh VESTREL DEVBACKEND
# "Bloquear após" is set to 1 minute in settings.json before the start; the program signs in
# against the stand-in, makes a vault and leaves the kit screen, then gets no input at all. The X
# server's idle time (read apart from the program, with xprintidle) must keep growing past 60 s
# while the program runs (nothing may reset it, as a window that holds the screen saver off does
# every 30 s), and the vault must lock once the minute has passed, not before.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Its own display: input from another test on a shared one would reset the idle time.
if [[ "${VESTREL_AUTO_LOCK_DISPLAY:-}" == "" ]]; then
  VESTREL_AUTO_LOCK_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$@"
fi

program=$1
devbackend=$2
source "$here/common.sh"
print_logs() { for f in "$work"/*.log; do echo "--- $f" >&2; tail -20 "$f" >&2; done; }
fail_hook=print_logs
command -v xprintidle > /dev/null || fail "xprintidle is missing (scripts/packages.txt)"
start_devbackend "$devbackend" "auto-lock-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
source "$here/steps.sh"
install_desktop_stubs
# The real minute: no shortened timings.
unset VESTREL_TEST_TIMINGS

data="$work/data"
mkdir -p -m 0700 "$data"
printf '{"theme": "Dark", "auto_lock_minutes": 1}\n' > "$data/settings.json"
bg=$(theme_background Dark)
VESTREL_DATA_DIR="$data" XDG_CONFIG_HOME="$work/config" "$program" > "$work/program.log" 2>&1 &
pid=$!
pids+=($pid)
await_window

sign_in_by_code idle@example.com
create_vault "idle minute's master password"
save_recovery_kit "$work/kit.html" idle@example.com
finish_recovery_kit  # its click on "Continuar" is the last input

# Idle from here on: watch the X server's idle time and the window until the vault locks.
idle_ms() { xprintidle 2>/dev/null || echo 0; }
last=0
locked_at=""
deadline=$(( SECONDS + 130 ))
while (( SECONDS < deadline )); do
  kill -0 "$pid" 2>/dev/null || fail "the program ended"
  now=$(idle_ms)
  (( now >= last )) || fail "the X server's idle time fell back from $last ms to $now ms without input"
  last=$now
  if not_background "${unlock_button[@]}"; then
    locked_at=$(idle_ms)
    break
  fi
  sleep 0.5
done
[[ -n $locked_at ]] || fail "the vault did not lock; the X server's idle time reached $last ms"
(( locked_at >= 60000 )) || fail "the vault locked at $locked_at ms of idle time, before the minute"
(( locked_at < 120000 )) || fail "the vault locked only at $locked_at ms of idle time"
# The program keeps running, and the idle time keeps growing.
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the program ended after locking"
(( $(idle_ms) > locked_at )) || fail "the X server's idle time fell back after the lock"
echo "auto-lock after the real minute under Xvfb: ok (locked at $locked_at ms of idle time)"
