#!/usr/bin/env bash
# Faults and attacks that once opened the lock (lock_lib.sh), one function each, run as a
# table: each leaves the screen locked, or the saver refuses to lock and says so with a
# non-zero status, never 0.
source "$(dirname "$0")/lock_lib.sh" "$@"

ERROR_BOX=ERROR

restore_flag() {
  rm -rf "$FLAG_FILE"
  printf '[desktop]\nScreenSaveUsePassword=1\n' >"$FLAG_FILE"
}

# The message of a check that could not be made is up, painted and taking keys: Return takes it
# away, and the saver stays locked.
dismiss_error() {
  local box
  box=$(wait_lock_window "$ERROR_BOX") || fail "no message after $1"
  wait_for 30 window_painted "$ERROR_BOX" || fail "the message after $1 is covered"
  wait_for 30 focused "$box" || fail "the message after $1 never gets the keyboard"
  xdotool key Return
  wait_for 30 lock_window_gone "$ERROR_BOX" || fail "Return did not take the message after $1 away"
  kill -0 $SAVER 2>/dev/null || fail "the saver ended after $1"
  grabbed || fail "the grabs went after $1"
}

submit() {
  wait_for 60 prompt_ready || fail "no prompt takes keys $1"
  xdotool type --delay 20 "$2"
  xdotool key Return
}

# Keys that make the X server drop the grabs (Ctrl+Alt+KP_Divide) or kill their holder
# (Ctrl+Alt+KP_Multiply): the saver refuses to lock.
attack_break_actions() {
  setxkbmap -option grab:break_actions
  start_saver "$E2E_TMP/pam"
  wait_exit $SAVER || fail "the saver ran on with grab:break_actions"
  setxkbmap -option ''
  [ "$E2E_STATUS" -eq 3 ] || fail "with grab:break_actions the saver ended with $E2E_STATUS"
  grep -q 'grab:break_actions' "$E2E_TMP/saver.err" ||
    fail "no message for grab:break_actions: $(cat "$E2E_TMP/saver.err")"
  # Without the option it locks again.
  start_saver "$E2E_TMP/pam"
  wait_locked
  end_locked_saver "after grab:break_actions was taken off"
}

# grab:break_actions turned on while locked: the lock says so and holds on; the key that drops
# the grabs (Ctrl+Alt+KP_Divide) leaves the screen covered and the grabs are taken back.
attack_break_actions_later() {
  start_saver "$E2E_TMP/pam"
  wait_locked
  setxkbmap -option grab:break_actions
  said_so() { grep -q 'grab:break_actions' "$E2E_TMP/saver.err"; }
  wait_for 10 said_so || fail "no message for grab:break_actions turned on while locked"
  xdotool key ctrl+alt+KP_Divide
  setxkbmap -option ''
  kill -0 $SAVER 2>/dev/null || fail "the lock ended with grab:break_actions: $(cat "$E2E_TMP/saver.err")"
  wait_for 10 grabbed || fail "the grabs are not back after Ctrl+Alt+KP_Divide"
  not probe_shows || fail "the screen opened with grab:break_actions turned on while locked"
  [ "$(grep -c 'grab:break_actions' "$E2E_TMP/saver.err")" -eq 1 ] ||
    fail "the message came more than once: $(cat "$E2E_TMP/saver.err")"
  unlock "after grab:break_actions was turned on while locked"
}

# A FIFO in the flag file's place would block a plain open for ever: the saver locks at once,
# and SIGTERM ends it with 143.
attack_fifo_flag() {
  rm -f "$FLAG_FILE"
  mkfifo "$FLAG_FILE"
  start_saver "$E2E_TMP/pam"
  wait_locked
  end_locked_saver "with a FIFO for its flag"
  restore_flag
}

# A flag file that is there but cannot be read locks; the right password still unlocks.
attack_unreadable_flag() {
  rm -f "$FLAG_FILE"
  if [ "$(id -u)" -eq 0 ]; then
    # Root reads every file whatever its mode: a folder cannot be read as one either.
    mkdir "$FLAG_FILE"
  else
    printf '[desktop]\nScreenSaveUsePassword=0\n' >"$FLAG_FILE"
    chmod 000 "$FLAG_FILE"
  fi
  start_saver "$E2E_TMP/pam"
  wait_locked
  unlock "with an unreadable flag file"
  restore_flag
}

