#!/usr/bin/env bash
# The real program's start-up beside unusable files in its data folder, one row per outcome:
#   startup_test.sh VESTREL DEVBACKEND REFUSE_THREAD
# In each row a first start runs in the background, then a second start with the same data folder
# runs to its end (or keeps a window of its own). A row gives the first start's environment, what
# it says on stderr and whether it keeps running, the second start's exit status and what it says,
# and the visible windows left on the row's own X display. "-" for a message: none of the start-up
# messages; "-" for the environment: the test's own.
set -euo pipefail
program=$1
devbackend=$2
refuse_thread=$3  # a library to preload that keeps one function of the program from making a thread
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

start_devbackend "$devbackend" test-key

# Every message a start may print about its data folder and the hand-over.
startup_messages='não foi possível|outro usuário|nenhuma janela foi aberta'

# The code of the function that starts the worker thread, as the preloaded library takes it.
worker_start=$(nm --print-size --defined-only -C "$program" |
  awk '/ T vestrel::start_worker_thread\(/ { print $1 ":" $2 }')
[[ $worker_start =~ ^[0-9a-f]+:[0-9a-f]+$ ]] || fail "start_worker_thread not found once in $program"

# Starts an Xvfb of the row's own; sets $display (":N") and $display_pid.
start_display() {
  local number_file="$work/display-$1"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$number_file" 2> /dev/null &
  display_pid=$!
  pids+=($display_pid)
  wait_for "$patience" test -s "$number_file" || fail "$1: no Xvfb"
  display=":$(cat "$number_file")"
}

windows_at_least() { [[ $(visible_windows) -ge $1 ]]; }
# Whether the process runs (a child that ended but was not waited for stays as a zombie).
alive() { ps -o stat= -p "$1" | grep -qv Z; }
ended() { ! alive "$1"; }

# Each row's own preparation of its data folder $data, run before the first start.
prepare_clean() { :; }
prepare_folder_at_socket() { mkdir -p "$data/instance.sock/inside"; }
prepare_folder_at_flock() { mkdir -p "$data/instance.lock.flock"; }
# Another user held the lock file in a folder that was open to everyone: the folder is tightened
# at start and the lock file, theirs, goes. Needs root, to be that other user.
prepare_foreign_flock() {
  chmod 0711 "$work" "$work/$key"
  chmod 0777 "$data"
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    bash -c 'exec 9>> "$1" && flock 9 && exec sleep 600' - "$data/instance.lock.flock" &
  pids+=($!)
  wait_for "$patience" test -e "$data/instance.lock.flock" || fail "the other user's lock did not appear"
}
# Something at the fixed temporary name an earlier writer of "instance.lock" used.
prepare_planted_tmp() {
  echo precious > "$work/victim"
  ln -s "$work/victim" "$data/instance.tmp"
}
# The first start cannot make its window while its X server is stopped: the second start comes
# while the first is still starting (the display goes on once the second start is connected).
prepare_stopped_display() { kill -STOP "$display_pid"; }
# Whether the second start is connected to the first start's listener, or already done.
second_handed_over() { ss -xH state established 2>/dev/null | grep -qF "$data/instance.sock" || ended "$second"; }

# key | preparation | first's environment | first's message | first | second's status |
#   second's message | windows
rows=(
  "clean|prepare_clean|-|-|runs|0|-|1"
  "folder_at_socket|prepare_folder_at_socket|-|não foi possível escutar em .*/instance\.sock\" \(.+\)|runs|1|nenhuma janela foi aberta|1"
  "folder_at_flock|prepare_folder_at_flock|-|não foi possível travar .*/instance\.lock\.flock\" \(.+\)|runs|runs|não foi possível travar|2"
  "foreign_flock|prepare_foreign_flock|-|instance\.lock\.flock\" pertencia a outro usuário \(uid 65534(, [^)]*)?\)|runs|0|-|1"
  "planted_tmp|prepare_planted_tmp|-|-|runs|0|-|1"
  "start_during_start_up|prepare_stopped_display|-|-|runs|0|-|1"
  # No OpenGL library to load: the first start fails to make its window after the second start
  # handed its request over; the second must not report success.
  "start_fails_during_start_up|prepare_stopped_display|SDL_OPENGL_LIBRARY=$work/no-libGL.so|^Error: |ends|1|nenhuma janela foi aberta|0"
  # The worker thread, the last step that can fail, cannot be made once the window exists (the
  # refusal takes a second, as on a loaded machine): the second start, waiting since before the
  # window, must not report success either.
  "start_fails_after_window|prepare_stopped_display|LD_PRELOAD=$refuse_thread VESTREL_REFUSE_THREAD_FROM=$worker_start VESTREL_REFUSE_THREAD_AFTER_MS=1000|^thread do trabalhador: |ends|1|nenhuma janela foi aberta|0"
)

