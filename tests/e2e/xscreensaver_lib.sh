# The XScreenSaver daemon and its settings panel refuse to run as root: the tests run them as
# nobody, in a home of their own ($home) that holds a copy of the saver, so that nobody can
# run it whatever the permissions of the build folder. Sourced after lib.sh.

# make_nobody_home BIN: $home with the saver's copy, its settings folder and a runtime folder.
make_nobody_home() {
  chmod 755 "$E2E_TMP"
  home="$E2E_TMP/xss"
  mkdir -p "$home/bin" "$home/.config/Tolvani_Saver"
  mkdir -m 0700 "$home/runtime"
  cp "$1" "$home/bin/tolvani"
}

as_nobody() {
  runuser -u nobody -- env -i HOME="$home" DISPLAY="$DISPLAY" PATH="$home/bin:/usr/bin:/bin" \
    XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" "$@"
}

# start_daemon [LABEL]: the daemon on $home/.xscreensaver, once it answers; its pid in
# daemon_pid and E2E_PIDS.
start_daemon() {
  as_nobody xscreensaver -no-splash >"$E2E_TMP/daemon.log" 2>&1 &
  daemon_pid=$!
  E2E_PIDS+=($daemon_pid)
  wait_for 60 eval 'as_nobody xscreensaver-command -time >/dev/null 2>&1' ||
    fail "${1:+$1: }the daemon did not answer"
}