# PAM failing during the check (its password file is missing): the message is shown above the
# cover, Return takes it away, and the saver stays locked.
attack_pam_fails() {
  start_saver "$(pam_service broken-pam "auth required $matrix passdb=$E2E_TMP/no-passdb")"
  wait_locked
  submit "with PAM failing" right-secret
  dismiss_error "PAM failed"
  end_locked_saver "after PAM failed"
}

# A module that ends the check with status 0, past every handler: no "right" was said, so the
# check failed, whatever the password.
attack_pam_exits_0() {
  start_saver "$(pam_service exit-pam "auth required $FAULTY_PAM _exit")"
  wait_locked
  submit "with a module that exits with 0" wrong-secret
  dismiss_error "a module that exits with 0"
  end_locked_saver "after a module that exits with 0"
}

# With core files on, a crash of the check child or of the lock mid-check writes no core with
# the password in it (neither process can be dumped).
attack_core_dump() {
  local cores=$E2E_TMP/cores
  mkdir -p "$cores"
  # Whether this machine writes core files where the crashing process runs at all.
  (cd "$cores" && ulimit -c unlimited && exec sleep 600) &
  local control=$!
  wait_for 10 eval '[ "$(cat /proc/$control/comm 2>/dev/null)" = sleep ]' || true
  kill -SEGV $control
  wait $control 2>/dev/null || true
  if [ -z "$(find "$cores" -type f)" ]; then
    echo "core dumps: skipped, this machine writes no core files here ($(cat /proc/sys/kernel/core_pattern))"
    return 0
  fi
  rm -f "$cores"/*
  (cd "$cores" && ulimit -c unlimited &&
    exec env LD_PRELOAD=libpam_wrapper.so PAM_WRAPPER=1 \
      PAM_WRAPPER_SERVICE_DIR="$(pam_service hang-pam "auth required $FAULTY_PAM hang")" \
      "$BIN" /s) 2>"$E2E_TMP/saver.err" &
  SAVER=$!
  E2E_PIDS+=($SAVER)
  wait_locked
  # The prompt, a child of the lock, runs the check in a child of its own.
  check_child() {
    local prompt
    prompt=$(pgrep -P $SAVER -f -- --lock-prompt) && pgrep -P "$prompt" -f -- --password-check-child
  }
  submit "for a check to crash" right-secret
  wait_for 30 check_child || fail "no check child"
  kill -SEGV "$(check_child)"
  dismiss_error "the check crashed"
  submit "for the lock to crash" right-secret
  wait_for 30 check_child || fail "no check child"
  kill -SEGV $SAVER
  wait_exit $SAVER || fail "SIGSEGV did not end the saver"
  if grep -rla right-secret "$cores"; then
    fail "a core file holds the password"
  fi
}

# With little address space the toolkit cannot start (no thread can be made), but the lock
# needs none: it locks, and stays locked while no prompt can start; a signal ends it with
# 128 + its number.
attack_ulimit_v() {
  (ulimit -v 100000 && exec env LD_PRELOAD=libpam_wrapper.so PAM_WRAPPER=1 \
    PAM_WRAPPER_SERVICE_DIR="$E2E_TMP/pam" "$BIN" /s) 2>"$E2E_TMP/saver.err" &
  SAVER=$!
  E2E_PIDS+=($SAVER)
  # grep reads all of ldd's list: one that stopped at the first match could leave ldd to die
  # of SIGPIPE, which pipefail takes for a lock without the sanitizer.
  if ldd "$(dirname "$BIN")/tolvani-lock" | grep libasan >/dev/null; then
    # AddressSanitizer's shadow memory alone is more than the limit: no lock, and not 0.
    wait_exit $SAVER 120 || fail "the saver hangs with ulimit -v"
    [ "$E2E_STATUS" -ne 0 ] || fail "with ulimit -v the saver ended with 0"
    return 0
  fi
  wait_locked
  xdotool key c
  not probe_shows || fail "the screen opened with ulimit -v"
  end_locked_saver "with ulimit -v"
}

start_lock_display 1024x768
for attack in break_actions break_actions_later fifo_flag unreadable_flag pam_fails pam_exits_0 core_dump ulimit_v; do
  echo "attack: $attack"
  "attack_$attack"
done
[ "$(keys_seen)" -eq 0 ] || fail "keys reached the other client: $(cat "$E2E_TMP/keys")"
echo "lock faults: all checks passed"