for row in "${rows[@]}"; do
  IFS='|' read -r key prepare first_env first_says first_state second_status second_says windows <<< "$row"
  if [[ $key == foreign_flock && $(id -u) -ne 0 ]]; then
    echo "$key: skipped (needs root to be another user)"
    continue
  fi
  # The other user reaches the data folder through the test's folder ($TMPDIR or /tmp).
  if [[ $key == foreign_flock ]] && ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$(dirname "$work")"; then
    echo "$key: skipped (another user cannot enter $(dirname "$work"); point TMPDIR at a folder others may enter)"
    continue
  fi
  data="$work/$key/data"
  mkdir -p "$data"
  start_display "$key"
  export VESTREL_DATA_DIR="$data" DISPLAY=$display
  "$prepare"

  [[ $first_env == - ]] && first_env=""
  env $first_env "$program" > "$work/$key/first.log" 2>&1 &
  first=$!
  pids+=($first)
  during_start_up=false
  [[ $prepare == prepare_stopped_display ]] && during_start_up=true
  if $during_start_up; then
    wait_for "$patience" test -S "$data/instance.sock" || fail "$key: the first start does not listen"
  else
    wait_for "$patience" windows_at_least 1 ||
      fail "$key: the first start opened no window: $(cat "$work/$key/first.log")"
  fi

  second=""
  if [[ $second_status == runs ]]; then
    "$program" > "$work/$key/second.log" 2>&1 &
    second=$!
    pids+=($second)
    wait_for "$patience" windows_are "$windows" || true
    status=ended
    alive "$second" && status=runs
  elif $during_start_up; then
    # The first start hears the request while it still waits for its display; then it goes on.
    timeout 60 "$program" > "$work/$key/second.log" 2>&1 &
    second=$!
    pids+=($second)
    wait_for "$patience" second_handed_over || fail "$key: the second start did not connect"
    sleep 0.5  # a margin for its line, sent right after it connected
    kill -CONT "$display_pid"
    status=0
    wait "$second" || status=$?
    second=""
  else
    status=0
    timeout 60 "$program" > "$work/$key/second.log" 2>&1 || status=$?
  fi

  [[ $status == "$second_status" ]] ||
    fail "$key: the second start's status is $status, not $second_status: $(cat "$work/$key/second.log")"
  for side in first second; do
    [[ $side == first ]] && says=$first_says || says=$second_says
    log="$work/$key/$side.log"
    if [[ $says == - ]]; then
      ! grep -qE "$startup_messages" "$log" || fail "$key: the $side start said: $(cat "$log")"
    else
      grep -qE "$says" "$log" || fail "$key: the $side start did not say \"$says\": $(cat "$log")"
    fi
  done
  wait_for "$patience" windows_are "$windows" || fail "$key: $(visible_windows) windows, not $windows"
  sleep 1
  windows_are "$windows" || fail "$key: $(visible_windows) windows, not $windows"
  if [[ $first_state == runs ]]; then
    alive "$first" || fail "$key: the first start ended: $(cat "$work/$key/first.log")"
  else
    first_status=0
    wait_for "$patience" ended "$first" || fail "$key: the first start still runs"
    wait "$first" || first_status=$?
    [[ $first_status == 1 ]] || fail "$key: the first start ended with $first_status, not 1"
  fi
  if [[ $key == planted_tmp ]]; then
    [[ -L "$data/instance.tmp" && $(cat "$work/victim") == precious ]] ||
      fail "$key: the planted link or its target changed"
  fi
  echo "$key: ok (second start: $status; windows: $windows)"
  kill "$first" $second "$display_pid" 2>/dev/null || true
done
echo "start-up beside unusable files under Xvfb: ok"
