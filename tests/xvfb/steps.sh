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
# Keys go to a display whose auto-repeat is off: on a loaded machine xdotool's key release can
# come late enough for the X server to repeat the key (a doubled character in a password).
autorepeat_off_on=""
no_autorepeat() {
  [[ $autorepeat_off_on == "$DISPLAY" ]] && return
  xset r off 2>/dev/null || true
  autorepeat_off_on=$DISPLAY
}
typed() { no_autorepeat; xdotool type --delay 40 "$1"; sleep 0.3; }
key() { no_autorepeat; xdotool key "$@"; sleep 0.3; }
# Sends the chord KEY until COMMAND holds, again after each third of the patience: on a loaded
# machine a shortcut is sometimes not acted on (say, while a closing sheet still takes it). Only
# for shortcuts that change nothing once their state is there.
key_until() {  # key_until KEY COMMAND...
  local chord=$1
  shift
  for _ in 1 2 3; do
    key "$chord"
    wait_for $(( patience / 3 )) "$@" && return 0
  done
  return 1
}

# Where the onboarding screens put their pieces. A point of the unlock button left of the code
# list's empty-state button (and on the kit screen's "Copiar"), so it is background only once
# the vault's codes view shows.
unlock_button=(80 450)
unlock_link=(230 498)
save_kit=(317 440)
kit_switch=(78 499)
kit_continue=(230 558)

# Sets $wid to a mapped "Vestrel" window not listed in KNOWN (" id id "); false when none.
found_new_window() {  # found_new_window KNOWN
  local id
  for id in $(xdotool search --onlyvisible --name '^Vestrel$' 2>/dev/null); do
    [[ $1 == *" $id "* ]] || { wid=$id; return 0; }
  done
  return 1
}

# Waits for a newly mapped "Vestrel" window other than those listed and focuses it; sets $wid.
await_window() {  # await_window [KNOWN_WINDOW_ID...]
  wid=""
  wait_for "$patience" found_new_window " $* " || fail "no new window"
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  sleep 2
}

# Which onboarding screen shows, told by points of its fields: the e-mail field (sign-in), the six
# code boxes with gaps between them (code), the master password's first field (new vault).
sign_in_screen_shown() { not_background 346 390 && is_background 375 372; }
code_screen_shown() { is_background 346 390 && not_background 375 372; }
code_screen_gone() { ! code_screen_shown; }
password_screen_shown() { not_background 380 345 && is_background 346 390; }

# The sign-in screen: types the e-mail, then the code the stand-in e-mailed; returns once the code
# screen has gone.
# The stand-in sends one e-mail per address a minute: a second sign-in of the same address waits
# for the minute to pass, then for the new e-mail.
declare -A code_asked_at=()
sign_in_by_code() {  # sign_in_by_code EMAIL
  local since=$(( $(date +%s) - ${code_asked_at[$1]:-0} )) before
  (( since >= 62 )) || sleep $(( 62 - since ))
  wait_for "$patience" sign_in_screen_shown || fail "the sign-in screen did not show"
  before=$(mailed_count "$1")
  code_asked_at[$1]=$(date +%s)
  typed "$1"
  key Return
  wait_for "$patience" mailed_more_than "$1" "$before" || fail "no code e-mailed to $1"
  wait_for "$patience" code_screen_shown || fail "the code screen did not show"
  on_step code
  typed "$(mailed_code "$1")"  # the sixth digit sends it
  wait_for "$patience" code_screen_gone || fail "the code did not leave the code screen"
}

