#!/usr/bin/env bash
# The whole saver against the savers that Linux users already have, side by side: this saver
# in full screen (/s) and in the root window (-root, as XScreenSaver and xsecurelock run it),
# XScreenSaver's phosphor and noseguy (-root), and the floor (bench/floor_saver.cpp), all at
# once, each on its own Xvfb, at 1920x1080, 3840x2160 and 7680x4320. Every program runs under
# the same load as the others: whatever else the machine does weighs on all of them alike. Counting starts a second after the start
# (start-up is not counted) and lasts the given time; for each it adds the CPU seconds of the
# program and of its own X server. Several runs; it prints min / median / max of every ratio,
# and the peak memory of this saver at each size. A manual benchmark: not part of the tests.
#
#   bench/cpu-vs-peers.sh [path/to/tolvani] [seconds per run, default 30] [runs, default 3]
#   WAYLAND=only bench/cpu-vs-peers.sh ...   the saver on Wayland against X11 only
#   BEFORE=path/to/an/older/tolvani bench/cpu-vs-peers.sh ...   the older build beside the others
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
saver=${1:-$root/build/tolvani}
seconds=${2:-30}
runs=${3:-3}
hacks=/usr/libexec/xscreensaver
# SIZES="3840x2160" measures one size only.
read -r -a sizes <<<"${SIZES:-1920x1080 3840x2160 7680x4320}"

for bin in "$saver" ${BEFORE:+"$BEFORE"}; do
  if [ ! -x "$bin" ]; then
    echo "No saver at $bin: build it first (cmake --build build)." >&2
    exit 1
  fi
done

# The peers come from Debian's packages; install them here when missing, so that the test
# command never pulls them in.
need=()
command -v Xvfb >/dev/null || need+=(xvfb)
if [ ! -x "$hacks/phosphor" ] || [ ! -x "$hacks/noseguy" ]; then
  need+=(xscreensaver-data xscreensaver-data-extra)
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

source "$(dirname "$0")/measure_lib.sh"

