# Shared by the end-to-end scripts: a private X server and private configuration folders.
# Source it, then call start_xvfb [WxH] [extra Xvfb options...].

set -euo pipefail

E2E_TMP=$(mktemp -d)
export XDG_CONFIG_HOME="$E2E_TMP/config"
export XDG_CONFIG_DIRS="$E2E_TMP/system"
export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
export HOME="$E2E_TMP/home"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CONFIG_DIRS" "$HOME"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# xdotool reads window names and typed text in the locale's character set: in a bare
# environment (no locale at all) it never finds a Japanese title. Only the character type
# changes, so that the language of the program's messages stays the caller's.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  if [ -n "${LC_ALL:-}" ]; then
    export LANG=$LC_ALL
    unset LC_ALL
  fi
  export LC_CTYPE=C.UTF-8
fi
E2E_PIDS=()

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A script of independent scenarios names them in a line "# Scenarios: NAME...", and CMake
# makes a test of each, so that they run in parallel: that test gets the scenario's name as
# the script's fourth argument. Run without one, the script runs them all.
E2E_SCENARIO=${4:-}
if [ -n "$E2E_SCENARIO" ]; then
  grep -m1 '^# Scenarios:' "$0" | grep -qw -- "$E2E_SCENARIO" ||
    fail "$0 has no scenario '$E2E_SCENARIO'"
fi

# scenario NAME: whether this run takes in scenario NAME.
scenario() {
  [ -z "$E2E_SCENARIO" ] || [ "$E2E_SCENARIO" = "$1" ]
}

# Every wait below is on the event it needs and ends as soon as that event comes; the limits
# are generous because a loaded machine (a parallel build, two cores, the sanitizers) makes
# every step many times slower, and a limit is only there so that a broken run ends.

# wait_for LIMIT COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails after LIMIT
# seconds.
wait_for() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  while :; do
    if "$@"; then return 0; fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Starts Xvfb on a free display (chosen by the server itself) and exports DISPLAY. -noreset:
# by default the server resets when its last client leaves, and a program that connects
# during the reset is refused (Qt then aborts), which happened between two runs of a script.
start_xvfb() {
  local size=${1:-1024x768}
  shift || true
  local fdfile="$E2E_TMP/display"
  rm -f "$fdfile"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset "$@" 3>"$fdfile" 2>"$E2E_TMP/xvfb.log" &
  E2E_PIDS+=($!)
  wait_for 60 test -s "$fdfile" || fail "Xvfb did not start: $(cat "$E2E_TMP/xvfb.log")"
  export DISPLAY=":$(head -n1 "$fdfile")"
}

# wait_exit PID [LIMIT]: waits up to LIMIT seconds (default 60) for process PID, a child of
# this shell, to end; its status in E2E_STATUS.
wait_exit() {
  local pid=$1 limit=${2:-60}
  wait_for "$limit" eval "! kill -0 $pid 2>/dev/null" || return 1
  set +e
  wait "$pid"
  E2E_STATUS=$?
  set -e
  return 0
}

# wait_window NAME [LIMIT]: prints the id of the first visible window named exactly NAME,
# waiting up to LIMIT seconds (default 60).
wait_window() {
  local name=$1 limit=${2:-60} id=
  find_window() {
    id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ]
  }
  wait_for "$limit" find_window || return 1
  echo "$id"
}

# wait_file FILE [LIMIT]: waits up to LIMIT seconds (default 60) for FILE to exist and hold
# something.
wait_file() {
  wait_for "${2:-60}" test -s "$1"
}

# input_until_exit PID LIMIT XDOTOOL-ARGS...: sends the input again every second until process
# PID ends (at most LIMIT seconds); its status in E2E_STATUS. For input that must end a
# program whose window may not take input yet when the first one is sent.
input_until_exit() {
  local pid=$1 limit=$2
  shift 2
  local deadline=$((SECONDS + limit))
  while :; do
    xdotool "$@" 2>/dev/null || true
    if wait_exit "$pid" 1; then return 0; fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
  done
}

# settle SECONDS: only for checks that something does NOT happen (the show is not ended by a
# move, a window does not show above the saver). A loaded machine can only make such a check
# weaker, never make it fail; every check that something does happen waits for it instead.
settle() {
  sleep "$1"
}

# The pixels are read by the picture probe (tests/tools/picture_probe.cpp; its comment lists
# what it measures and the pixel classes), straight from the X server. Every script is run
# with the saver, the host window and the probe as its arguments, and sources this file with
# them.
PICTURE_PROBE=${3:-}

# screen_probe [WxH+X+Y] MEASURE [ARGS...]: the probe on the screen, or on that region of it
# (coordinates then region-relative).
screen_probe() {
  [ -x "$PICTURE_PROBE" ] || fail "no picture probe: the scripts take it as their third argument"
  local crop=()
  if [[ ${1:-} =~ ^[0-9]+x[0-9]+\+[0-9]+\+[0-9]+$ ]]; then
    crop=(-crop "$1")
    shift
  fi
  "$PICTURE_PROBE" x11 "${crop[@]}" "$@"
}

# The colour of pixel (x, y) of the whole screen as "r,g,b".
screen_pixel() {
  screen_probe pixel "$1" "$2"
}

# region_count W H X Y CLASS...: how many pixels of the region are of each pixel CLASS, on
# one line, from one picture.
region_count() {
  local w=$1 h=$2 x=$3 y=$4
  shift 4
  screen_probe "${w}x${h}+${x}+${y}" count "$@"
}

# The pixels of a region of the screen as lines "x y r g b" (region-relative coordinates).
region_pixels() {
  screen_probe "${1}x${2}+${3}+${4}" pixels
}

# screen_shot FILE [WxH+X+Y]: the screen, or that region of it, into FILE (a .png), for
# several measures of one picture.
screen_shot() {
  screen_probe ${2:+"$2"} save "$1"
}

# Starts the test host window (WxH at 10,10) as a coprocess; its id in HOST_ID.
start_host() {
  coproc HOST { "$HOSTBIN" "$1" "$2"; }
  E2E_PIDS+=($HOST_PID)
  read -r HOST_ID <&"${HOST[0]}"
}

host_command() {
  echo "$*" >&"${HOST[1]}"
  local reply
  read -r reply <&"${HOST[0]}"
}

# sanitizer_env_for DIR: SANITIZER_ENV, the sanitizer run's settings (if any) for a command
# started with env -i as another user; the suppressions go along as a copy in DIR, which that
# user can read.
sanitizer_env_for() {
  SANITIZER_ENV=()
  local var value
  for var in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -n "${!var:-}" ] || continue
    value=${!var}
    if [ "$var" = LSAN_OPTIONS ] && [[ $value =~ suppressions=([^:]*) ]]; then
      cp "${BASH_REMATCH[1]}" "$1/lsan.supp"
      chmod 0644 "$1/lsan.supp"
      value=${value/${BASH_REMATCH[1]}/$1/lsan.supp}
    fi
    # Qt's Wayland plugins are built without frame pointers: the slow unwinder finds the
    # system library behind a leak, where the fast one stops at the plugin and no suppression
    # can match.
    [ "$var" = ASAN_OPTIONS ] && value+=:fast_unwind_on_malloc=0
    SANITIZER_ENV+=("$var=$value")
  done
}
