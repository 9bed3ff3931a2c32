# Steps that drive the real program's window with xdotool; sourced after common.sh, never run.
# They act on the window $wid, whose background colour is $bg (RRGGBB), and take the window's
# 460 x 700 layout (the onboarding column is centred).

# The desktop's file dialogs and default program, as stubs first on PATH: zenity records its
# arguments in $work/zenity.args and answers the path in $work/answer; xdg-open records what it
# was asked to open in $work/opened.
install_desktop_stubs() {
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
}

# Called with a step's name on each screen just before it is sent (code, password, recovery_key);
# a script defines it to keep a screenshot there.
declare -F on_step > /dev/null || on_step() { :; }

# The background of a theme's window.
theme_background() { [[ $1 == Dark ]] && echo 0F0F11 || echo FBFBFC; }

# The colour of one pixel of the window, as RRGGBB.
pixel() { import -window "$wid" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-Fa-f]\{6\}' | head -1 | tr -d '#'; }
is_background() { [[ "$(pixel "$@")" == "$bg" ]]; }
not_background() { [[ -n "$(pixel "$@")" && "$(pixel "$@")" != "$bg" ]]; }
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.4; }
typed() { xdotool type --delay 40 "$1"; sleep 0.3; }
key() { xdotool key "$@"; sleep 0.3; }

# Where the onboarding screens put their pieces. A point of the unlock button left of the code
# list's empty-state button (and on the kit screen's "Copiar"), so it is background only once
# the vault's codes view shows.
unlock_button=(80 450)
unlock_link=(230 498)
save_kit=(317 440)
kit_switch=(78 499)
kit_continue=(230 558)

# Waits for a newly mapped "Vestrel" window other than those listed and focuses it; sets $wid.
await_window() {  # await_window [KNOWN_WINDOW_ID...]
  local known=" $* " id
  wid=""
  for _ in $(seq 1 200); do
    for id in $(xdotool search --onlyvisible --name '^Vestrel$' 2>/dev/null); do
      [[ $known == *" $id "* ]] || { wid=$id; break 2; }
    done
    sleep 0.1
  done
  [[ -n "$wid" ]] || fail "no new window"
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  sleep 2
}

# The sign-in screen: types the e-mail, then the code the stand-in e-mailed.
sign_in_by_code() {  # sign_in_by_code EMAIL
  typed "$1"
  key Return
  wait_for 10 has_mailed_code "$1" || fail "no code e-mailed to $1"
  sleep 1
  on_step code
  typed "$(mailed_code "$1")"  # the sixth digit sends it
  sleep 2
}

# The new vault's password screen: the password twice, then Return.
create_vault() {  # create_vault PASSWORD
  typed "$1"
  key Tab
  typed "$1"
  on_step password
  key Return
}

