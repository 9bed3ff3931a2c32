#!/usr/bin/env bash
# Adding codes in the real program under Xvfb, against the stand-in backend, driven with xdotool:
#   add_codes_test.sh VESTREL DEVBACKEND SCREENSHOT_DIR
# From an unlocked vault: "Ler da tela" finds a QR code shown by a helper window, and the
# program's window is unmapped while the screen is captured; an exported batch split over three
# QR images, each opened through a stub zenity, lists its accounts and imports them; a QR image
# put on the clipboard (xclip, image/png) is read by Ctrl+V. Every code added is copied from its
# row and compared with an independent TOTP computation. Screenshots are kept in
# SCREENSHOT_DIR/add_codes/.
set -euo pipefail
program=$1
devbackend=$2
shots=$3/add_codes
rm -rf "$shots"
mkdir -p "$shots"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"
print_logs() {
  import -window root "$shots/failed.png" 2>/dev/null || true
  for f in "$work"/*.log; do echo "--- $f" >&2; tail -20 "$f" >&2; done
}
fail_hook=print_logs
shot() { sleep 0.5; import -window root "$shots/$1.png"; }

start_devbackend "$devbackend" add-codes-key
install_desktop_stubs
bg=$(theme_background Dark)
mkdir -p "$work/data"
printf '{"theme": "Dark"}\n' > "$work/data/settings.json"
VESTREL_DATA_DIR="$work/data" XDG_CONFIG_HOME="$work/config" "$program" > "$work/program.log" 2>&1 &
pids+=($!)
await_window
sign_in_by_code ana@example.com
create_vault "correct horse battery staple"
save_recovery_kit "$work/kit.html" ana@example.com
finish_recovery_kit
shot 01_unlocked

# Every row of the codes view holds the code of one of the secrets, each secret once.
declare -A expected_rows=()
check_rows() {  # check_rows: the rows are exactly the secrets in expected_rows
  local row secret code found
  local -A seen=()
  for row in $(seq 1 ${#expected_rows[@]}); do
    code=$(copy_code_row "$row")
    found=""
    for secret in "${!expected_rows[@]}"; do
      if [[ -z "${seen[$secret]:-}" ]] && is_current_code "$secret" "$code"; then found=$secret; break; fi
    done
    if [[ -z "$found" ]]; then
      for secret in "${!expected_rows[@]}"; do echo "$secret: $(totp "$secret") (seen: ${seen[$secret]:-no})" >&2; done
      fail "row $row copied '$code' at $(date +%s), the code of no expected account"
    fi
    seen[$found]=1
  done
}

# --- the screen scan: the window is unmapped during the capture ---------------------------------
scan_secret=JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP
make_qr_png "$work/scan.png" "$(totp_link "$scan_secret" Acme ana@example.com)"
show_picture "$work/scan.png" 10 100
open_add_sheet
shot 02_add_sheet
# The window's map state, sampled as fast as xwininfo answers while the scan runs.
( end=$((SECONDS + patience)); while (( SECONDS < end )) && [[ ! -e "$work/scan.done" ]]; do
    xwininfo -id "$wid" 2>/dev/null | grep -o 'Map State: [A-Za-z]*' || true
  done > "$work/map-states" ) &
sampler=$!
scan_screen
touch "$work/scan.done"
wait "$sampler"
grep -q 'IsUnMapped' "$work/map-states" || fail "the window stayed mapped during the capture: $(sort "$work/map-states" | uniq -c)"
[[ "$(tail -1 "$work/map-states")" == "Map State: IsViewable" ]] || fail "the window did not come back"
wait_for "$patience" confirm_view_shown || fail "the scan did not find the QR code"
shot 03_scan_confirm
hide_picture
confirm_add_code
expected_rows[$scan_secret]=1
shot 04_scanned
check_rows

# --- an export in three parts, each opened through the file dialog ------------------------------
batch=(
  "GEZDGNBVGY3TQOJQ:ana@example.com:Banco"
  "MFRGGZDFMZTWQ2LK:ana@example.com:Correio"
  "ONSWG4TFOQYTEMZU:bob@example.com:Drive"
  "KRUGS4ZANFZSAYJA:ana@example.com:Email"
  "NBSWY3DPEB3W64TM:carla@example.com:Fotos"
  "MZXW6YTBOIZDGNBV:ana@example.com:Git"
)
for part in 0 1 2; do
  make_qr_png "$work/part$part.png" \
    "$(migration_link 3 "$part" "${batch[$((part * 2))]}" "${batch[$((part * 2 + 1))]}")"
done
for part in 0 1 2; do
  open_add_sheet
  printf '%s\n' "$work/part$part.png" > "$work/answer"
  rm -f "$work/zenity.args"
  click "${add_image_card[@]}"
  wait_for "$patience" test -e "$work/zenity.args" || fail "the open dialog was never asked for (part $part)"
  grep -q 'Imagens' "$work/zenity.args" || fail "the open dialog has no Imagens filter: $(cat "$work/zenity.args")"
  wait_for "$patience" accent_at "${import_button[@]}" || fail "part $part did not show the import view"
  shot "$(printf %02d $((5 + part * 2)))_import_part$((part + 1))"
  click "${import_button[@]}"
  wait_for "$patience" sheet_closed || fail "importing part $((part + 1)) did not close the sheet"
  shot "$(printf %02d $((6 + part * 2)))_imported_part$((part + 1))"
  for account in "${batch[$((part * 2))]}" "${batch[$((part * 2 + 1))]}"; do expected_rows[${account%%:*}]=1; done
done
check_rows

# --- a QR image on the clipboard, then Ctrl+V ---------------------------------------------------
clip_secret=OBQXG43XN5ZGIYLCMNSGKZTH
make_qr_png "$work/clip.png" "$(totp_link "$clip_secret" Zeta ana@example.com)"
xclip -quiet -selection clipboard -t image/png -i "$work/clip.png" > /dev/null 2>&1 &
pids+=($!)
wait_for "$patience" bash -c 'xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/png' ||
  fail "xclip did not offer the image"
open_add_sheet
paste_shortcut
wait_for "$patience" confirm_view_shown || fail "Ctrl+V did not read the QR image"
shot 11_clipboard_confirm
confirm_add_code
expected_rows[$clip_secret]=1
shot 12_all_codes
check_rows
echo "adding codes under Xvfb: ok"
