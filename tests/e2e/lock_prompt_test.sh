#!/usr/bin/env bash
# The lock's password prompt as a child process (tolvani --lock-prompt), without the lock: the
# prompt driver (tests/tools/prompt_driver.cpp) plays the lock's part, a black window over the
# screen that holds the grabs and writes what they take to the prompt's input. Keys and clicks
# come from xdotool through those grabs, garbage straight from the driver. PAM through
# pam_wrapper as for the lock (lock_lib.sh).
# Scenarios: right wrong escape eof garbage crash hang picture hidpi memory
source "$(dirname "$0")/lock_lib.sh" "$@"
DRIVER=$(dirname "$HOSTBIN")/tolvani_prompt_driver
OUT=$E2E_TMP/driver.out
DRIVER_RUNS=0

# start_prompt SERVICE-FOLDER: the driver and its prompt child, checked through that service;
# the driver's commands go to descriptor 9, what it prints to $OUT.
start_prompt() {
  [ -z "${DRIVER_PID:-}" ] || stop_prompt
  # A key that a loaded machine leaves held for long would repeat, and type twice.
  xset r off
  DRIVER_RUNS=$((DRIVER_RUNS + 1))
  local fifo=$E2E_TMP/driver.in.$DRIVER_RUNS
  mkfifo "$fifo"
  : >"$OUT"
  LD_PRELOAD=libpam_wrapper.so PAM_WRAPPER=1 PAM_WRAPPER_SERVICE_DIR=$1 \
    "$DRIVER" "$BIN" <"$fifo" >"$OUT" 2>"$E2E_TMP/driver.err" &
  DRIVER_PID=$!
  E2E_PIDS+=($DRIVER_PID)
  exec 9>"$fifo"
  wait_for 30 said '^parent ' || fail "the driver did not start: $(cat "$E2E_TMP/driver.err")"
}

stop_prompt() {
  echo quit >&9
  wait_exit "$DRIVER_PID" 30 || fail "the driver does not end"
  exec 9>&-
  DRIVER_PID=
}

driver() { echo "$*" >&9; }
said() { grep -qE -- "$1" "$OUT"; }
said_times() { grep -cE -- "$1" "$OUT" || true; }

# Every line written to the prompt so far has its ack.
all_acked() {
  local before
  before=$(said_times '^sent ')
  driver count
  wait_for 10 eval '[ "$(said_times "^sent ")" -gt '"$before"' ]' || return 1
  [[ $(grep -E '^sent ' "$OUT" | tail -n1) =~ ^sent\ ([0-9]+)\ acked\ ([0-9]+)$ ]] &&
    [ "${BASH_REMATCH[1]}" -gt 0 ] && [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ]
}

ended() { said '^(exit|signal) '; }
wait_ended() { wait_for "${2:-30}" ended || fail "the prompt did not end $1"; }
never_accepted() { ! said '^accepted$' || fail "the prompt said accepted $1"; }

# The place of a window on the screen as X, Y, WIDTH and HEIGHT (xdotool counts a child
# window's offset twice).
window_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { print "X=" $NF }
    /Absolute upper-left Y/ { print "Y=" $NF } /Width:/ { print "WIDTH=" $NF }
    /Height:/ { print "HEIGHT=" $NF }'
}

# More than half of the window's pixels are not black: it is painted over the cover.
painted() {
  local X Y WIDTH HEIGHT
  eval "$(window_geometry "$1")"
  [ "$(region_count "$WIDTH" "$HEIGHT" "$X" "$Y" sum:0)" -gt $((WIDTH * HEIGHT / 2)) ]
}
announced() { grep -E '^window ' "$OUT" | sed -n "${1}p" | cut -d' ' -f2; }
child_painted() { painted "$(announced 1)"; }

# The key that brings the prompt up (it types nothing, as a key that ends the show does), and
# the prompt's window painted.
wake_prompt() {
  wait_for 30 said '^window ' || fail "the prompt announced no window"
  xdotool key c
  wait_for 30 child_painted || fail "the prompt is not painted"
}

prompt_geometry() { window_geometry "$(announced 1)"; }

