#!/usr/bin/env bash
# The lock's own program (lock_lib.sh) holds against attacks that once opened the screen, and
# against faults of its prompt: whatever happens, the screen stays covered, keys reach no other
# client, the next key brings a new prompt and the right password unlocks.
# Scenarios: loops redirect foreign destroy_prompt process prompt_faults stub_prompt
source "$(dirname "$0")/lock_lib.sh" "$@"
SCENARIO=$4
PICTURE=$3
LOCK=$(dirname "$BIN")/tolvani-lock

start_lock_display 1024x768

# How many of the probe's 9600 pixels are white on the screen now.
white_now() { "$PICTURE" x11 -crop 120x80+20+20 count 255,255,255; }

# Which windows the lock's show draws in.
show_window() {
  { pgrep -a -P $SAVER -f -- '-root -window-id' || true; } | awk '{ print $NF; exit }'
}
prompt_child() { pgrep -P $SAVER -f -- --lock-prompt || true; }

# Another client unmaps, destroys, lowers or moves the lock's covers 100 times a second for 3
# seconds, while the screen is sampled and keys are typed. X lets any client do each of these,
# and the lock can only answer once X has told it. The covers are two layers: those in the
# Composite overlay window and, under it, those on the root. An attack on the overlay's layer
# alone leaves the root's covering: no sample may show the desktop. An attack on both layers in
# the same burst opens the screen between the attack and the answer, for as long as the lock
# waits for the processor: measured with other tests running beside, 0 to 5 of 12 samples per
# loop (median 2 to 3), up to 6 with 16 other lock tests running beside, and all 12 in a
# sanitizer build on a loaded machine. So there no fraction is promised; what is, is that the
# lock answers each loop (the probe hears of its answers: covers mapped, made, put back or
# raised again; a lock starved of the processor may answer only once the burst is over), that
# the keys reach only the lock, and that afterwards all is as before.
scenario_loops() {
  start_saver "$E2E_TMP/pam"
  wait_locked
  [ -n "$(probe root-covers)" ] || fail "no cover on the root under the overlay window"
  local action layers
  for layers in overlay both; do
    for action in unmap destroy lower move; do
      echo "loop $action 100 3 $layers" >&7
      local samples=0 open=0
      while [ $samples -lt 12 ]; do
        samples=$((samples + 1))
        [ "$(white_now)" -eq 0 ] || open=$((open + 1))
        xdotool key x
      done
      local reply
      read -r -t 60 reply <&8 || fail "the probe's $action loop did not end"
      [[ "$reply" =~ ^ok\ ([0-9]+)$ ]] || fail "the probe's $action loop: $reply"
      local heard=${BASH_REMATCH[1]}
      echo "loop $action ($layers): the probe's window showed in $open of $samples samples;" \
        "the lock answered $heard times"
      if [ $layers = overlay ]; then
        [ $open -eq 0 ] || fail "the $action loop on the overlay's covers opened the screen"
      else
        [ $heard -gt 0 ] || fail "the lock did not answer the $action loop on both layers"
      fi
      wait_for 10 not probe_shows || fail "the screen stays open after the $action loop"
      wait_for 10 grabbed || fail "the grabs are not back after the $action loop"
      kill -0 $SAVER 2>/dev/null || fail "the lock ended in the $action loop: $(cat "$E2E_TMP/saver.err")"
    done
  done
  [ "$(keys_seen)" -eq 0 ] || fail "keys reached the other client during the loops"
  # The keys typed brought a prompt: away with it before the password.
  if lock_window "$PROMPT" >/dev/null; then
    xdotool key Escape
    wait_for 30 lock_window_gone "$PROMPT" || fail "Escape did not close the prompt"
  fi
  unlock "after the loops"
}

# The root's windows redirected through Composite by another client: the overlay window is
# not among them, and the screen stays covered.
scenario_redirect() {
  start_saver "$E2E_TMP/pam"
  wait_locked
  [ "$(probe redirect)" = 0 ] || fail "the probe could not redirect the root's windows"
  settle 0.5
  not probe_shows || fail "the screen shows the desktop with the root redirected"
  grabbed || fail "the grabs went with the redirection"
  unlock "with the root redirected"
}

