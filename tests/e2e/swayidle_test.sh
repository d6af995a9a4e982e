#!/usr/bin/env bash
# The README's swayidle line under headless sway: after the first timeout the saver shows;
# at the lock's timeout swaylock locks the session while the saver shows, without waiting for
# the user to come back; the saver makes way for the locker.
source "$(dirname "$0")/lib.sh"
BIN=$1
PROBE=$3
for tool in swayidle swaylock; do
  command -v $tool >/dev/null || fail "$tool is not installed (scripts/setup.sh test installs it)"
done
source "$(dirname "$0")/sway_lib.sh"

src=$(cd "$(dirname "$0")/../.." && pwd)
line=$(grep -m1 -E "^ +swayidle .*'tolvani /s" "$src/README.md" | sed 's/^ *//') ||
  fail "no swayidle line in the README"
# Its times shortened to seconds, its programs the copies that the clean-up knows, the lock
# in a colour that neither the show nor the background has.
cp "$(command -v swayidle)" "$(command -v swaylock)" "$WL_TMP/"
recipe=$(sed -e 's/timeout 600 /timeout 2 /' -e 's/timeout 900 /timeout 8 /' \
  -e "s|^swayidle |$WL_TMP/swayidle |" -e "s|'tolvani |'$WL_TMP/run-saver.sh |" \
  -e "s|'swaylock \(.*\)-c 000000'|'$WL_TMP/swaylock \1-c 0000ff'|" <<<"$line")
[[ $recipe == *"timeout 2 '$WL_TMP/run-saver.sh /s"*"timeout 8 '$WL_TMP/swaylock "*"-c 0000ff'"* ]] ||
  fail "the README's line is not the recipe this test knows: $line"
printf '#!/bin/sh\nexec %s >%s 2>&1\n' "$recipe" "$WL_TMP/out/swayidle.log" >"$WL_TMP/idle.sh"
chmod 0755 "$WL_TMP/idle.sh"
rm -f "$WL_TMP/out/status"
as_user swaymsg exec "$WL_TMP/idle.sh" >/dev/null || fail "swaymsg exec failed"

# The saver, at the first timeout.
saver_up() { [ -n "$(saver_windows)" ] || saver_ended; }
wait_for 60 saver_up || saver_fail "the saver did not start at the first timeout"
# The lock at its own timeout, with nobody at the machine: swayidle does not wait for the
# saver to end.
locker_pid() { pgrep -o -u "$WL_USER" -f "^$WL_TMP/swaylock"; }
wait_for 60 locker_pid >/dev/null || saver_fail "swaylock did not start while the saver ran"
# The moment the locker started, in whole seconds since the epoch, from /proc.
started=$(awk -v boot="$(awk '/^btime/ { print $2 }' /proc/stat)" -v hz="$(getconf CLK_TCK)" \
  '{ sub(/.*\) /, ""); print int(boot + $20 / hz) }' "/proc/$(locker_pid)/stat")
locked() {
  output_shot HEADLESS-1 "$E2E_TMP/first.png" && output_shot HEADLESS-2 "$E2E_TMP/second.png" &&
    [ "$("$PROBE" "$E2E_TMP/first.png" count 0 0 255)" -eq $((1024 * 600)) ] &&
    [ "$("$PROBE" "$E2E_TMP/second.png" count 0 0 255)" -eq $((800 * 600)) ]
}
wait_for 60 locked || saver_fail "the locker does not cover both outputs"
# The locker takes the keyboard: the saver ends, as on any loss of activation, so that the
# desktop, not the saver, is there after the unlock.
wait_saver_end || saver_fail "the saver did not end when the session was locked"
[ "$SAVER_STATUS" -eq 0 ] || saver_fail "the saver ended with $SAVER_STATUS"
[ $(($(cat "$WL_TMP/out/ended") / 1000000000)) -ge "$started" ] ||
  fail "the saver had ended before the locker started"
locker_pid >/dev/null || fail "the locker ended: $(cat "$WL_TMP/out/swayidle.log")"
echo "swayidle: all checks passed"
