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

# Scenarios in order, each a function below. settings: the theme written once, the autostart
# entry on and off, a new kit replacing the old key, auto-lock after a shortened minute of idle.
# sign_out: the unsynced warning, a second instance, account deletion seen by both. offline: the
# stand-in gone and back ("Offline · 1 alteração pendente").
all_scenarios=(first_code second_instance settings sign_out offline)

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
    wait_for "$patience" confirm_view_shown || fail "Ler da tela did not find the QR code"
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
    # Whether TEXT finds no row (Enter copies nothing within 5 s).
    finds_nothing() {  # finds_nothing TEXT
      ! copy_found_row "$1" 5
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
    keep_trying "$patience" sheet_open || fail "Editar did not open the edit sheet"
    sleep 1
    shot "a-edit-sheet"
    replace_field_text "${edit_issuer[@]}" Initech
    click "${edit_save[@]}"
    keep_trying "$patience" sheet_closed || fail "Salvar did not close the edit sheet"
    keep_trying "$patience" finds_code_of Initech "$globex" || fail "A does not show the new name"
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
    keep_trying "$patience" sheet_open || fail "Apagar did not open the confirmation"
    sleep 1
    shot "a-delete-confirmation"
    click "${delete_confirm[@]}"
    keep_trying "$patience" sheet_closed || fail "Apagar did not close the confirmation"
    keep_trying "$patience" finds_nothing Initech || fail "A still shows the deleted account"
    clear_search
    on_b
    keep_trying 45 finds_nothing Initech || fail "the deletion did not reach B"
    keep_trying "$patience" finds_code_of Acme "$acme" || fail "B lost the other account"
    clear_search
    shot "b-deleted"
    if [[ -s "$work/paste-fallbacks" ]]; then cat "$work/paste-fallbacks"; fi
  }

  # --- settings, sign-out and deletion, offline ---------------------------------------------
  # A fresh instance NAME signed in as EMAIL with a new vault under PASSWORD, its kit saved to
  # $work/NAME-kit.html, in the codes view; sets $wid, $bg and $recovery_key.
  new_account() {  # new_account NAME EMAIL PASSWORD [ARGUMENTS...]
    local name=$1 email=$2 password=$3; shift 3
    install_desktop_stubs
    start_instance "$name" "$@"
    wid=$instance_window
    bg=$(pixel 5 690)
    sign_in_by_code "$email"
    create_vault "$password"
    save_recovery_kit "$work/$name-kit.html" "$email"
    finish_recovery_kit
  }

  # The rightmost point of the status line's text (glyph and words) at the window's bottom left,
  # or 0: read on its middle rows, left of the code count or link.
  status_text_end() {
    import -window "$wid" -crop 300x12+0+678 -depth 8 txt:- 2>/dev/null |
      awk -v bg="#$bg" 'index($0, ":") && toupper($3) != toupper(bg) { split($1, xy, /[,:]/); if (xy[1] + 0 > end) end = xy[1] + 0 }
                        END { print end + 0 }'
  }
  scenario_settings() {
    export VESTREL_TEST_TIMINGS="auto_lock_minute=8000"
    local password="correct horse battery staple" config="$work/s1-config" data="$work/s1"
    new_account s1 sofia@example.com "$password"
    local first_key=$recovery_key
    shot codes
    # Ctrl+, opens the page; a press lost under load is tried again, then the gear is used (and
    # the miss is logged, for a person to look at).
    local tries
    for tries in 1 2 3; do
      key ctrl+comma
      wait_for $(( patience / 3 )) not_background 30 145 && break
    done
    not_background 30 145 || { echo "note: Ctrl+, did not open the settings page" >&2; open_settings; }
    shot settings

    # The theme: one write of "settings.json" holding the new theme.
    local other=Light target=("${theme_light[@]}")
    [[ $bg == "$(theme_background Light)" ]] && { other=Dark; target=("${theme_dark[@]}"); }
    # Each write replaces the file by a rename: one MOVED_TO per write.
    inotifywait -q -m -e moved_to --format '%e %f' "$data" > "$work/settings-writes" 2>/dev/null &
    pids+=($!)
    sleep 1
    click "${target[@]}"
    bg=$(theme_background "$other")
    wait_for "$patience" is_background "${margin_point[@]}" || fail "the window did not turn $other"
    sleep 2  # later frames must not write it again
    shot "theme-$other"
    local writes
    writes=$(grep -c ' settings\.json$' "$work/settings-writes" || true)
    [[ $writes == 1 ]] || fail "settings.json was written $writes times: $(cat "$work/settings-writes")"
    grep -q "\"theme\": *\"$other\"" "$data/settings.json" || fail "settings.json lacks the theme: $(cat "$data/settings.json")"

    # Start with the session: the autostart entry appears and disappears.
    local entry="$config/autostart/vestrel.desktop"
    click "${autostart_switch[@]}"
    wait_for "$patience" test -f "$entry" || fail "the autostart entry was not written"
    grep -q '^Exec=.*vestrel.* --hidden$' "$entry" || fail "the entry's Exec: $(grep Exec "$entry")"
    shot autostart-on
    click "${autostart_switch[@]}"
    wait_for "$patience" test ! -e "$entry" || fail "the autostart entry was not removed"
    shot autostart-off

    # A new recovery kit: the new key opens the vault, the old one no longer does.
    click "${new_kit_button[@]}"
    wait_for "$patience" not_background "${margin_point[@]}" || fail "no new-kit dialog"
    shot new-kit-dialog
    click "${dialog_confirm[@]}"
    save_recovery_kit "$work/s1-kit-2.html" sofia@example.com
    [[ $recovery_key != "$first_key" ]] || fail "the new kit holds the old key"
    shot new-kit
    click "${kit_switch[@]}"
    click "${kit_continue[@]}"
    wait_for "$patience" not_background 30 145 || fail "Continuar did not go back to the settings page"
    key Escape
    wait_for "$patience" is_background "${unlock_button[@]}" || fail "Escape did not close the settings page"
    lock_with_shortcut
    click "${unlock_link[@]}"
    sleep 0.5
    typed "$first_key"
    key Return
    # "Chave de recuperação incorreta." in the danger red under the button; still locked.
    unlock_refused() {
      import -window "$wid" -crop 460x18+0+481 -depth 8 txt:- 2>/dev/null |
        awk '{ if (split($2, c, /[(),]/) < 4) next; if (c[2] >= 180 && c[2] - c[3] >= 100 && c[2] - c[4] >= 100) n++ }
             END { exit !(n >= 5) }'
    }
    wait_for 60 unlock_refused || fail "the old recovery key was not refused"
    not_background "${unlock_button[@]}" || fail "the old recovery key still unlocks"
    shot old-key-refused
    click 230 381  # the key field, emptied by selecting all and typing over it
    key ctrl+a
    typed "$recovery_key"
    key Return
    wait_for 60 is_background "${unlock_button[@]}" || fail "the new recovery key did not unlock"
    shot new-key-unlocked

    # Auto-lock after one (shortened) minute without input.
    open_settings
    click "${auto_lock_combo[@]}"
    sleep 0.5
    click "${auto_lock_one_minute[@]}"
    wait_for "$patience" grep -q '"auto_lock_minutes": *1\b' "$data/settings.json" ||
      fail "settings.json lacks the auto-lock choice: $(cat "$data/settings.json")"
    shot auto-lock-1
    key Escape  # the last input: idle from here on
    local idle_start=$SECONDS
    wait_for "$patience" is_background "${unlock_button[@]}" || fail "Escape did not close the settings page"
    wait_for 60 not_background "${unlock_button[@]}" || fail "the vault did not lock after a minute of idle"
    (( SECONDS - idle_start >= 6 )) || fail "the vault locked after $((SECONDS - idle_start)) s, before the minute"
    shot auto-locked
  }

  # The number of pixels in the title colour of the dark theme over the window: with a dialog
  # open (the rest dimmed) its title and button labels.
  title_pixels() { import -window "$wid" -depth 8 txt:- 2>/dev/null | grep -ci '#EDEDEF' || true; }
  # The sign-out dialog from the codes view; keeps its count of title pixels in $dialog_pixels,
  # then cancels it and closes the page.
  look_at_sign_out_dialog() {  # look_at_sign_out_dialog SHOT
    open_settings
    scroll_to_end
    click "${settings_bottom_sign_out[@]}"
    wait_for "$patience" not_background "${margin_point[@]}" || fail "no sign-out dialog"
    sleep 1
    dialog_pixels=$(title_pixels)
    shot "$1"
    click "${dialog_cancel[@]}"
    wait_for "$patience" is_background "${margin_point[@]}" || fail "Cancelar did not close the sign-out dialog"
    key Escape
    wait_for "$patience" is_background "${unlock_button[@]}" || fail "Escape did not close the settings page"
  }
  # Whether the status line (the window's bottom strip, left half) shows warning-coloured
  # (orange: strong red, little blue) pixels.
  status_is_warning() {
    import -window "$wid" -crop 230x20+0+674 -depth 8 txt:- 2>/dev/null |
      awk '{ if (split($2, c, /[(),]/) < 4) next; if (c[2] >= 144 && c[2] - c[4] >= 96) n++ } END { exit !(n >= 5) }'
  }
  signed_out() { [[ ! -e "$work/$1/session.bin" && ! -e "$work/$1/vault.json" ]]; }

  scenario_sign_out() {
    export VESTREL_TEST_TIMINGS="sync_period=3000 realtime_pause=2000"
    local email=bruno@example.com password="correct horse battery staple"
    new_account a "$email" "$password"
    local first=$wid
    xdotool windowmove "$first" 20 34  # room for a second window at the right
    [[ $bg == "$(theme_background Dark)" ]] || fail "the scenario reads the dark theme's colours"
    local user_id
    user_id=$(backend_sql "SELECT id FROM users WHERE email = '$email'")
    [[ -n "$user_id" ]] || fail "the stand-in has no user $email"

    look_at_sign_out_dialog sign-out-synced
    local synced_pixels=$dialog_pixels
    # An unsynced change: the stand-in stopped (its requests hang) while a code is added.
    local backend
    backend=$(backend_pid)
    kill -STOP "$backend"
    add_code_manually GitHub "$email" JBSWY3DPEHPK3PXP
    shot code-added
    look_at_sign_out_dialog sign-out-unsynced
    # "Perder as alterações não sincronizadas?" and "1 alteração ainda não chegou ao servidor…"
    # in place of "Sair desta conta?": a title more than twice as long.
    (( dialog_pixels * 10 > synced_pixels * 14 )) ||
      fail "the sign-out dialog does not warn of the unsynced change ($dialog_pixels vs $synced_pixels title pixels)"
    kill -CONT "$backend"
    wait_for 60 bash -c "[[ \$(sqlite3 -readonly '$work/backend.sqlite3' \"SELECT COUNT(*) FROM vault_events WHERE user_id = '$user_id'\") -ge 1 ]]" ||
      fail "the change never reached the stand-in"

    # A second instance of the same account.
    start_instance b
    await_window "$first"
    local second=$wid
    xdotool windowmove "$second" 540 34
    sleep 1
    sign_in_by_code "$email"
    unlock_with_password "$password"
    shot second-instance

    # Deleting the account from the first: both end signed out, the stand-in forgets it.
    wid=$first
    xdotool windowfocus --sync "$first" 2>/dev/null || true
    open_settings
    scroll_to_end
    click "${settings_bottom_delete[@]}"
    wait_for "$patience" not_background "${margin_point[@]}" || fail "no delete dialog"
    click "${delete_word_field[@]}"
    typed EXCLUIR
    shot delete-dialog
    click "${delete_account_confirm[@]}"
    wait_for 30 signed_out a || fail "the first instance is still signed in"
    shot deleted-first
    # The second instance learns it at its next sync: its session is refused ("Sessão expirada",
    # in the warning colour, with "Entrar novamente"); its vault stays locked behind the password.
    wid=$second
    wait_for 60 status_is_warning || fail "the second instance still uses the deleted account's session"
    shot deleted-both
    local table left
    for table in users sessions vault_keys vault_events access_tokens; do
      left=$(backend_sql "SELECT COUNT(*) FROM $table WHERE $([[ $table == users ]] && echo id || echo user_id) = '$user_id'")
      [[ $left == 0 ]] || fail "the stand-in still holds $left rows of the account in $table"
    done
    [[ -z "$(backend_sql "SELECT email FROM users WHERE email = '$email'")" ]] || fail "the stand-in still knows $email"
  }

  scenario_offline() {
    export VESTREL_TEST_TIMINGS="sync_period=2000 realtime_pause=2000"
    local email=carla@example.com
    new_account o "$email" "correct horse battery staple"
    local user_id events
    user_id=$(backend_sql "SELECT id FROM users WHERE email = '$email'")
    events() { backend_sql "SELECT COUNT(*) FROM vault_events WHERE user_id = '$user_id'"; }
    local before synced_end
    before=$(events)
    sleep 2
    synced_end=$(status_text_end)  # "Sincronizado"
    (( synced_end > 20 && synced_end < 160 )) || fail "the status line does not read as synced (text to x=$synced_end)"
    shot online

    kill_devbackend
    add_code_manually GitLab "$email" JBSWY3DPEHPK3PXP
    # "Offline · 1 alteração pendente" (to about x=157) reaches far past "Sincronizado" (91) or
    # "Offline" alone (66).
    offline_with_pending() { (( $(status_text_end) >= 130 )); }
    wait_for 60 offline_with_pending || fail "the status line does not show the pending change (text to x=$(status_text_end))"
    shot offline-pending
    [[ $(events) == "$before" ]] || fail "the stand-in got the change while stopped"

    restart_devbackend "$devbackend"
    wait_for 60 bash -c "[[ \$(sqlite3 -readonly '$work/backend.sqlite3' \"SELECT COUNT(*) FROM vault_events WHERE user_id = '$user_id'\") -gt $before ]]" ||
      fail "the change did not reach the stand-in once it was back"
    synced_again() { (( $(status_text_end) <= synced_end + 4 )); }
    wait_for 60 synced_again || fail "the status line did not return to synced (text to x=$(status_text_end))"
    shot back-online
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
