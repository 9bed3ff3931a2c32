#!/usr/bin/env bash
# The real program under Xvfb, against the stand-in backend:
#   program_test.sh VESTREL DEVBACKEND SCREENSHOT_DIR
# - `vestrel --hidden` starts with no mapped window;
# - a second start hands "show" over, exits 0, and the first window maps;
# - with the first instance stopped (its listener cannot answer), a further start gives up after
#   its retries and exits 0 without a window of its own.
set -euo pipefail
program=$1
devbackend=$2
shots=$3
mkdir -p "$shots"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

export VESTREL_DATA_DIR="$work/data"
start_devbackend "$devbackend" test-key

visible_windows() { xdotool search --onlyvisible --name '^Vestrel$' 2>/dev/null | wc -l; }

"$program" --hidden > "$work/first.log" 2>&1 &
first=$!
pids+=($first)
wait_for 20 test -s "$VESTREL_DATA_DIR/instance.lock" || fail "no instance.lock"
sleep 1
[[ $(visible_windows) -eq 0 ]] || fail "--hidden mapped a window"

timeout 20 "$program" || fail "the second start did not exit 0"
wait_for 20 test "$(visible_windows)" -eq 1 || fail "the first window did not map after the hand-over"
sleep 1
import -window root "$shots/program_first_window.png"

# The first instance cannot answer: the next start must not open a second window.
kill -STOP "$first"
start=$(date +%s)
timeout 20 "$program" || fail "the start beside a stopped instance did not exit 0"
kill -CONT "$first"
[[ $(( $(date +%s) - start )) -lt 15 ]] || fail "the start beside a stopped instance took too long"
sleep 1
[[ $(xdotool search --name '^Vestrel$' 2>/dev/null | wc -l) -eq 1 ]] || fail "a second window opened"
kill -0 "$first" || fail "the first instance ended"
echo "program under Xvfb: ok"
