#!/usr/bin/env bash
# The real program under Xvfb, against the stand-in backend:
#   program_test.sh VESTREL DEVBACKEND SCREENSHOT_DIR
# - `vestrel --hidden` starts with no mapped window;
# - a second start hands "show" over, exits 0, and the first window maps;
# - with the first instance stopped (its listener cannot answer), a further start gives up after
#   its retries, says so on stderr and exits non-zero without a window of its own;
# - the busy screen turns into the sign-in phase against the stand-in: an e-mail typed into the
#   window reaches the stand-in, which mails a code; a screenshot is kept;
# - without OpenGL 3.3 the window says so in one line and draws its first frame on OpenGL 2.
set -euo pipefail
program=$1
devbackend=$2
shots=$3
mkdir -p "$shots"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

export VESTREL_DATA_DIR="$work/data"
start_devbackend "$devbackend" test-key


"$program" --hidden > "$work/first.log" 2>&1 &
first=$!
pids+=($first)
wait_for "$patience" test -s "$VESTREL_DATA_DIR/instance.lock" || fail "no instance.lock"
sleep 1
[[ $(visible_windows) -eq 0 ]] || fail "--hidden mapped a window"

timeout 20 "$program" || fail "the second start did not exit 0"
wait_for "$patience" windows_are 1 || fail "the first window did not map after the hand-over"
sleep 1
import -window root "$shots/program_first_window.png"

# Keys reach no field while the busy screen shows, so the e-mail is typed again until the sign-in
# screen takes it.
wid=$(xdotool search --onlyvisible --name '^Vestrel$' | head -1)
xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
email=busy.to.sign.in@example.com
for _ in $(seq 1 20); do
  xdotool key ctrl+a BackSpace
  xdotool type --delay 40 "$email"
  xdotool key Return
  wait_for 3 has_mailed_code "$email" && break
done
has_mailed_code "$email" || fail "the sign-in screen never sent the e-mail to the stand-in"
sleep 1
import -window "$wid" "$shots/program_sign_in.png"

# The first instance cannot answer: the next start must not open a second window.
kill -STOP "$first"
start=$(date +%s)
status=0
timeout 20 "$program" 2> "$work/beside-stopped.err" || status=$?
kill -CONT "$first"
[[ $status -ne 0 && $status -ne 124 ]] || fail "the start beside a stopped instance ended with status $status"
grep -q "nenhuma janela foi aberta" "$work/beside-stopped.err" ||
  fail "the start beside a stopped instance did not say why: $(cat "$work/beside-stopped.err")"
[[ $(( $(date +%s) - start )) -lt 15 ]] || fail "the start beside a stopped instance took too long"
sleep 1
[[ $(xdotool search --name '^Vestrel$' 2>/dev/null | wc -l) -eq 1 ]] || fail "a second window opened"
kill -0 "$first" || fail "the first instance ended"

# Without OpenGL 3.3 (Mesa told to offer 2.1 only) the window starts on OpenGL 2 after one line
# and draws its first frame there ("instance.lock" is written before any GL work, so it proves
# nothing about the renderer).
VESTREL_DATA_DIR="$work/gl2" MESA_GL_VERSION_OVERRIDE=2.1 "$program" --startup-timing > "$work/gl2.log" 2>&1 &
gl2=$!
pids+=($gl2)
wait_for "$patience" grep -q 'indisponível' "$work/gl2.log" || fail "no fallback line: $(cat "$work/gl2.log")"
grep -qE '^OpenGL 3\.3 indisponível \(.+\); usando OpenGL$' "$work/gl2.log" ||
  fail "the fallback line reads: $(grep 'indisponível' "$work/gl2.log")"
wait_for "$patience" grep -q '^vestrel: first frame drawn' "$work/gl2.log" ||
  fail "the OpenGL 2 start drew no frame: $(cat "$work/gl2.log")"
kill -0 "$gl2" || fail "the OpenGL 2 start ended: $(cat "$work/gl2.log")"
echo "program under Xvfb: ok"
