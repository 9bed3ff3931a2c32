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

source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"
install_desktop_stubs
declare -A step_shots
shot() { sleep 0.5; import -window "$wid" "$shots/onboarding_${theme,,}_$1.png"; }

step_shots=([code]=2_code [password]=3_password [recovery_key]=7_recovery_key)
on_step() { shot "${step_shots[$1]}"; }

for theme in Dark Light; do
  data="$work/data-$theme"
  mkdir -p "$data"
  printf '{"theme": "%s"}\n' "$theme" > "$data/settings.json"
  bg=$(theme_background "$theme")
  email="ana.${theme,,}@example.com"
  password="correct horse battery $theme"
  kit="$work/kit-$theme.html"
  rm -f "$work/opened"

  VESTREL_DATA_DIR="$data" "$program" > "$work/program-$theme.log" 2>&1 &
  pid=$!
  pids+=($pid)
  await_window
  shot 1_sign_in

  sign_in_by_code "$email"
  create_vault "$password"
  # The keys take a while; the kit screen's save button opens the stub dialog once it is there.
  save_recovery_kit "$kit" "$email"
  grep -qx -- "--save" "$work/zenity.args" || fail "the dialog is no save dialog"
  grep -qx -- "Salvar kit de recuperação" "$work/zenity.args" || fail "the dialog has not its title"
  [[ $(stat -c %a "$kit") == 600 ]] || fail "the kit file is not 0600: $(stat -c %a "$kit")"
  wait_for "$patience" test -s "$work/opened" || fail "the saved kit was not opened"
  grep -q '^file:///' "$work/opened" || fail "the kit was opened as $(cat "$work/opened")"
  shot 4_recovery_kit

  finish_recovery_kit
  shot 5_unlocked

  lock_with_shortcut
  shot 6_locked
  unlock_with_password "$password"

  lock_with_shortcut
  unlock_with_recovery_key "$(tr 'A-Z' 'a-z' <<< "$recovery_key")"  # the key is read in any case
  shot 8_unlocked_by_key

  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
echo "onboarding under Xvfb: ok"
