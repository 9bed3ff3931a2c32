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

# Scenarios in order, each a function below. Still to come: the settings (theme written once,
# auto-lock after a shortened idle time, the autostart entry on and off, a new kit replacing the
# old key); sign-out with the unsynced count and account deletion seen by both instances; the
# stand-in offline and back ("Offline · 1 alteração pendente").
all_scenarios=(first_code second_instance)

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

  # Two instances in two data folders on one account: A (dark) signs in by code, creates the vault
  # and adds a code from a pasted link; B (light) signs in by the e-mailed link handed over to the
  # running B, unlocks and sees the code; what A adds, renames and deletes then reaches B through
  # the realtime push. A copied code leaves the clipboard after the (shortened) clear delay.
  scenario_second_instance() {
    install_desktop_stubs
    on_step() { [[ $1 != confirm_link ]] || shot "confirm-link"; }
    export VESTREL_TEST_TIMINGS="clipboard_clear=3000"
    local email="ana@example.com" password="correct horse battery staple"
    local acme="JBSWY3DPEHPK3PXP" globex="GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
    local a_wid b_wid a_bg b_bg
    a_bg=$(theme_background Dark)
    b_bg=$(theme_background Light)
    # A code of SECRET shown now or a moment ago (a copy may straddle a period's end).
    is_code_of() {  # is_code_of SECRET TEXT
      local now; now=$(date +%s)
      [[ $2 == "$(totp "$1" "$now")" || $2 == "$(totp "$1" $((now - 30)))" ]]
    }
    # Whether the row that TEXT finds copies a code of SECRET.
    finds_code_of() {  # finds_code_of TEXT SECRET
      copy_found_row "$1" && is_code_of "$2" "$(clipboard)"
    }
    # Whether TEXT finds no row (Enter copies nothing).
    finds_nothing() {  # finds_nothing TEXT
      ! copy_found_row "$1"
    }
    on_a() { wid=$a_wid; bg=$a_bg; xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"; sleep 0.5; }
    on_b() { wid=$b_wid; bg=$b_bg; xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"; sleep 0.5; }

    mkdir -p -m 0700 "$work/a" "$work/b"
    printf '{"theme": "Dark"}\n' > "$work/a/settings.json"
    printf '{"theme": "Light"}\n' > "$work/b/settings.json"

    # A: first start, sign-in by code, the vault, the kit.
    start_instance a
    a_wid=$instance_window
    xdotool windowmove "$a_wid" 0 0
    on_a
    shot "a-sign-in"
    sign_in_by_code "$email"
    local first_mail_at
    first_mail_at=$(date +%s)
    create_vault "$password"
    save_recovery_kit "$work/kit.html" "$email"
    finish_recovery_kit
    shot "a-unlocked"

    # A: a code from a pasted otpauth:// link; its row copies the code totp() computes, and the
    # clipboard is empty again after the clear delay.
    add_code_from_link "otpauth://totp/Acme:$email?secret=$acme&issuer=Acme"
    shot "a-code-added"
    keep_trying 30 finds_code_of Acme "$acme" || fail "A's new row does not copy the code of its secret"
    shot "a-code-copied"
    wait_for 30 clipboard_is "" || fail "the copied code is still on the clipboard: '$(clipboard)'"
    clear_search

    # B: the e-mail, then the link of the stand-in's e-mail handed to the running B.
    local mails
    mails=$(grep -c "e-mail para $email:" "$backend_log" || true)
    start_instance b
    await_window "$a_wid"
    b_wid=$wid
    xdotool windowmove "$b_wid" 480 0
    on_b
    shot "b-sign-in"
    typed "$email"
    # The stand-in, like the hosted service, sends one e-mail per address a minute.
    while (( $(date +%s) < first_mail_at + 65 )); do sleep 1; done
    key Return
    wait_for 30 bash -c "[[ \$(grep -c 'e-mail para $email:' '$backend_log') -gt $mails ]]" ||
      fail "no second e-mail to $email"
    local link
    link=$(grep "e-mail para $email:" "$backend_log" | tail -1 | grep -o 'vestrel://auth-callback?code=[^ ,]*')
    [[ -n $link ]] || fail "the e-mail holds no sign-in link"
    VESTREL_DATA_DIR="$work/b" XDG_CONFIG_HOME="$work/b-config" timeout 60 "$program" "$link" > "$work/b-link.log" 2>&1 ||
      fail "the link was not handed over: $(cat "$work/b-link.log")"
    wait_for 60 not_background "${unlock_button[@]}" || fail "B does not ask for the password after the link"
    shot "b-unlock"
    unlock_with_password "$password"
    keep_trying 60 finds_code_of Acme "$acme" || fail "B does not show A's code"
    shot "b-code-copied"
    clear_search

    # A adds another account: B shows it after the push (well before the minute of the
    # periodic sync).
    on_a
    add_code_from_link "otpauth://totp/Globex:bob@example.com?secret=$globex&issuer=Globex"
    on_b
    keep_trying 45 finds_code_of Globex "$globex" || fail "A's second account did not reach B"
    clear_search
    on_a
    clear_search
    sleep 1
    shot "lists-dark-and-light"

    # A renames it: B follows.
    search_for Globex
    first_row_menu "${menu_edit[@]}"
    keep_trying 20 sheet_shown || fail "Editar did not open the edit sheet"
    sleep 1
    shot "a-edit-sheet"
    replace_field_text "${edit_issuer[@]}" Initech
    click "${edit_save[@]}"
    keep_trying 20 sheet_gone || fail "Salvar did not close the edit sheet"
    keep_trying 10 finds_code_of Initech "$globex" || fail "A does not show the new name"
    clear_search
    on_b
    keep_trying 45 finds_code_of Initech "$globex" || fail "the new name did not reach B"
    finds_nothing Globex || fail "B still finds the old name"
    clear_search
    shot "b-renamed"

    # A deletes it: B follows.
    on_a
    search_for Initech
    first_row_menu "${menu_delete[@]}"
    keep_trying 20 sheet_shown || fail "Apagar did not open the confirmation"
    sleep 1
    shot "a-delete-confirmation"
    click "${delete_confirm[@]}"
    keep_trying 20 sheet_gone || fail "Apagar did not close the confirmation"
    keep_trying 10 finds_nothing Initech || fail "A still shows the deleted account"
    clear_search
    on_b
    keep_trying 45 finds_nothing Initech || fail "the deletion did not reach B"
    keep_trying 10 finds_code_of Acme "$acme" || fail "B lost the other account"
    clear_search
    shot "b-deleted"
    if [[ -s "$work/paste-fallbacks" ]]; then cat "$work/paste-fallbacks"; fi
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
