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

# Starts Xvfb on a free display (chosen by the server itself) and exports DISPLAY.
start_xvfb() {
  local size=${1:-1024x768}
  shift || true
  local fdfile="$E2E_TMP/display"
  # A file left by an earlier server would name a display that is gone.
  rm -f "$fdfile"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp "$@" 3>"$fdfile" 2>"$E2E_TMP/xvfb.log" &
  E2E_PIDS+=($!)
  local i
  for i in $(seq 1 100); do
    if [ -s "$fdfile" ]; then
      export DISPLAY=":$(head -n1 "$fdfile")"
      return 0
    fi
    sleep 0.1
  done
  fail "Xvfb did not start: $(cat "$E2E_TMP/xvfb.log")"
}

# Waits up to $2 seconds (default 10) for process $1 to end; its status in E2E_STATUS.
wait_exit() {
  local pid=$1 limit=${2:-10} i
  for i in $(seq 1 $((limit * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      set +e
      wait "$pid"
      E2E_STATUS=$?
      set -e
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The id of the first visible window named exactly $1, waiting up to 10 s.
wait_window() {
  local name=$1 i id
  for i in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The colour of pixel (x, y) of the whole screen as "r,g,b".
screen_pixel() {
  xwd -root -silent | convert xwd:- -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:
}

# The pixels of a region of the screen as lines "x y r g b" (region-relative coordinates).
region_pixels() {
  local w=$1 h=$2 x=$3 y=$4
  xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage -depth 8 txt:- |
    sed -n 's/^\([0-9]*\),\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4 \5/p'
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