if scenario right; then
  start_xvfb
  # A password typed with Shift, and a key taken back: the keyboard map and the modifier
  # state of each key count. Before it, Tab takes the focus to the buttons, where letters type
  # nothing, and the field's mnemonic (Alt+P) brings it back.
  echo "$(id -un):Right-Secret_9!:tolvani" >"$E2E_TMP/shifted.passdb"
  start_prompt "$(pam_service shifted-pam "auth required $matrix passdb=$E2E_TMP/shifted.passdb")"
  wake_prompt
  xdotool key Tab Tab
  xdotool type abc
  xdotool key alt+p
  xdotool type --delay 20 'Right-Secret_9!x'
  xdotool key BackSpace
  wait_for 30 all_acked || fail "the prompt left lines unacknowledged"
  xdotool key Return
  wait_ended "after the right password"
  said '^accepted$' || fail "the right password was not accepted: $(cat "$OUT")"
  said '^exit 0$' || fail "the prompt did not end with 0 after accepted: $(tail -n1 "$OUT")"
  [ "$(said_times '^window ')" -eq 1 ] || fail "the prompt announced more than one window"
  [ "$(grep -nE '^(accepted|exit 0)$' "$OUT" | cut -d: -f2 | tr '\n' ' ')" = "accepted exit 0 " ] ||
    fail "accepted did not come before the exit"
  stop_prompt
fi

if scenario wrong; then
  start_xvfb
  faildelay=$(ls /usr/lib/*/security/pam_faildelay.so /lib/*/security/pam_faildelay.so 2>/dev/null |
    head -n1) || true
  [ -n "$faildelay" ] || fail "pam_faildelay.so is not installed"
  # A delay of two seconds, which PAM varies by half at most.
  start_prompt "$(pam_service delay-pam "auth optional $faildelay delay=2000000
auth required $matrix passdb=$E2E_TMP/passdb")"
  wake_prompt
  xdotool type --delay 20 wrong-secret
  wait_for 30 all_acked || fail "the prompt left lines unacknowledged"
  started=$(date +%s%N)
  xdotool key Return
  wait_for 30 said '^closed$' || fail "a wrong password did not close the prompt: $(cat "$OUT")"
  took=$((($(date +%s%N) - started) / 1000000))
  [ "$took" -ge 900 ] || fail "the prompt closed ${took} ms after a wrong password, before PAM's delay"
  wait_ended "after a wrong password"
  never_accepted "after a wrong password"
  ! said '^exit 0$' || fail "the prompt ended with 0 after a wrong password"
  stop_prompt
fi

if scenario escape; then
  start_xvfb
  start_prompt "$E2E_TMP/pam"
  wake_prompt
  eval "$(prompt_geometry)"
  xdotool type --delay 20 right-secret
  xdotool key Escape
  wait_for 30 said '^closed$' || fail "Escape did not close the prompt"
  wait_ended "after Escape"
  never_accepted "after Escape"

  # A click that brings the prompt up clicks nothing in it, even where キャンセル comes to
  # stand.
  xdotool mousemove $((X + WIDTH - 50)) $((Y + HEIGHT - 25))
  start_prompt "$E2E_TMP/pam"
  wait_for 30 said '^window ' || fail "the prompt announced no window"
  xdotool click 1
  wait_for 30 child_painted || fail "the prompt is not painted"
  xdotool type --delay 20 right-secret
  xdotool key Return
  wait_ended "after a click that brought it up"
  said '^accepted$' || fail "the click that brought the prompt up closed it: $(cat "$OUT")"
  stop_prompt
fi

if scenario eof; then
  start_xvfb
  start_prompt "$E2E_TMP/pam"
  wake_prompt
  xdotool type --delay 20 right-secret
  driver eof
  wait_ended "at the end of its input" 10
  never_accepted "at the end of its input"
  ! said '^exit 0$' || fail "the prompt ended with 0 at the end of its input"

  # The lock's window goes, and the prompt's with it: the prompt has closed.
  start_prompt "$E2E_TMP/pam"
  wake_prompt
  xdotool type --delay 20 right-secret
  driver destroy
  wait_for 30 said '^closed$' || fail "the prompt did not close with the window it was in"
  wait_ended "without its window"
  never_accepted "without its window"
  stop_prompt
fi

