#!/usr/bin/env bash
# The onboarding screens in the real program under Xvfb, against the stand-in backend, driven
# with xdotool, once per theme:
#   onboarding_test.sh VESTREL DEVBACKEND SCREENSHOT_DIR
# e-mail -> the code from the stand-in's printed e-mail -> master password -> recovery kit saved
# through a stub zenity (the file exists, is 0600 and holds the key) -> "Continuar" -> Ctrl+L ->
# unlock with the password -> Ctrl+L -> unlock with the recovery key read from the saved kit.
# A screenshot of every screen is kept in SCREENSHOT_DIR.
set -euo pipefail
program=$1
devbackend=$2
shots=$3
mkdir -p "$shots"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
print_logs() { for f in "$work"/*.log; do echo "--- $f" >&2; tail -20 "$f" >&2; done; }
fail_hook=print_logs
start_devbackend "$devbackend" test-key

# The desktop's save dialog and default program, as stubs on PATH: zenity answers the path in
# $work/answer, xdg-open records what it was asked to open.
mkdir -p "$work/bin"
cat > "$work/bin/zenity" <<STUB
#!/bin/sh
for a in "\$@"; do [ "\$a" = "--version" ] && { echo 4.0.0; exit 0; }; done
printf '%s\n' "\$@" > "$work/zenity.args"
cat "$work/answer"
STUB
cat > "$work/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$1" >> "$work/opened"
STUB
chmod +x "$work/bin/zenity" "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" SDL_FILE_DIALOG_DRIVER=zenity

# The colour of one pixel of the window, as RRGGBB.
pixel() { import -window "$wid" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-Fa-f]\{6\}' | head -1 | tr -d '#'; }
is_background() { [[ "$(pixel "$@")" == "$bg" ]]; }
not_background() { [[ -n "$(pixel "$@")" && "$(pixel "$@")" != "$bg" ]]; }
shot() { sleep 0.5; import -window "$wid" "$shots/onboarding_${theme,,}_$1.png"; }
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.4; }
typed() { xdotool type --delay 40 "$1"; sleep 0.3; }
key() { xdotool key "$@"; sleep 0.3; }

# Where the screens put their pieces in the 460 x 700 window (the column is centred).
# A point of the unlock button left of the code list's empty-state button (and on the kit
# screen's "Copiar"), so it is background only once the vault's codes view shows.
unlock_button=(80 450)
unlock_link=(230 498)
save_kit=(317 440)
kit_switch=(78 499)
kit_continue=(230 558)

for theme in Dark Light; do
  data="$work/data-$theme"
  mkdir -p "$data"
  printf '{"theme": "%s"}\n' "$theme" > "$data/settings.json"
  [[ $theme == Dark ]] && bg=0F0F11 || bg=FBFBFC
  email="ana.${theme,,}@example.com"
  password="correct horse battery $theme"
  kit="$work/kit-$theme.html"
  printf '%s\n' "$kit" > "$work/answer"
  rm -f "$work/opened" "$work/zenity.args"

  VESTREL_DATA_DIR="$data" "$program" > "$work/program-$theme.log" 2>&1 &
  pid=$!
  pids+=($pid)
  wid=""
  wait_for 20 bash -c 'xdotool search --onlyvisible --name "^Vestrel$" >/dev/null' || fail "no window ($theme)"
  wid=$(xdotool search --onlyvisible --name '^Vestrel$' | head -1)
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  sleep 2
  shot 1_sign_in

  typed "$email"
  key Return
  wait_for 10 has_mailed_code "$email" || fail "no code e-mailed to $email"
  code=$(mailed_code "$email")
  sleep 1
  shot 2_code
  typed "$code"  # the sixth digit sends it

  sleep 2
  typed "$password"
  key Tab
  typed "$password"
  shot 3_password
  key Return

  # The keys take a while; the kit screen's save button opens the stub dialog once it is there.
  for _ in $(seq 1 60); do
    [[ -e "$work/zenity.args" ]] && break
    click "${save_kit[@]}"
    sleep 1
  done
  [[ -e "$work/zenity.args" ]] || fail "the save dialog was never asked for ($theme)"
  grep -qx -- "--save" "$work/zenity.args" || fail "the dialog is no save dialog"
  grep -qx -- "Salvar kit de recuperação" "$work/zenity.args" || fail "the dialog has not its title"
  wait_for 10 test -s "$kit" || fail "the kit file was not written ($theme)"
  [[ $(stat -c %a "$kit") == 600 ]] || fail "the kit file is not 0600: $(stat -c %a "$kit")"
  recovery_key=$(grep -o 'class="key">[A-Z2-7-]*<' "$kit" | sed 's/class="key">//; s/<$//')
  [[ ${#recovery_key} -eq 64 ]] || fail "the kit holds no grouped key: '$recovery_key'"
  grep -q "<dd>$email</dd>" "$kit" || fail "the kit does not name the account"
  wait_for 10 test -s "$work/opened" || fail "the saved kit was not opened"
  grep -q '^file:///' "$work/opened" || fail "the kit was opened as $(cat "$work/opened")"
  shot 4_recovery_kit

  click "${kit_switch[@]}"
  click "${kit_continue[@]}"
  wait_for 10 is_background "${unlock_button[@]}" || fail "Continuar did not leave the kit screen ($theme)"
  shot 5_unlocked

  key ctrl+l
  wait_for 10 not_background "${unlock_button[@]}" || fail "Ctrl+L did not lock ($theme)"
  shot 6_locked
  typed "$password"
  key Return
  wait_for 60 is_background "${unlock_button[@]}" || fail "the password did not unlock ($theme)"

  key ctrl+l
  wait_for 10 not_background "${unlock_button[@]}" || fail "the second Ctrl+L did not lock ($theme)"
  click "${unlock_link[@]}"
  sleep 0.5
  typed "$(tr 'A-Z' 'a-z' <<< "$recovery_key")"  # the key is read in any case
  shot 7_recovery_key
  key Return
  wait_for 60 is_background "${unlock_button[@]}" || fail "the recovery key did not unlock ($theme)"
  shot 8_unlocked_by_key

  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
echo "onboarding under Xvfb: ok"