# The recovery kit screen: saves the kit to FILE through the stub dialog (retrying the button
# until the screen is there) and checks the file; sets $recovery_key.
save_recovery_kit() {  # save_recovery_kit FILE EMAIL
  printf '%s\n' "$1" > "$work/answer"
  rm -f "$work/zenity.args"
  for _ in $(seq 1 60); do
    [[ -e "$work/zenity.args" ]] && break
    click "${save_kit[@]}"
    sleep 1
  done
  [[ -e "$work/zenity.args" ]] || fail "the save dialog was never asked for"
  wait_for 10 test -s "$1" || fail "the kit file was not written"
  recovery_key=$(grep -o 'class="key">[A-Z2-7-]*<' "$1" | sed 's/class="key">//; s/<$//')
  [[ ${#recovery_key} -eq 64 ]] || fail "the kit holds no grouped key: '$recovery_key'"
  grep -q "<dd>$2</dd>" "$1" || fail "the kit does not name the account"
}

# The kit screen's "saved" switch and "Continuar": the codes view shows.
finish_recovery_kit() {
  click "${kit_switch[@]}"
  click "${kit_continue[@]}"
  wait_for 10 is_background "${unlock_button[@]}" || fail "Continuar did not leave the kit screen"
}

# Ctrl+L from the codes view: the unlock screen shows.
lock_with_shortcut() {
  key ctrl+l
  wait_for 10 not_background "${unlock_button[@]}" || fail "Ctrl+L did not lock"
}

# The unlock screen: the password, then Return; the codes view shows.
unlock_with_password() {  # unlock_with_password PASSWORD
  typed "$1"
  key Return
  wait_for 60 is_background "${unlock_button[@]}" || fail "the password did not unlock"
}

# The unlock screen's recovery-key link, the key, then Return; the codes view shows.
unlock_with_recovery_key() {  # unlock_with_recovery_key KEY
  click "${unlock_link[@]}"
  sleep 0.5
  typed "$1"
  on_step recovery_key
  key Return
  wait_for 60 is_background "${unlock_button[@]}" || fail "the recovery key did not unlock"
}

# --- settings page, add sheet's manual form, the stand-in stopped and back ------------------------
# Where the settings page puts its pieces (the page scrolled to the top; settings_bottom_* once
# scrolled to the end) and the confirmation dialogs' buttons.
settings_button=(391 25)
theme_light=(225 145)
theme_dark=(356 145)
autostart_switch=(405 229)
auto_lock_combo=(352 361)
auto_lock_one_minute=(317 388)
new_kit_button=(349 448)
settings_bottom_sign_out=(373 505)
settings_bottom_delete=(353 600)
dialog_cancel=(133 385)
dialog_confirm=(326 385)
delete_word_field=(229 362)
delete_confirm=(327 411)
# A point of the window outside every card and row of the settings page and the codes view (left
# margin), dimmed while a sheet or a dialog is open.
margin_point=(5 400)

# The top bar's gear: the settings page shows (the Aparência card covers a point the codes view
# leaves empty).
open_settings() {
  for _ in 1 2 3 4 5; do
    click "${settings_button[@]}"
    wait_for 3 not_background 30 145 && return 0
  done
  fail "the settings page did not open"
}
# Scrolls the settings page (or any scrolled area under the pointer) to its end.
scroll_to_end() {
  xdotool mousemove --window "$wid" 230 400
  for _ in $(seq 1 12); do xdotool click 5; sleep 0.1; done
  sleep 0.5
}

# The add sheet (Ctrl+N), its "Digitar" tab, ISSUER, LABEL and SECRET typed into its fields, then
# "Adicionar": the sheet closes.
add_code_manually() {  # add_code_manually ISSUER LABEL SECRET
  key ctrl+n
  wait_for 10 not_background "${margin_point[@]}" || fail "Ctrl+N did not open the add sheet"
  sleep 0.5
  click 361 242  # "Digitar"
  sleep 0.5
  click 230 266; typed "$1"  # Serviço
  click 230 332; typed "$2"  # Conta
  click 230 400; typed "$3"  # Segredo (Base32)
  on_step manual_form
  click 230 552              # Adicionar
  wait_for 10 is_background "${margin_point[@]}" || fail "the add sheet did not close after Adicionar"
}

# The stand-in backend stopped (SIGKILL: a crash; it holds no state outside its database) and
# started again on the same port with the same database and key.
backend_pid() { pgrep -f -- "--db $work/backend.sqlite3" | head -1; }
kill_devbackend() {
  local pid
  pid=$(backend_pid)
  [[ -n "$pid" ]] || fail "no stand-in to stop"
  kill -KILL "$pid"
  wait_for 10 bash -c "! kill -0 $pid 2>/dev/null" || fail "the stand-in did not end"
}
restart_devbackend() {  # restart_devbackend DEVBACKEND
  local port=${backend_url##*:}
  "$1" --port "$port" --db "$work/backend.sqlite3" --anon-key "$VESTREL_SUPABASE_ANON_KEY" >> "$backend_log" 2>&1 &
  pids+=($!)
  wait_for 20 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || fail "the stand-in did not come back on $port"
}
# A query on the stand-in's database.
backend_sql() { sqlite3 -readonly "$work/backend.sqlite3" "$1"; }