# ---- Wayland against X11 -------------------------------------------------------------------
# The saver in /s on Wayland (a headless sway of its own, one output, pixman) against the same
# saver on an Xvfb of the same size, side by side, with an idle sway beside them: the cost of
# Wayland is saver + its sway − the idle sway, that of X11 saver + Xvfb. Also the wakeups of
# each saver (context switches of all its threads) and the peak memory of the Wayland saver.
# sway refuses to run as root: as root it and its client run as nobody.
wayland_vs_x11() {
  if ! command -v sway >/dev/null; then
    echo "No sway: the Wayland comparison needs scripts/setup.sh test." >&2
    return 1
  fi
  local wl=$tmp/wayland user size run name socket p x idle w h display
  local -A pid sway_pid
  user=$(id -un)
  [ "$(id -u)" -eq 0 ] && user=nobody
  mkdir -p "$wl"
  chmod 0755 "$tmp" "$wl"
  cp "$saver" "$wl/tolvani"
  chmod 0755 "$wl/tolvani"
  as_sway_user() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u "$user" -- "$@"; else "$@"; fi
  }
  # Context switches of every thread of a process: each one is a wakeup, or a preemption.
  switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
      awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }'
  }
  local results=$tmp/wayland-results
  : >"$results"
  for size in "${sizes[@]}"; do
    for run in $(seq "$runs"); do
      echo "Run $run of $runs at $size: Wayland, X11 and an idle sway for $seconds s ..." >&2
      for name in busy idle; do
        rm -rf "${wl:?}/$name"
        mkdir -p "$wl/$name/runtime" "$wl/$name/home" "$wl/$name/config"
        chmod 0700 "$wl/$name/runtime"
        printf 'output HEADLESS-1 resolution %s position 0 0\nxwayland disable\n' "$size" \
          >"$wl/$name/sway.conf"
        chmod -R a+rX "$wl/$name"
        [ "$(id -u)" -eq 0 ] && chown -R "$user" "$wl/$name"
        as_sway_user env -i PATH=/usr/bin:/bin HOME="$wl/$name/home" \
          XDG_RUNTIME_DIR="$wl/$name/runtime" WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 \
          WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$wl/$name/sway.conf" \
          >"$wl/$name.log" 2>&1 &
        pids+=("$!")
      done
      for name in busy idle; do
        socket=
        for _ in $(seq 100); do
          socket=$(find "$wl/$name/runtime" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' |
            head -n1)
          [ -n "$socket" ] && break
          sleep 0.1
        done
        [ -n "$socket" ] || { echo "sway did not start: $(tail -n3 "$wl/$name.log")" >&2; return 1; }
        sway_pid[$name]=$(pgrep -u "$user" -f "^sway -c $wl/$name/sway.conf" | head -n1)
        [ "$name" = busy ] || continue
        as_sway_user env -i PATH=/usr/bin:/bin HOME="$wl/$name/home" \
          XDG_RUNTIME_DIR="$wl/$name/runtime" XDG_CONFIG_HOME="$wl/$name/config" \
          WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$wl/tolvani" /s \
          >"$wl/saver.log" 2>&1 &
        pids+=("$!")
      done
      # The X11 side: the saver on an Xvfb of its own, as the peers' comparison runs it.
      start_xvfb x11 "$size"
      pid[xvfb]=$xvfb_pid
      display=$(xvfb_display x11) || return 1
      mkdir -p "$tmp/home-x11/config" "$tmp/home-x11/runtime"
      chmod 700 "$tmp/home-x11/runtime"
      env DISPLAY="$display" HOME="$tmp/home-x11" \
        XDG_CONFIG_HOME="$tmp/home-x11/config" XDG_RUNTIME_DIR="$tmp/home-x11/runtime" \
        "$saver" /s >"$tmp/x11-saver.log" 2>&1 &
      pid[x11]=$!
      pids+=("$!")
      sleep 1
      pid[wayland]=$(pgrep -u "$user" -f "^$wl/tolvani /s" | head -n1)
      for name in wayland x11; do
        if [ -z "${pid[$name]}" ] || ! kill -0 "${pid[$name]}" 2>/dev/null; then
          echo "the $name saver ended early:" >&2
          cat "$wl/saver.log" "$tmp/x11-saver.log" >&2
          return 1
        fi
      done
      local -A t0 s0
      for name in wayland x11 xvfb; do t0[$name]=$(cpu_ns "${pid[$name]}"); done
      for name in busy idle; do t0[sway-$name]=$(cpu_ns "${sway_pid[$name]}"); done
      for name in wayland x11; do s0[$name]=$(switches "${pid[$name]}"); done
      sleep "$seconds"
      p=$(($(cpu_ns "${pid[wayland]}") - t0[wayland]))
      w=$(($(cpu_ns "${sway_pid[busy]}") - t0[sway-busy]))
      idle=$(($(cpu_ns "${sway_pid[idle]}") - t0[sway-idle]))
      x=$(($(cpu_ns "${pid[x11]}") - t0[x11] + $(cpu_ns "${pid[xvfb]}") - t0[xvfb]))
      h=$(awk '/^VmHWM:/ { print $2 }' "/proc/${pid[wayland]}/status")
      awk -v s="$size" -v r="$run" -v p="$p" -v w="$w" -v i="$idle" -v x="$x" -v k="$h" \
        -v hz=1e9 -v sec="$seconds" \
        -v ws="$(($(switches "${pid[wayland]}") - s0[wayland]))" \
        -v xs="$(($(switches "${pid[x11]}") - s0[x11]))" 'BEGIN {
          printf "%s %s %.3f %.3f %.3f %.2f %s %.1f %.1f\n", s, r, p / hz, (p + w - i) / hz,
            x / hz, (x > 0 ? (p + w - i) / x : 0), k, ws / sec, xs / sec }' >>"$results"
      for name in wayland x11 xvfb; do kill "${pid[$name]}" 2>/dev/null || true; done
      for name in busy idle; do kill "${sway_pid[$name]}" 2>/dev/null || true; done
      for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
      pids=()
    done
  done
  echo
  echo "Wayland (saver + its sway − an idle sway) against X11 (saver + Xvfb), /s, $seconds s," \
    "$runs runs side by side"
  for size in "${sizes[@]}"; do
    echo "$size (min median max):"
    column_of() { awk -v s="$size" -v c="$1" '$1 == s { print $c }' "$results" | spread; }
    printf '  %-40s %s\n' "CPU s, Wayland saver alone" "$(column_of 3)" \
      "CPU s, Wayland: saver + sway - idle sway" "$(column_of 4)" \
      "CPU s, X11: saver + Xvfb" "$(column_of 5)" \
      "Wayland : X11 (target <= 1.5)" "$(column_of 6)" \
      "wakeups a second, Wayland saver" "$(column_of 8)" \
      "wakeups a second, X11 saver" "$(column_of 9)"
    w=${size%x*}
    h=${size#*x}
    awk -v k="$(awk -v s="$size" '$1 == s && $7 > m { m = $7 } END { print m }' "$results")" \
      -v w="$w" -v h="$h" 'BEGIN { f = w * h * 4 / 1048576; b = 2 * f + 40; p = k / 1024
      printf "  peak memory of the Wayland saver (VmHWM): %.1f MiB; X11 budget %.1f: %s\n",
        p, b, (p <= b ? "within" : "OVER") }'
  done
}

