# Shared by the high-DPI checks: a saying of 60 squares (CP932 81 A1) in flat letters, then an
# unknown erase effect that keeps it, so that the picture settles with two lines of squares one
# line height apart; and the check that they were drawn at 12 points in device pixels.

# write_squares_settings CONFIG_HOME: the settings and the sayings file for that picture.
write_squares_settings() {
  local config=$1
  mkdir -p "$config/Tolvani_Saver"
  printf '\x81\xa1%.0s' $(seq 60) >"$config/squares.txt"
  printf '\r\nP\r\n' >>"$config/squares.txt"
  printf '[Config]\nspeed=10\nnumber=1\nemode=9\nrelief=0\noriginal=1\nref=%s\n' \
    "$config/squares.txt" >"$config/Tolvani_Saver/ScreenSaver.conf"
  chmod a+r "$config/squares.txt" "$config/Tolvani_Saver/ScreenSaver.conf"
}

# wait_squares_settled SHOT-COMMAND FILE: takes shots into FILE until they show the squares
# and stop changing.
wait_squares_settled() {
  SQUARES_SHOT=$1 SQUARES_FILE=$2 SQUARES_PREVIOUS="" SQUARES_NOW=""
  squares_settled() {
    "$SQUARES_SHOT" "$SQUARES_FILE"
    SQUARES_NOW=$("$PROBE" "$SQUARES_FILE" bands 40 300 | tr '\n' ' ')
    [ -n "$SQUARES_NOW" ] && [ "$SQUARES_NOW" = "$SQUARES_PREVIOUS" ] && return 0
    SQUARES_PREVIOUS=$SQUARES_NOW
    return 1
  }
  wait_for 60 squares_settled || fail "the show did not settle: $SQUARES_NOW"
}

# check_sharp_squares FILE WHAT: the squares' lines start 32 pixels apart (12 points at 192
# dpi), and the picture was drawn at that size: a stretched one has every 2 x 2 block of one
# colour.
check_sharp_squares() {
  local file=$1 what=$2 top1 bottom1 top2 bottom2 lit mixed
  { read -r top1 bottom1 && read -r top2 bottom2; } < <("$PROBE" "$file" bands 40 300) ||
    fail "$what: fewer than two lines of squares"
  [ $((top2 - top1)) -eq 32 ] || fail "$what: lines $top1 and $top2 are not 32 pixels apart"
  [ $((bottom1 - top1)) -eq $((bottom2 - top2)) ] || fail "$what: lines of unequal height"
  [ $((bottom1 - top1)) -ge 20 ] || fail "$what: squares $((bottom1 - top1 + 1)) pixels high"
  read -r lit mixed < <("$PROBE" "$file" blocks)
  [ "$mixed" -gt $((lit / 10)) ] || fail "$what: pixel-doubled ($mixed of $lit blocks mixed)"
}