if scenario garbage; then
  start_xvfb
  start_prompt "$E2E_TMP/pam"
  wake_prompt
  # Lines that are no input, and near misses of input (keycode 38 types a letter): none of
  # them may type, click or answer anything.
  long=$(printf 'key P 38 0%.0s' {1..40})
  for line in accepted 'window 1' 'key P 38' 'key P 38 0 ' 'key  P 38 0' 'key X 38 0' \
    'key P 999 0' 'key P 7 0' 'key P 38 70000' 'key P +38 0' 'key P 38 -1' 'button P 1 10 0' \
    'button P 0 10 10 0' 'motion 1 2 3 4' 'motion 40000 2 0' '' "$long" $'key P 38 0\r' \
    $'\x01\x02\xff'; do
    driver "raw $line"
  done
  wait_for 30 all_acked || fail "the prompt did not acknowledge every garbled line"
  never_accepted "after garbage"
  ! ended || fail "garbage ended the prompt: $(cat "$OUT")"
  # Had a garbled line typed anything, the password would now be wrong.
  xdotool type --delay 20 right-secret
  xdotool key Return
  wait_ended "after the right password"
  said '^exit 0$' && said '^accepted$' || fail "garbage spoilt the password: $(cat "$OUT")"
  stop_prompt
fi

# dismiss_failure FAULT: the message that the check could not be made, in a window the prompt
# announced as well; Return takes it away, and the prompt closes, never accepting.
dismiss_failure() {
  wait_for 60 eval '[ "$(said_times "^window ")" -eq 2 ]' ||
    fail "no window for the message after $1: $(cat "$OUT")"
  [ "$(xdotool search --name '^ERROR$' 2>/dev/null | head -n1)" = "$(announced 2)" ] ||
    fail "the message after $1 is not in the window announced"
  wait_for 30 painted "$(announced 2)" || fail "the message after $1 is not painted"
  ! ended || fail "the prompt ended before its message was read, after $1"
  xdotool key Return
  wait_for 30 said '^closed$' || fail "Return did not take the message after $1 away"
  wait_ended "after $1"
  never_accepted "after $1"
}

# check_with FAULT: the right password handed to a check whose PAM module fails so.
check_with() {
  start_xvfb
  start_prompt "$(pam_service "$1-pam" "auth required $FAULTY_PAM $1")"
  wake_prompt
  xdotool type --delay 20 right-secret
  xdotool key Return
}

if scenario crash; then
  check_with crash
  dismiss_failure "a check that crashed"
  stop_prompt
fi