# WAYLAND=only runs the Wayland comparison alone, WAYLAND=no leaves it out.
if [ "${WAYLAND:-yes}" = only ]; then
  wayland_vs_x11
  exit
fi

names=(saver-s saver-root phosphor noseguy)
labels=("tolvani /s" "tolvani -root" "phosphor -root" "noseguy -root")
commands=("$saver /s" "$saver -root" "$hacks/phosphor -root" "$hacks/noseguy -root")
peers=(phosphor noseguy)
# With BEFORE, an older build runs beside the others the same way, in both modes.
mine=(saver-s saver-root)
if [ -n "${BEFORE:-}" ]; then
  names+=(before-s before-root)
  labels+=("before /s" "before -root")
  commands+=("$BEFORE /s" "$BEFORE -root")
  mine+=(before-s before-root)
fi
# The floor (bench/floor_saver.cpp, built beside the saver): a wakeup every 100 ms that puts
# one character's small picture through MIT-SHM, the least a show of this kind costs.
floor=${FLOOR:-$(dirname "$saver")/tolvani-floor}
if [ -x "$floor" ]; then
  names+=(floor)
  labels+=("floor")
  commands+=("$floor")
  peers+=(floor)
else
  echo "No floor program at $floor (cmake --build build --target tolvani-floor): left out." >&2
fi
declare -A program_pid x_pid

# Starts every program on an X server of its own, all at once.
start_all() {
  local size=$1 i name display home
  for name in "${names[@]}"; do
    start_xvfb "$name" "$size"
    x_pid[$name]=$xvfb_pid
  done
  for i in "${!names[@]}"; do
    name=${names[$i]}
    display=$(xvfb_display "$name") || exit 1
    home="$tmp/home-$name"
    rm -rf "$home"
    mkdir -p "$home/config" "$home/runtime"
    chmod 700 "$home/runtime"
    # A fresh home: default settings, no user sayings file.
    # shellcheck disable=SC2086  # the command line is split on purpose
    env DISPLAY="$display" HOME="$home" XDG_CONFIG_HOME="$home/config" \
      XDG_RUNTIME_DIR="$home/runtime" ${commands[$i]} >"$tmp/$name.log" 2>&1 &
    program_pid[$name]=$!
    pids+=("$!")
  done
}

stop_all() {
  local name
  for name in "${names[@]}"; do kill "${program_pid[$name]}" "${x_pid[$name]}" 2>/dev/null || true; done
  for name in "${names[@]}"; do
    wait "${program_pid[$name]}" 2>/dev/null || true
    wait "${x_pid[$name]}" 2>/dev/null || true
  done
  pids=()
}

alive_or_fail() {
  if ! kill -0 "${program_pid[$1]}" 2>/dev/null; then
    echo "$1 ended early; its output:" >&2
    cat "$tmp/$1.log" >&2
    exit 1
  fi
}

# Lines "size run name program_s x_s total_s peak_kib" for every run.
results="$tmp/results"
: >"$results"
for size in "${sizes[@]}"; do
  for run in $(seq "$runs"); do
    echo "Run $run of $runs at $size: all ${#names[@]} programs for $seconds s ..." >&2
    start_all "$size"
    sleep 1
    declare -A p0 x0
    for name in "${names[@]}"; do
      alive_or_fail "$name"
      p0[$name]=$(cpu_ns "${program_pid[$name]}")
      x0[$name]=$(cpu_ns "${x_pid[$name]}")
    done
    sleep "$seconds"
    for name in "${names[@]}"; do
      alive_or_fail "$name"
      p=$(($(cpu_ns "${program_pid[$name]}") - p0[$name]))
      x=$(($(cpu_ns "${x_pid[$name]}") - x0[$name]))
      peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/${program_pid[$name]}/status")
      awk -v s="$size" -v r="$run" -v n="$name" -v p="$p" -v x="$x" -v k="$peak" 'BEGIN {
        printf "%s %s %s %.4f %.4f %.4f %s\n", s, r, n, p / 1e9, x / 1e9, (p + x) / 1e9, k
      }' >>"$results"
    done
    stop_all
  done
