# Shared by the soak scripts: sourced after `cd` to the checkout.
source tests/sanitizers/env.sh
# Freed memory waits in the sanitizer's quarantine, 256 MB of it by default, which would look
# like growth; a small one leaves the live memory to compare.
export ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=4:thread_local_quarantine_size_kb=64"

# Points the configuration at folder $1 and writes there a user file of 200 sayings and the
# settings of a random erase after every saying; further arguments are more settings lines.
soak_fixture() {
  local work=$1
  shift
  export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" HOME="$work"
  mkdir -p "$XDG_CONFIG_HOME/Tolvani_Saver"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  local i
  for i in $(seq 1 200); do
    printf '自分の言葉その%d、長く続けて書いてみる。\r\n人物%d\r\n' "$i" "$i"
  done | iconv -f UTF-8 -t CP932 >"$work/sayings.txt"
  { printf '[Config]\nemode=8\nnumber=1\nref=%s\n' "$work/sayings.txt"; printf '%s\n' "$@"; } \
    >"$XDG_CONFIG_HOME/Tolvani_Saver/ScreenSaver.conf"
}
