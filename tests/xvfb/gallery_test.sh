#!/usr/bin/env bash
# The widget gallery in a real window under Xvfb: xdotool types into the focused text field and
# the bytes the field holds must equal what was typed; one screenshot per theme is kept in OUT.
# Usage: gallery_test.sh GALLERY_PROGRAM OUT_DIR
set -euo pipefail
# Never a real desktop: the test types keys and changes the keymap. VESTREL_XVFB=1 says the
# caller already started an Xvfb for it (scripts/test does).
if [[ "${VESTREL_XVFB:-}" != 1 || -z "${DISPLAY:-}" ]]; then
  VESTREL_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$@"
fi
gallery=$1
out=$2
mkdir -p "$out"
expected='açúcar 🔒'

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
pid=

for theme in dark light; do
  rm -f "$out/typed-$theme.txt" "$out/ready-$theme"
  "$gallery" --theme "$theme" --typed "$out/typed-$theme.txt" --ready "$out/ready-$theme" &
  pid=$!
  pids+=($pid)
  wait_for 60 test -f "$out/ready-$theme" || { echo "gallery ($theme) did not start"; exit 1; }
  wid=$(xdotool search --sync --name '^Vestrel gallery$' | head -1)
  xdotool windowfocus --sync "$wid"
  if [[ $theme == dark ]]; then
    # xdotool types a character missing from the keymap by binding it to a spare key and
    # unbinding it right after; a client that reads the key event a little late then looks it
    # up in the restored map and gets nothing. Bind the characters for the whole run instead.
    spare=($(xmodmap -pke | awk 'NF == 3 && $1 == "keycode" && $3 == "=" {print $2}' | head -3))
    [[ ${#spare[@]} -eq 3 ]] || { echo "no spare keycodes"; exit 1; }
    xmodmap -e "keycode ${spare[0]} = ccedilla Ccedilla" -e "keycode ${spare[1]} = uacute Uacute" \
            -e "keycode ${spare[2]} = U1F512"
    xdotool type --delay 100 "$expected"
    if ! wait_for 30 bash -c 'printf %s "$1" | cmp -s - "$2"' _ "$expected" "$out/typed-$theme.txt"; then
      echo "typed bytes differ:"; od -c "$out/typed-$theme.txt"; exit 1
    fi
  fi
  sleep 0.3
  import -window "$wid" "$out/gallery-$theme.png"
  kill "$pid"
  wait "$pid" || { echo "gallery ($theme) did not end cleanly"; exit 1; }
  pid=
done
# The codes view over sample accounts: typing with nothing focused starts a search (every
# character kept while the search field takes the focus), Escape empties it.
for theme in dark light; do
  rm -f "$out/search-$theme.txt" "$out/ready-codes-$theme"
  "$gallery" --page codes --theme "$theme" --typed "$out/search-$theme.txt" --ready "$out/ready-codes-$theme" &
  pid=$!
  pids+=($pid)
  wait_for 60 test -f "$out/ready-codes-$theme" || { echo "codes page ($theme) did not start"; exit 1; }
  wid=$(xdotool search --sync --name '^Vestrel gallery$' | head -1)
  xdotool windowfocus --sync "$wid"
  sleep 0.3
  import -window "$wid" "$out/codes-$theme.png"
  if [[ $theme == dark ]]; then
    xdotool type --delay 40 "conta"
    if ! wait_for 30 bash -c 'printf %s conta | cmp -s - "$1"' _ "$out/search-$theme.txt"; then
      echo "search text differs:"; od -c "$out/search-$theme.txt"; exit 1
    fi
    sleep 0.3
    import -window "$wid" "$out/codes-search-$theme.png"
    xdotool key Escape
    if ! wait_for 30 bash -c 'test ! -s "$1"' _ "$out/search-$theme.txt"; then
      echo "Escape left the search:"; od -c "$out/search-$theme.txt"; exit 1
    fi
  fi
  kill "$pid"
  wait "$pid" || { echo "codes page ($theme) did not end cleanly"; exit 1; }
  pid=
done

# The settings page of the application object in both themes; in the dark one a click on
# "Gerar novo kit…" (found through the accessible nodes) must open its confirmation.
node_at() { awk -v name="$2" '{ x = $1; y = $2; $1 = ""; $2 = ""; sub(/^  /, ""); if ($0 == name) { print x, y; exit } }' "$1"; }
for theme in dark light; do
  rm -f "$out/ready-settings-$theme" "$out/nodes-settings-$theme.txt"
  "$gallery" --theme "$theme" --page settings --ready "$out/ready-settings-$theme" \
    --nodes "$out/nodes-settings-$theme.txt" &
  pid=$!
  pids+=($pid)
  wait_for 60 test -f "$out/ready-settings-$theme" || { echo "settings page ($theme) did not start"; exit 1; }
  wid=$(xdotool search --sync --name '^Vestrel gallery$' | head -1)
  xdotool windowfocus --sync "$wid"
  sleep 0.3
  import -window "$wid" "$out/settings-$theme.png"
  if [[ $theme == dark ]]; then
    read -r x y < <(node_at "$out/nodes-settings-$theme.txt" "Gerar novo kit…")
    [[ -n "${x:-}" ]] || { echo "no \"Gerar novo kit…\" on the settings page"; exit 1; }
    xdotool mousemove --window "$wid" "$x" "$y" click 1
    wait_for 20 grep -qx '[0-9]* [0-9]* Gerar um novo kit de recuperação?' "$out/nodes-settings-$theme.txt" ||
      { echo "the new-kit confirmation did not open"; exit 1; }
    sleep 0.3
    import -window "$wid" "$out/settings-new-kit-dialog.png"
  fi
  kill "$pid"
  wait "$pid" || { echo "settings page ($theme) did not end cleanly"; exit 1; }
  pid=
done
echo "gallery: typed bytes match; the codes page searches; the settings page opens its dialog; screenshots in $out"
