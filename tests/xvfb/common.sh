# What the Xvfb scripts share; sourced, never run:
#   source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# Sets $work (a fresh folder, removed at exit) and $pids (processes stopped at exit; a stopped
# one is continued first so it can end). A script may set fail_hook to a function that fail()
# calls before it exits (e.g. to print logs or keep a screenshot).

work=$(mktemp -d)
pids=()
fail_hook=""

xvfb_cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap xvfb_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [[ -n "$fail_hook" ]]; then "$fail_hook" || true; fi
  exit 1
}

# How long a step waits for the state it needs before it fails: generous, so that a loaded
# machine (software OpenGL, a busy X server) passes; a passing run waits only as long as it must.
patience=30

# wait_for SECONDS COMMAND...: true once COMMAND succeeds, false when it still fails after
# SECONDS of wall time (however long each try takes); asked again every 0.1 s.
wait_for() {
  local until=$(( SECONDS + $1 )); shift
  until "$@"; do
    (( SECONDS < until )) || return 1
    sleep 0.1
  done
}

# How many windows titled "Vestrel" are mapped on $DISPLAY, and whether that is exactly N (a
# command, so that wait_for asks again each time).
visible_windows() { xdotool search --onlyvisible --name '^Vestrel$' 2>/dev/null | wc -l; }
windows_are() { [[ $(visible_windows) -eq $1 ]]; }

# Starts the stand-in backend (DEVBACKEND) with anon key KEY, logging to $work/backend.log, and
# exports the program's backend settings. Sets $backend_log and $backend_url.
start_devbackend() {  # start_devbackend DEVBACKEND KEY
  backend_log="$work/backend.log"
  "$1" --port 0 --db "$work/backend.sqlite3" --anon-key "$2" > "$backend_log" 2>&1 &
  pids+=($!)
  wait_for "$patience" grep -q -m1 'http://127\.0\.0\.1:[0-9]*' "$backend_log" || fail "the stand-in backend did not start"
  backend_url=$(grep -m1 -o 'http://127\.0\.0\.1:[0-9]*' "$backend_log")
  export VESTREL_SUPABASE_URL="$backend_url" VESTREL_SUPABASE_ANON_KEY="$2"
}

# The last sign-in code the stand-in e-mailed to EMAIL (empty when none yet).
mailed_code() { grep -o "e-mail para $1: código [0-9]*" "$backend_log" | tail -1 | grep -o '[0-9]*$' || true; }
has_mailed_code() { [[ -n "$(mailed_code "$1")" ]]; }
# How many sign-in e-mails the stand-in sent to EMAIL, and whether that is more than COUNT.
mailed_count() { grep -c "e-mail para $1: código" "$backend_log" || true; }
mailed_more_than() { (( $(mailed_count "$1") > $2 )); }