# The new vault's password screen: the password twice, then Return.
create_vault() {  # create_vault PASSWORD
  wait_for "$patience" password_screen_shown || fail "the new vault's password screen did not show"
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
  wait_for "$patience" test -s "$1" || fail "the kit file was not written"
  recovery_key=$(grep -o 'class="key">[A-Z2-7-]*<' "$1" | sed 's/class="key">//; s/<$//')
  [[ ${#recovery_key} -eq 64 ]] || fail "the kit holds no grouped key: '$recovery_key'"
  grep -q "<dd>$2</dd>" "$1" || fail "the kit does not name the account"
}

# The kit screen's "saved" switch and "Continuar": the codes view shows.
finish_recovery_kit() {
  click "${kit_switch[@]}"
  click "${kit_continue[@]}"
  wait_for "$patience" is_background "${unlock_button[@]}" || fail "Continuar did not leave the kit screen"
}

# Ctrl+L from the codes view: the unlock screen shows.
lock_with_shortcut() {
  key_until ctrl+l not_background "${unlock_button[@]}" || fail "Ctrl+L did not lock"
}

# The unlock screen: the password, then Return; the codes view shows.
unlock_with_password() {  # unlock_with_password PASSWORD
  wait_for "$patience" not_background "${unlock_button[@]}" || fail "the unlock screen did not show"
  typed "$1"
  key Return
  wait_for 60 is_background "${unlock_button[@]}" || fail "the password did not unlock"
}

# The unlock screen's recovery-key link, the key, then Return; the codes view shows.
unlock_with_recovery_key() {  # unlock_with_recovery_key KEY
  wait_for "$patience" not_background "${unlock_button[@]}" || fail "the unlock screen did not show"
  click "${unlock_link[@]}"
  sleep 0.5
  typed "$1"
  on_step recovery_key
  key Return
  wait_for 60 is_background "${unlock_button[@]}" || fail "the recovery key did not unlock"
}

# --- the code list: adding by link, finding and copying rows, the row's menu -------------------
# Where the codes view puts its pieces (its first row, the add sheet's cards and buttons and the
# sheets' dimmed point are with the add sheet's steps below): a point of the search field and a
# point of the confirm view's "Adicionar" that the tabs view leaves to the card's surface. The
# row's menu opens at the pointer with its entries below it.
search_field=(120 27)
add_confirm_probe=(400 500)
menu_edit=(40 49)    # from the pointer
menu_delete=(40 80)  # from the pointer
edit_issuer=(230 278)
edit_save=(370 487)
delete_confirm=(330 400)

# Like wait_for, for slow checks: runs COMMAND until it succeeds or SECONDS have passed.
keep_trying() {  # keep_trying SECONDS COMMAND...
  local until=$(( $(date +%s) + $1 )); shift
  until "$@"; do
    (( $(date +%s) < until )) || return 1
    sleep 0.5
  done
}

# The clipboard's text (empty when none, or when its owner does not answer within the patience).
clipboard() { timeout "$patience" xclip -selection clipboard -o 2>/dev/null || true; }
clipboard_is() { [[ "$(clipboard)" == "$1" ]]; }
clipboard_is_not() { [[ "$(clipboard)" != "$1" ]]; }
# Puts TEXT on the clipboard from an xclip that holds it until another copy replaces it.
put_on_clipboard() {  # put_on_clipboard TEXT
  printf %s "$1" | xclip -selection clipboard -quiet -i > /dev/null 2>&1 &
  pids+=($!)
  wait_for "$patience" clipboard_is "$1" || fail "the clipboard does not hold '$1'"
}

pixel_is_not() { [[ -n "$(pixel "$1" "$2")" && "$(pixel "$1" "$2")" != "$3" ]]; }

# The codes view: the add sheet (Ctrl+N), the otpauth LINK pasted with Ctrl+V on its first tab,
# then "Adicionar" in the confirm view; the sheet closes. A shortcut the window did not act on
# is sent again (after a third of the patience, so a slow frame is not taken for a lost key);
# when Ctrl+V still brings nothing, the tab's "Colar da área de transferência" card (the same
# clipboard read) is clicked, and the fallback is noted in $work/paste-fallbacks.
add_code_from_link() {  # add_code_from_link LINK
  put_on_clipboard "$1"
  key_until ctrl+n sheet_open || fail "Ctrl+N did not open the add sheet"
  sleep 1
  local tabs_view
  tabs_view=$(pixel "${add_confirm_probe[@]}")
  key ctrl+v
  if ! keep_trying $(( patience / 3 )) pixel_is_not "${add_confirm_probe[@]}" "$tabs_view"; then
    key ctrl+v
    if ! keep_trying $(( patience / 3 )) pixel_is_not "${add_confirm_probe[@]}" "$tabs_view"; then
      echo "Ctrl+V brought no confirm view; the card was clicked" >> "$work/paste-fallbacks"
      click "${add_clipboard_card[@]}"
      keep_trying "$patience" pixel_is_not "${add_confirm_probe[@]}" "$tabs_view" || fail "the pasted link brought no confirm view"
    fi
  fi
  sleep 1
  on_step confirm_link
  confirm_add_code
}

# Clicks the text field at X Y and types TEXT in place of what it held (emptied with End and
# BackSpace: a Ctrl+A from xdotool is not always acted on).
replace_field_text() {  # replace_field_text X Y TEXT
  click "$1" "$2"
  key End
  xdotool key --repeat 40 --delay 15 BackSpace
  sleep 0.3
  [[ -z $3 ]] || typed "$3"
}

# Types TEXT into the search field, replacing what it held.
search_for() {  # search_for TEXT
  replace_field_text "${search_field[@]}" "$1"
}

# Empties the search and leaves the field.
clear_search() {
  search_for ""
  key Escape
}

# Copies the first row the search TEXT finds with Enter; true when the clipboard then holds a
# code (in place of the marker put there before) within SECONDS (default: the patience; a caller
# that expects no row gives how long it looks for one).
copy_found_row() {  # copy_found_row TEXT [SECONDS]
  put_on_clipboard "-"
  search_for "$1"
  key Return
  wait_for "${2:-$patience}" clipboard_holds_code
}

# Opens the menu of the first row (secondary click) and chooses the entry at OFFSET_X OFFSET_Y
# from the pointer.
first_row_menu() {  # first_row_menu OFFSET_X OFFSET_Y
  local x=$(( first_code_row[0] + $1 )) y=$(( first_code_row[1] + $2 )) under
  under=$(pixel "$x" "$y")
  xdotool mousemove --window "$wid" "${first_code_row[@]}" click 3
  # The menu covers the entry's point once it shows.
  wait_for $(( patience / 3 )) pixel_is_not "$x" "$y" "$under" || true
  sleep 0.5
  click "$x" "$y"
}

# --- adding codes: the add sheet, QR codes on the screen, in files and on the clipboard ---------

# The TOTP code of a Base32 secret at a Unix time (default now), computed apart from the program:
# RFC 6238 with HMAC-SHA-1, 30 s, 6 digits, by openssl.
totp() {  # totp SECRET [TIME]
  local secret=$1 now=${2:-$(date +%s)}
  local key counter mac offset number
  key=$(printf %s "$secret" | tr -d ' =-' | tr a-z A-Z | base32 -d 2>/dev/null | od -An -v -tx1 | tr -d ' \n')
  counter=$(printf %016x $((now / 30)))
  mac=$(printf "$(printf %s "$counter" | sed 's/../\\x&/g')" |
        openssl dgst -sha1 -mac HMAC -macopt "hexkey:$key" -binary | od -An -v -tx1 | tr -d ' \n')
  offset=$(( 16#${mac:39:1} * 2 ))
  number=$(( (16#${mac:offset:8} & 0x7fffffff) % 1000000 ))
  printf %06d "$number"
}

# Whether CODE is SECRET's code now or in the period before or after (a copy made just before a
# boundary is read just after it).
is_current_code() {  # is_current_code SECRET CODE
  local now t
  now=$(date +%s)
  for t in "$now" $((now - 30)) $((now + 30)); do [[ "$(totp "$1" "$t")" == "$2" ]] && return 0; done
  return 1
}

# A PNG of a QR code holding TEXT (5 pixels a module, the usual quiet zone): small enough to
# sit left of the centred window on a 1024 x 768 screen.
make_qr_png() {  # make_qr_png FILE TEXT
  qrencode -t PNG -s 5 -m 4 -o "$1" -- "$2" || fail "qrencode could not write $1"
}

# An "otpauth://totp" link of a Base32 secret.
totp_link() {  # totp_link SECRET ISSUER ACCOUNT
  printf 'otpauth://totp/%s:%s?secret=%s&issuer=%s&algorithm=SHA1&digits=6&period=30' "$2" "$3" "$1" "$2"
}

# One batch of an account export as an "otpauth-migration://offline?data=" link: the batch
# message (accounts as field 1, the batch count as 3, this batch's index as 4) in Base64, its
# "+", "/" and "=" percent-encoded. Each ACCOUNT is SECRET:NAME:ISSUER (SHA-1, 6 digits, TOTP);
# every length must stay below 128 bytes.
migration_hex() { od -An -v -tx1 | tr -d ' \n'; }
migration_field() {  # migration_field TAG HEX: a length-delimited field
  local length=$(( ${#2} / 2 ))
  (( length < 128 )) || fail "a migration field longer than 127 bytes"
  printf '%s%02x%s' "$1" "$length" "$2"
}
migration_link() {  # migration_link BATCH_COUNT BATCH_INDEX ACCOUNT...
  local count=$1 index=$2 account secret name issuer entry batch=""
  shift 2
  for account in "$@"; do
    IFS=: read -r secret name issuer <<< "$account"
    entry=$(migration_field 0a "$(printf %s "$secret" | base32 -d | migration_hex)")
    entry+=$(migration_field 12 "$(printf %s "$name" | migration_hex)")
    entry+=$(migration_field 1a "$(printf %s "$issuer" | migration_hex)")
    entry+=200128013002
    batch+=$(migration_field 0a "$entry")
  done
  batch+=$(printf '18%02x20%02x' "$count" "$index")
  printf 'otpauth-migration://offline?data=%s' \
    "$(printf "$(sed 's/../\\x&/g' <<< "$batch")" | base64 -w0 | sed 's/+/%2B/g; s|/|%2F|g; s/=/%3D/g')"
}

# Shows the picture FILE in a window of its own at X,Y (ImageMagick's display, no window manager
# needed); sets $shown_pid. The picture stays until hide_picture.
show_picture() {  # show_picture FILE X Y
  display -geometry "+$2+$3" -title "qr-on-screen" "$1" &
  shown_pid=$!
  pids+=($shown_pid)
  wait_for "$patience" bash -c "xdotool search --onlyvisible --name '^qr-on-screen$' >/dev/null 2>&1" ||
    fail "the picture window did not map"
  sleep 0.5
}
hide_picture() { kill "$shown_pid" 2>/dev/null || true; wait "$shown_pid" 2>/dev/null || true; }

# Where the add sheet puts its pieces: the first tab's cards ("Ler da tela", "Abrir imagem…",
# "Colar da área de transferência"), the confirm view's "Adicionar" and the import view's button
# (found by colour, see import_button).
add_scan_card=(230 309)
add_image_card=(230 386)
add_clipboard_card=(230 462)
confirm_add=(418 496)
# The import view's button, for an export part of two accounts (the sheet is centred).
import_button=(58 442)
first_code_row=(230 92)
code_row_pitch=70
# A point outside the sheet that only the sheet's dimming covers (rows, toasts and the status
# line stay clear of it).
sheet_dimmed_point=(10 640)

# Whether the pixel is the accent colour of a filled button (orange in both themes).
accent_at() { local p; p=$(pixel "$@"); [[ -n "$p" ]] && (( 16#${p:0:2} > 0xC0 && 16#${p:4:2} < 0x60 )); }
sheet_open() { not_background "${sheet_dimmed_point[@]}"; }
sheet_closed() { is_background "${sheet_dimmed_point[@]}"; }

# Ctrl+N from the codes view: the add sheet shows, on its first tab.
open_add_sheet() {
  key_until ctrl+n sheet_open || fail "Ctrl+N did not open the add sheet"
  sleep 0.5
}

# "Ler da tela" on the add sheet's first tab. The scan hides the window for a moment; this
# returns once the window is back.
window_map_state_is() { xwininfo -id "$wid" 2>/dev/null | grep -q "Map State: $1"; }
scan_screen() {
  click "${add_scan_card[@]}"
  # The window goes for at least the 350 ms before the capture; seldom missed between two looks,
  # which then costs a third of the patience.
  wait_for $(( patience / 3 )) window_map_state_is IsUnMapped || true
  wait_for "$patience" window_map_state_is IsViewable || fail "the window did not come back after the scan"
  sleep 1
}

# Whether the confirm view shows: its "Adicionar" is there.
confirm_view_shown() { accent_at "${confirm_add[@]}"; }

# The confirm view's "Adicionar": the sheet closes.
confirm_add_code() {
  click "${confirm_add[@]}"
  wait_for "$patience" sheet_closed || fail "Adicionar did not close the sheet"
}

# Whether the clipboard holds a six-digit code.
clipboard_holds_code() { [[ "$(clipboard)" =~ ^[0-9]{6}$ ]]; }

# Clicks the code row N (from 1) of the codes view, which copies its code; prints the clipboard
# once it holds a code (a marker put there first tells the row's copy from an earlier one).
copy_code_row() {  # copy_code_row N
  local y=$(( first_code_row[1] + ($1 - 1) * code_row_pitch ))
  put_on_clipboard "-"
  # A click that was not acted on is given again (a row copies the same code every time).
  for _ in 1 2 3; do
    click "${first_code_row[0]}" "$y"
    wait_for $(( patience / 3 )) clipboard_holds_code && break
  done
  clipboard
}

# Ctrl+V held as a person presses it (each key down for a moment). Sent as one burst of events
# (xdotool key ctrl+v) just after the sheet opened, the chord was sometimes not seen.
paste_shortcut() {
  xdotool keydown ctrl; sleep 0.2; xdotool keydown v; sleep 0.2; xdotool keyup v; sleep 0.2; xdotool keyup ctrl
  sleep 0.3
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
delete_account_confirm=(327 411)
# A point of the window outside every card and row of the settings page and the codes view (left
# margin), dimmed while a sheet or a dialog is open.
margin_point=(5 400)

# The top bar's gear: the settings page shows (the Aparência card covers a point the codes view
# leaves empty). A click is tried again only after a third of the patience, so that a slow frame
# is not taken for a lost click.
open_settings() {
  for _ in 1 2 3; do
    click "${settings_button[@]}"
    wait_for $(( patience / 3 )) not_background 30 145 && return 0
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
  key_until ctrl+n not_background "${margin_point[@]}" || fail "Ctrl+N did not open the add sheet"
  sleep 0.5
  click 361 242  # "Digitar"
  sleep 0.5
  click 230 266; typed "$1"  # Serviço
  click 230 332; typed "$2"  # Conta
  click 230 400; typed "$3"  # Segredo (Base32)
  on_step manual_form
  click 230 552              # Adicionar
  wait_for "$patience" is_background "${margin_point[@]}" || fail "the add sheet did not close after Adicionar"
}

# The stand-in backend stopped (SIGKILL: a crash; it holds no state outside its database) and
# started again on the same port with the same database and key.
backend_pid() { pgrep -f -- "--db $work/backend.sqlite3" | head -1; }
kill_devbackend() {
  local pid
  pid=$(backend_pid)
  [[ -n "$pid" ]] || fail "no stand-in to stop"
  kill -KILL "$pid"
  wait_for "$patience" bash -c "! kill -0 $pid 2>/dev/null" || fail "the stand-in did not end"
}
restart_devbackend() {  # restart_devbackend DEVBACKEND
  local port=${backend_url##*:}
  "$1" --port "$port" --db "$work/backend.sqlite3" --anon-key "$VESTREL_SUPABASE_ANON_KEY" >> "$backend_log" 2>&1 &
  pids+=($!)
  wait_for "$patience" bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || fail "the stand-in did not come back on $port"
}
# A query on the stand-in's database.
backend_sql() { sqlite3 -readonly "$work/backend.sqlite3" "$1"; }