done

echo
echo "Machine: $(nproc) CPUs, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "CPU seconds (the scheduler's count, all threads) over $seconds s, program + its X server;" \
  "$runs runs side by side"
for size in "${sizes[@]}"; do
  echo
  echo "$size: CPU s of program + X server (min median max)"
  for i in "${!names[@]}"; do
    printf '  %-16s %s\n' "${labels[$i]}" \
      "$(awk -v s="$size" -v n="${names[$i]}" '$1 == s && $3 == n { print $6 }' "$results" | spread)"
  done
  echo "$size: ratios of the same run (min median max)"
  for one in "${mine[@]}"; do
    for peer in "${peers[@]}"; do
      label="${one%-*} ${one##*-} : $peer"
      label=${label/saver /tolvani }
      label=${label/ s :/ \/s :}
      label=${label/ root :/ -root :}
      printf '  %-26s %s\n' "$label" "$(awk -v s="$size" -v a="$one" -v b="$peer" '
        $1 == s && $3 == a { mine[$2] = $6 } $1 == s && $3 == b { peer[$2] = $6 }
        END { for (r in mine) if (peer[r] > 0) printf "%.4f\n", mine[r] / peer[r] }' "$results" |
        spread)"
    done
  done
  # Programs started in the same second show the same sayings and transitions: the build
  # against the one before in the same run is the steadier figure.
  if [ -n "${BEFORE:-}" ]; then
    for mode in s root; do
      label="tolvani /s : before /s"
      [ "$mode" = root ] && label="tolvani -root : before -root"
      printf '  %-26s %s\n' "$label" "$(awk -v s="$size" -v a="saver-$mode" -v b="before-$mode" '
        $1 == s && $3 == a { mine[$2] = $6 } $1 == s && $3 == b { peer[$2] = $6 }
        END { for (r in mine) if (peer[r] > 0) printf "%.4f\n", mine[r] / peer[r] }' "$results" |
        spread)"
    done
  fi
  for one in "${mine[@]}"; do
    peak=$(awk -v s="$size" -v n="$one" '$1 == s && $3 == n && $7 > m { m = $7 } END { print m }' \
      "$results")
    w=${size%x*}
    h=${size#*x}
    awk -v k="$peak" -v w="$w" -v h="$h" -v n="$one" 'BEGIN {
      f = w * h * 4 / 1048576; b = 2 * f + 40; p = k / 1024
      printf "  peak memory of %s (VmHWM): %.1f MiB; two frames (%.1f MiB each) + 40 MiB = %.1f: %s\n",
        n, p, f, b, (p <= b ? "within" : "OVER") }'
  done
done
# How the saver's own cost grows with the screen: the median at each size against the first.
echo
echo "Growth with the screen: median CPU s of program + X server at each size : at ${sizes[0]}"
for one in "${mine[@]}"; do
  base=$(awk -v s="${sizes[0]}" -v n="$one" '$1 == s && $3 == n { print $6 }' "$results" |
    spread | cut -d' ' -f2)
  for size in "${sizes[@]:1}"; do
    median=$(awk -v s="$size" -v n="$one" '$1 == s && $3 == n { print $6 }' "$results" |
      spread | cut -d' ' -f2)
    awk -v a="$median" -v b="$base" -v n="$one" -v s="$size" 'BEGIN {
      printf "  %-10s %-10s %s\n", n, s, (b > 0 ? sprintf("%.2f", a / b) : "-") }'
  done
done
echo
echo "Targets: tolvani (either mode) <= 0.35 x phosphor and <= 1.5 x the floor at every size; its"
echo "cost at the largest size <= 1.3 x its cost at the smallest."
[ "${WAYLAND:-yes}" = no ] || wayland_vs_x11
