#!/usr/bin/env bash
# Renders the same cases with two builds of the saver and compares the pictures byte for byte:
# a change to the drawing that should leave every pixel alone is checked with it against the
# build before the change. Cases: all nine transitions, screens from 320x240 to 3840x2160, font
# sizes 8 to 72 points, bold on and off, relief on and off, 96 and 192 dpi, several seeds, and
# tick counts that land before, in and after the first wipes; then every tick of one whole
# wipe of each transition. A manual check, not part of the tests.
#
#   bench/render-compare.sh BEFORE_BINARY AFTER_BINARY [parallel jobs, default 3]
# Prints one line per picture that differs and the count of cases; ends non-zero on a difference.
set -euo pipefail

before=${1:?the build before: path to its tolvani}
after=${2:?the build after: path to its tolvani}
jobs=${3:-3}
for bin in "$before" "$after"; do
  [ -x "$bin" ] || { echo "No saver at $bin" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One case a line: effect fontsize weight relief number size dpi seed ticks.
cases="$work/cases"
: >"$cases"
sizes=(640x480 1280x720 1920x1080 3840x2160 1001x757)
seeds=(1 7 132 4242 31337)
fontsizes=(8 12 24 36 60 72)
n=0
for effect in 0 1 2 3 4 5 6 7 8; do
  for fontsize in "${fontsizes[@]}"; do
    for weight in 400 700; do
      for relief in 0 1; do
        size=${sizes[$((n % ${#sizes[@]}))]}
        seed=${seeds[$(((n / 3) % ${#seeds[@]}))]}
        dpi=96
        [ $((n % 4)) -eq 3 ] && dpi=192
        # Two sayings a screen wipe after about 50 ticks, seven after about 150: the counts
        # fall before, inside and after the wipes.
        if [ $((n % 2)) -eq 0 ]; then
          for ticks in 40 55 60 66 140; do
            echo "$effect $fontsize $weight $relief 2 $size $dpi $seed $ticks" >>"$cases"
          done
        else
          for ticks in 150 156 161 220 300; do
            echo "$effect $fontsize $weight $relief 7 $size $dpi $seed $ticks" >>"$cases"
          done
        fi
        n=$((n + 1))
      done
    done
  done
done
# The pixel audit's bold case: 72 points at 96 dpi, two wipes in.
for ticks in 590 683; do
  echo "0 72 700 1 7 1280x720 96 132 $ticks" >>"$cases"
done
# 48 points on both sides of where the masks start: 64 pixels at 96 dpi, 128 at 192; flat and
# relief, bold and not, each with two and seven sayings.
for dpi in 96 192; do
  for weight in 400 700; do
    for relief in 0 1; do
      for ticks in 20 40 61 150 161; do
        echo "$((ticks % 9)) 48 $weight $relief 2 1920x1080 $dpi 7 $ticks" >>"$cases"
        echo "$((ticks % 9)) 48 $weight $relief 7 1280x720 $dpi 132 $ticks" >>"$cases"
      done
    done
  done
done
# Every tick of the first wipe of each transition, on a small screen, with bold large letters.
for effect in 0 1 2 3 4 5 6 7; do
  for ticks in $(seq 48 72); do
    echo "$effect 36 700 1 2 480x360 96 5 $ticks" >>"$cases"
  done
done

render_case() {
  local index=$1 effect=$2 fontsize=$3 weight=$4 relief=$5 number=$6 size=$7 dpi=$8 seed=$9
  local ticks=${10} dir="$work/case$1" which
  mkdir -p "$dir/config/Tolvani_Saver"
  chmod 700 "$dir"
  printf '[Config]\nemode=%s\nfontsize=%s\nbold=%s\nrelief=%s\nnumber=%s\nref=%s\n' \
    "$effect" "$fontsize" "$weight" "$relief" "$number" "$dir/none.txt" \
    >"$dir/config/Tolvani_Saver/ScreenSaver.conf"
  for which in before after; do
    local bin=$BEFORE
    [ "$which" = after ] && bin=$AFTER
    env -i PATH="$PATH" HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir" \
      "$bin" --render "$dir/$which.png" --ticks "$ticks" --size "$size" --dpi "$dpi" \
      --seed "$seed" >/dev/null 2>"$dir/$which.err" || {
      echo "FAILED $which: $*: $(cat "$dir/$which.err")"
      return 0
    }
  done
  if cmp -s "$dir/before.png" "$dir/after.png"; then
    echo "same"
  else
    echo "DIFFERS emode=$effect fontsize=$fontsize bold=$weight relief=$relief number=$number" \
      "--size $size --dpi $dpi --seed $seed --ticks $ticks"
  fi
  rm -rf "$dir"
}
export -f render_case
export BEFORE=$before AFTER=$after work

echo "Rendering $(wc -l <"$cases") cases with both builds ($jobs at a time) ..." >&2
nl -ba -w1 -s' ' "$cases" | xargs -P "$jobs" -L 1 bash -c 'render_case "$@"' _ >"$work/results"
same=$(grep -c '^same$' "$work/results" || true)
grep -v '^same$' "$work/results" || true
total=$(wc -l <"$cases")
echo "$same of $total pictures the same byte for byte."
[ "$same" -eq "$total" ]