if scenario hang; then
  check_with hang
  # The check runs without the prompt's descriptors: a module cannot answer the lock.
  driver pid
  wait_for 30 said '^pid ' || fail "the driver did not tell the prompt's process"
  prompt_pid=$(grep -m1 -E '^pid ' "$OUT" | cut -d' ' -f2)
  check_pid=
  find_check() {
    local p
    for p in $(cat /proc/"$prompt_pid"/task/*/children 2>/dev/null); do
      if tr '\0' ' ' </proc/"$p"/cmdline | grep -q -- --password-check-child; then check_pid=$p; fi
    done
    [ -n "$check_pid" ]
  }
  wait_for 30 find_check || fail "no check child runs"
  for fd in 3 4; do
    lock_end=$(readlink /proc/"$prompt_pid"/fd/$fd)
    for theirs in /proc/"$check_pid"/fd/*; do
      [ "$(readlink "$theirs")" != "$lock_end" ] ||
        fail "the check child holds the prompt's descriptor $fd ($lock_end)"
    done
  done
  # While the check hangs the prompt takes no keys, but answers for each line all the same:
  # the lock would take it for hung otherwise.
  xdotool type --delay 20 more
  wait_for 30 all_acked || fail "the prompt stopped acknowledging during the check"
  dismiss_failure "a check that hung"
  stop_prompt
fi

# same_picture_as_saver SCALE SCREEN-WIDTH SCREEN-HEIGHT: the saver's prompt over its window
# (tests/tools/prompt_reference.cpp), and the prompt child in the driver's: the same pixels,
# where Qt centres a dialog over its owner. The pointer stands in the middle of the screen, on
# or near OK: a button under it looks hovered in both. Then a click on キャンセル, at the
# bottom right, closes the prompt child: the lock's coordinates are the screen's pixels.
same_picture_as_saver() {
  local scale=$1 screen_width=$2 screen_height=$3
  "$(dirname "$HOSTBIN")/tolvani_prompt_reference" 2>"$E2E_TMP/reference.err" &
  local reference_pid=$!
  E2E_PIDS+=($reference_pid)
  local reference
  reference=$(wait_window "$PROMPT") || fail "the saver's prompt does not come up"
  eval "$(window_geometry "$reference")"
  local size=${WIDTH}x${HEIGHT}
  # Settled: focused, painted, and the same in two pictures running.
  : >"$E2E_TMP/saver-prompt.png"
  reference_settled() {
    focused "$reference" && painted "$reference" || return 1
    screen_shot "$E2E_TMP/now.png" "$size+$X+$Y"
    local same
    same=$(screen_probe "$size+$X+$Y" diff "$E2E_TMP/saver-prompt.png" 2>/dev/null || echo x)
    cp "$E2E_TMP/now.png" "$E2E_TMP/saver-prompt.png"
    [ "$same" = 0 ]
  }
  wait_for 30 reference_settled || fail "the saver's prompt does not settle"
  kill $reference_pid
  wait_exit $reference_pid || fail "the saver's prompt does not end"
  local centred=$(((screen_width / scale / 2 - WIDTH / scale / 2 - 10) * scale))
  centred+=+$(((screen_height / scale / 2 - HEIGHT / scale / 2 - 40) * scale))
  [ "$X+$Y" = "$centred" ] || fail "the saver's prompt stands at $X+$Y, not at $centred"

  start_prompt "$E2E_TMP/pam"
  wake_prompt
  # The lock may give the X focus to the prompt and take it back: the prompt stays active
  # (that it does not turn inactive can only be seen by waiting).
  driver "focus $(announced 1)"
  driver focus
  settle 1
  eval "$(prompt_geometry)"
  [ "${WIDTH}x${HEIGHT}+$X+$Y" = "$size+$centred" ] ||
    fail "the prompt child stands at ${WIDTH}x${HEIGHT}+$X+$Y, not at $size+$centred"
  # Painted is not yet finished: the first paint may come before the prompt is active.
  differ=
  looks_the_same() {
    differ=$(screen_probe "$size+$X+$Y" diff "$E2E_TMP/saver-prompt.png")
    [ "$differ" -eq 0 ]
  }
  wait_for 30 looks_the_same ||
    fail "$differ pixels of the prompt child differ from the saver's prompt"
  xdotool type --delay 20 right-secret
  xdotool mousemove $((X + WIDTH - 50 * scale)) $((Y + HEIGHT - 25 * scale)) click 1
  wait_for 30 said '^closed$' || fail "a click on キャンセル did not close the prompt"
  wait_ended "after キャンセル"
  never_accepted "after キャンセル"
  stop_prompt
}

if scenario picture; then
  start_xvfb
  same_picture_as_saver 1 1024 768
fi

if scenario hidpi; then
  start_xvfb 1280x720 -wr
  echo 'Xft.dpi: 192' | xrdb -nocpp -merge
  same_picture_as_saver 2 1280 720
fi

if scenario memory; then
  # The typed text lives in the field's locked buffer only: never as a QString (UTF-16), and
  # in UTF-8 once at most.
  start_xvfb
  start_prompt "$E2E_TMP/pam"
  wake_prompt
  secret=Zq7-typed-Xw4
  xdotool type --delay 20 "$secret"
  wait_for 30 all_acked || fail "the prompt left lines unacknowledged"
  driver "scan $secret"
  wait_for 30 said '^scan ' || fail "the driver did not scan"
  found=$(grep -E '^scan ' "$OUT" | tail -n1)
  if [ "$found" = "scan unreadable" ]; then
    echo "note: the prompt's memory cannot be read here (no CAP_SYS_PTRACE); not scanned"
  else
    read -r _ utf8 utf16 <<<"$found"
    [ "$utf16" -eq 0 ] || fail "the typed text stands $utf16 times in UTF-16 in the prompt's memory"
    [ "$utf8" -le 1 ] || fail "the typed text stands $utf8 times in UTF-8 in the prompt's memory"
    [ "$utf8" -eq 1 ] || fail "the scan did not find the field's own copy: it proves nothing"
  fi
  xdotool key Escape
  wait_ended "after Escape"
  stop_prompt
fi
echo "PASS"
