#!/usr/bin/env bash
# The clipboard in a real X session: a copied code is offered with the text types and the
# password-manager hint, reads back, and leaves the clipboard after the (shortened) clear delay;
# a text copied by someone else in the meantime stays.
# Usage: clipboard_test.sh CLIPBOARD_PROBE
set -euo pipefail
if [[ "${VESTREL_XVFB:-}" != 1 || -z "${DISPLAY:-}" ]]; then
  VESTREL_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$@"
fi
probe=$1
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
clipboard() { timeout 5 xclip -selection clipboard -o 2>/dev/null || true; }
targets() { timeout 5 xclip -selection clipboard -t TARGETS -o 2>/dev/null || true; }
clipboard_is() { [[ "$(clipboard)" == "$1" ]]; }
clipboard_is_not() { [[ "$(clipboard)" != "$1" ]]; }

# The clear delay is long enough for the checks below on a loaded machine; the wait for the
# clearing is far longer still.
clear_ms=10000

# 1. Our code, left alone: offered, read back, then cleared.
"$probe" --code 482915 --clear-ms "$clear_ms" --ready "$work/ready1" > "$work/probe1.log" 2>&1 &
pids+=($!)
wait_for 30 test -f "$work/ready1" || fail "the probe did not copy: $(cat "$work/probe1.log")"
offered=$(targets)
for type in x-kde-passwordManagerHint UTF8_STRING text/plain 'text/plain;charset=utf-8' STRING TEXT; do
  grep -qxF "$type" <<<"$offered" || fail "TARGETS lacks $type: $offered"
done
[[ "$(timeout 5 xclip -selection clipboard -t x-kde-passwordManagerHint -o)" == secret ]] ||
  fail "the hint is not \"secret\""
clipboard_is 482915 || fail "the code does not read back: '$(clipboard)'"
wait_for 60 clipboard_is_not 482915 || fail "the code is still on the clipboard after the delay"
[[ -z "$(clipboard)" ]] || fail "the clipboard holds '$(clipboard)' after the clearing"

# 2. Someone else copies before the delay ends: their text stays.
"$probe" --code 731064 --clear-ms "$clear_ms" --ready "$work/ready2" > "$work/probe2.log" 2>&1 &
pids+=($!)
wait_for 30 test -f "$work/ready2" || fail "the probe did not copy: $(cat "$work/probe2.log")"
clipboard_is 731064 || fail "the second code does not read back"
printf 'minha nota' | xclip -selection clipboard -quiet -i > /dev/null 2>&1 &
pids+=($!)
wait_for "$patience" clipboard_is 'minha nota' || fail "the other text did not land"
sleep $(( clear_ms / 1000 + 3 ))
clipboard_is 'minha nota' || fail "the clearing removed a text it did not copy: '$(clipboard)'"
echo "clipboard under Xvfb: ok"