# Windows of another client inside the show's window and inside the prompt's are destroyed.
scenario_foreign() {
  start_saver "$E2E_TMP/pam"
  wait_locked
  local show
  wait_for 30 eval '[ -n "$(show_window)" ]' || fail "no show"
  show=$(show_window)
  [ "$(probe "child $show")" = ok ] || fail "the probe could not make a window in the show's"
  wait_for 10 not probe_shows || fail "another client's window shows inside the show's"
  wait_for 60 prompt_ready || fail "no prompt"
  local prompt
  prompt=$(lock_window "$PROMPT")
  [ "$(probe "child $prompt")" = ok ] || fail "the probe could not make a window in the prompt"
  no_children() { xwininfo -id "$prompt" -children | grep -q '^ *0 children'; }
  wait_for 10 no_children || fail "another client's window stays inside the prompt"
  unlock "after the foreign windows"
}

# The cover that holds the prompt destroyed while the prompt is up: a new cover, the prompt
# ends, and the next key brings a new one, where the right password unlocks.
scenario_destroy_prompt() {
  start_saver "$E2E_TMP/pam"
  wait_locked
  wait_for 60 prompt_ready || fail "no prompt"
  local first
  first=$(prompt_child)
  xdotool type --delay 20 right
  [ "$(probe "destroy $(cover_windows | awk '{ print $1 }')")" = ok ] || fail "the probe could not destroy"
  wait_for 10 not probe_shows || fail "the screen stays open after the destroy"
  wait_for 10 grabbed || fail "the grabs are not back after the destroy"
  wait_for 10 eval '[ "$(prompt_child)" != "$first" ]' || fail "the prompt outlived its window"
  unlock "after the prompt's window was destroyed"
}

# The process started as tolvani /s is the lock alone: no Qt, no PAM, a few MiB.
scenario_process() {
  start_saver "$E2E_TMP/pam"
  wait_locked
  wait_for 30 eval '[ -n "$(show_window)" ]' || fail "no show"
  [ "$(readlink /proc/$SAVER/exe)" = "$(readlink -f "$LOCK")" ] ||
    fail "the process is $(readlink /proc/$SAVER/exe), not the lock"
  local maps rss
  maps=$(awk '$6 ~ /\.so/ { print $6 }' /proc/$SAVER/maps | sort -u)
  if grep -E 'libQt|libpam\.so|/security/' <<<"$maps"; then
    fail "the lock maps Qt or PAM"
  fi
  rss=$(awk '/^VmRSS:/ { print $2 }' /proc/$SAVER/status)
  echo "lock process: VmRSS $rss kB, $(wc -l <<<"$maps") shared objects: $(tr '\n' ' ' <<<"$maps")"
  # AddressSanitizer's own runtime and shadow pages are no part of the lock.
  grep -q libasan <<<"$maps" || [ "$rss" -lt 10240 ] || fail "the lock holds $rss kB"
  end_locked_saver "to end the process check"
}

# The prompt killed (SIGKILL, SIGSEGV) or stopped (SIGSTOP: its input goes unanswered) while it
# is up and while its check runs: the screen stays covered and grabbed, a key brings a new
# prompt, and the right password unlocks.
scenario_prompt_faults() {
  local go=$E2E_TMP/check-may-go
  start_saver "$(pam_service slow-pam "auth optional $FAULTY_PAM wait $go
auth required $matrix passdb=$E2E_TMP/passdb")"
  wait_locked
  local sig when prompt
  for sig in KILL SEGV STOP; do
    for when in up checking; do
      wait_for 60 prompt_ready || fail "no prompt before SIG$sig ($when)"
      prompt=$(prompt_child)
      if [ $when = checking ]; then
        xdotool type --delay 20 right-secret
        xdotool key Return
        check_runs() { pgrep -P "$prompt" -f -- --password-check-child >/dev/null; }
        wait_for 30 check_runs || fail "no check runs"
      fi
      kill -$sig "$prompt"
      # A stopped prompt is found out when a key it was given goes unanswered.
      [ $sig = STOP ] && xdotool key x
      wait_for 30 eval '[ "$(prompt_child)" != "$prompt" ]' || fail "the prompt stayed after SIG$sig ($when)"
      not probe_shows || fail "the screen opened after SIG$sig of the prompt ($when)"
      grabbed || fail "the grabs went after SIG$sig of the prompt ($when)"
      kill -0 $SAVER || fail "the lock ended after SIG$sig of the prompt ($when)"
    done
  done
  touch "$go"
  unlock "after the prompt's faults"
  [ "$(keys_seen)" -eq 0 ] || fail "keys reached the other client"
}

