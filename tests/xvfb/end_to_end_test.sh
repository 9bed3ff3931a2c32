#!/usr/bin/env bash
# The whole program under Xvfb against the stand-in backend, driven with xdotool:
#   end_to_end_test.sh VESTREL DEVBACKEND SCREENSHOT_DIR [SCENARIO...]
# Every scenario runs on its own display (xvfb-run -a), with its own stand-in and fresh data
# folders, in parallel with the others; each step keeps one screenshot in
# SCREENSHOT_DIR/end_to_end/<scenario>/ for a person to look at. Without SCENARIO arguments all
# scenarios run. A scenario's log is printed when it fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
program=$1
devbackend=$2
shots_root=$3
shots=$shots_root/end_to_end
shift 3

# Scenarios in order, each a function below. Still to come: a second instance signing in by
# link and seeing the code after the realtime push; the settings (theme written once, auto-lock
# after a shortened idle time, the autostart entry on and off, a new kit replacing the old key);
# sign-out with the unsynced count and account deletion seen by both instances; the stand-in
# offline and back ("Offline · 1 alteração pendente").
all_scenarios=(first_code)

# --- one scenario, on its own display ---------------------------------------------------------
if [[ "${VESTREL_E2E_SCENARIO:-}" != "" ]]; then
  scenario=$VESTREL_E2E_SCENARIO
  out="$shots/$scenario"
  rm -rf "$out"
  mkdir -p "$out"
  source "$here/common.sh"
  shot_failure() { echo "(scenario $scenario)" >&2; shot "failed"; }
  fail_hook=shot_failure
  step=0
  shot() {  # shot NAME: the whole screen after a step
    step=$((step + 1))
    import -window root "$out/$(printf %02d "$step")-$1.png"
  }
  # The stand-in backend of this scenario; sign-in e-mails land in its log.
  start_devbackend "$devbackend" "e2e-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"

  # The desktop stubs, the onboarding and add-sheet steps, and totp().
  source "$here/steps.sh"

  # A program instance with its own data folder; sets $instance_pid and $instance_window.
  start_instance() {  # start_instance NAME [ARGUMENTS...]
    local name=$1; shift
    mkdir -p -m 0700 "$work/$name"
    VESTREL_DATA_DIR="$work/$name" XDG_CONFIG_HOME="$work/$name-config" "$program" "$@" > "$work/$name.log" 2>&1 &
    instance_pid=$!
    pids+=($instance_pid)
    wait_for 30 bash -c "xdotool search --onlyvisible --name '^Vestrel$' >/dev/null 2>&1" ||
      fail "the window of $name did not map"
    instance_window=$(xdotool search --onlyvisible --name '^Vestrel$' | tail -1)
    xdotool windowfocus --sync "$instance_window" 2>/dev/null || true
    sleep 1
  }

  # --- scenarios ------------------------------------------------------------------------------
  # First start in a fresh data folder, sign-in by the mailed code, the new vault and its kit,
  # then a code read from a QR on the screen, copied from its row and compared with totp().
  scenario_first_code() {
    # The independent code computation itself, against RFC 6238's SHA-1 vector
    # ("12345678901234567890" at 59 s gives 94287082, so 287082 in six digits).
    [[ $(totp GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ 59) == 287082 ]] || fail "the reference TOTP computation is wrong"
    install_desktop_stubs
    local email=first@example.com secret=KRSXG5CTMVRXEZLUKRSXG5CTMVRXEZLU code
    on_step() { shot "$1"; }
    start_instance first
    wid=$instance_window
    bg=$(theme_background Dark)
    shot "first-start"
    kill -0 "$instance_pid" || fail "the program ended"
    [[ -s "$work/first/instance.lock" ]] || fail "no instance.lock in the fresh data folder"
    sign_in_by_code "$email"
    create_vault "first code's master password"
    save_recovery_kit "$work/kit.html" "$email"
    shot "kit-saved"
    finish_recovery_kit
    shot "unlocked"
    make_qr_png "$work/qr.png" "$(totp_link "$secret" Exemplo "$email")"
    show_picture "$work/qr.png" 10 100
    shot "qr-on-screen"
    open_add_sheet
    shot "add-sheet"
    scan_screen
    wait_for 10 confirm_view_shown || fail "Ler da tela did not find the QR code"
    shot "scanned"
    hide_picture
    confirm_add_code
    shot "added"
    code=$(copy_code_row 1)
    shot "copied"
    is_current_code "$secret" "$code" || fail "the row copied '$code', not the code of the secret ($(totp "$secret"))"
  }

  "scenario_$scenario"
  echo "end to end ($scenario): ok"
  exit 0
fi

# --- all scenarios, in parallel ---------------------------------------------------------------
scenarios=("$@")
[[ ${#scenarios[@]} -gt 0 ]] || scenarios=("${all_scenarios[@]}")
mkdir -p "$shots"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
declare -A running=()
for scenario in "${scenarios[@]}"; do
  VESTREL_E2E_SCENARIO=$scenario xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$here/end_to_end_test.sh" \
    "$program" "$devbackend" "$shots_root" > "$logs/$scenario.log" 2>&1 &
  running[$scenario]=$!
done
failed=0
for scenario in "${scenarios[@]}"; do
  if wait "${running[$scenario]}"; then
    echo "end to end: $scenario ok"
  else
    echo "end to end: $scenario FAILED"; cat "$logs/$scenario.log"; failed=1
  fi
done
echo "screenshots in $shots"
exit $failed