# The lock against prompts of the test's own (a script that speaks the lock's lines): only
# "accepted" followed by exit 0 unlocks; garbage, a bare exit 0, "accepted" and then another
# status, and silence leave it locked, and the next key brings a new prompt. A prompt slow to
# start (as a toolkit may be on a loaded machine) is not taken for a hung one.
scenario_stub_prompt() {
  local stub=$E2E_TMP/stub
  cat >"$stub" <<STUB
#!/usr/bin/env bash
if [ "\$1" != --lock-prompt ]; then exec "$BIN" "\$@"; fi
echo started >>"$E2E_TMP/prompts"
read -r line <&3 || exit 1
case \$(cat "$E2E_TMP/mode") in
  garbage) echo ack >&4; echo 'hello' >&4; sleep 600 ;;
  bare-exit) echo ack >&4; exit 0 ;;
  accepted-1) echo ack >&4; echo accepted >&4; exit 1 ;;
  silent) sleep 600 ;;
  closed) echo ack >&4; echo closed >&4; exit 0 ;;
  accept) sleep 4; echo ack >&4; echo accepted >&4; exit 0 ;;
esac
STUB
  chmod +x "$stub"
  echo closed >"$E2E_TMP/mode"
  LD_PRELOAD=libpam_wrapper.so PAM_WRAPPER=1 PAM_WRAPPER_SERVICE_DIR=$E2E_TMP/pam \
    "$LOCK" "$stub" 2>"$E2E_TMP/saver.err" &
  SAVER=$!
  E2E_PIDS+=($SAVER)
  wait_locked
  : >"$E2E_TMP/prompts"
  local mode n=0
  for mode in garbage bare-exit accepted-1 silent closed; do
    echo $mode >"$E2E_TMP/mode"
    n=$((n + 1))
    # Until the lock has seen the last prompt's end, a key still goes to that one: the key is
    # pressed again until a prompt starts.
    local next_key=0
    started() {
      [ "$(wc -l <"$E2E_TMP/prompts")" -ge $n ] && return 0
      if [ "$SECONDS" -ge "$next_key" ]; then
        xdotool key c
        next_key=$((SECONDS + 1))
      fi
      return 1
    }
    wait_for 30 started || fail "no prompt for '$mode'"
    # Its end (killed, or gone by itself) leaves no prompt running.
    wait_for 30 eval '[ -z "$(prompt_child)" ]' || {
      # A silent prompt is found out when a key goes unanswered.
      xdotool key x
      wait_for 30 eval '[ -z "$(prompt_child)" ]' || fail "the '$mode' prompt was left running"
    }
    kill -0 $SAVER 2>/dev/null || fail "a '$mode' prompt ended the lock"
    not probe_shows || fail "a '$mode' prompt opened the screen"
    grabbed || fail "the grabs went with a '$mode' prompt"
    n=$(wc -l <"$E2E_TMP/prompts")
  done
  echo accept >"$E2E_TMP/mode"
  input_until_exit $SAVER 30 key c || fail "accepted and exit 0 did not end the lock"
  [ "$E2E_STATUS" -eq 0 ] || fail "accepted and exit 0 ended the lock with $E2E_STATUS"
}

"scenario_$SCENARIO"
echo "lock hold $SCENARIO: all checks passed"
