# The X server the e2e scripts play at, sourced by them. The caller defines `work` (a scratch
# folder), the array `pids` (processes to end on exit, last first) and `fail MESSAGE`.
#
#   x_require TOOL...         exit 77 (skipped) when one is not installed
#   x_start_server W H        Xvfb at W x H x 24 on a free display; DISPLAY exported, `server`
#   x_ahead PID               the process put ahead of other work on the machine where allowed
#                             set; exit 77 when it cannot start
#   x_start_openbox           openbox on that display (ahead, as the game), waited for until it
#                             manages windows
#   x_play_twice TAG VAR CMD...  CMD run with VAR=1; when it fails (not 0, not 77) run again with
#                             VAR=2, which decides the status; the summary names the first
#                             play's failures as failures, so a play made again never passes
#                             silently; each play is cut off after X_PLAY_SECONDS (360)

x_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

# A process of the game's (the program, its X server) put ahead of other work on the machine where
# the user may (root), as a person's game in the foreground has the machine: the software-rendered
# game on its real clock stands still when its frames pass a quarter second.
x_ahead() {  # pid
  renice -n -10 -p "$1" >/dev/null 2>&1 || true
}

# The server picks a free display and names it on fd 3.
x_start_server() {  # width height
  Xvfb -screen 0 "${1}x${2}x24" -nolisten tcp -displayfd 3 3>"$work/display" 2>"$work/xvfb.log" &
  server=$!
  pids+=($server)
  x_ahead "$server"
  local _
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  if [ ! -s "$work/display" ]; then
    echo "SKIP: Xvfb could not start: $(tail -3 "$work/xvfb.log")"
    exit 77
  fi
  export DISPLAY=":$(head -1 "$work/display")"
  unset SDL_VIDEODRIVER WAYLAND_DISPLAY
  export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
}

# Waited for up to 30 s, and started again when it ends before managing windows: beside the
# sanitizer build it once could not open a display that had just come up.
x_start_openbox() {
  local _ wm=0
  for _ in $(seq 300); do
    if ((wm == 0)) || ! kill -0 "$wm" 2>/dev/null; then
      ((wm)) && sleep 0.5
      openbox --sm-disable >>"$work/openbox.log" 2>&1 &
      wm=$!
      pids+=($wm)
      x_ahead "$wm"
    fi
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.1
  done
  fail "openbox did not start: $(tail -3 "$work/openbox.log")"
  exit 1
}

# A play cut off after X_PLAY_SECONDS (360): a step that searches on and on (the player looking
# for a part that never comes into view) fails the play, not the whole test, and the other play
# still runs. The signal goes to the play's whole process group (its server, the program, the
# players), and the play reports itself as failed.
x_play_bounded() {  # tag command...
  local tag=$1 limit=${X_PLAY_SECONDS:-360} status
  shift
  timeout -k 20 "$limit" "$@"
  status=$?
  if ((status == 124 || status == 137)); then
    echo "FAIL [$tag]: the play was cut off after $limit s"
    status=1
  fi
  return "$status"
}
x_play_twice() {  # tag var command...
  local tag=$1 var=$2 first status again
  shift 2
  first=$(mktemp)
  x_play_bounded "$tag" env "$var=1" "$@" | tee "$first"
  status=${PIPESTATUS[0]}
  if ((status == 0 || status == 77)); then rm -f "$first"; return "$status"; fi
  echo "[$tag] the first play failed (status $status); playing it again on a fresh server"
  x_play_bounded "$tag" env "$var=2" "$@"
  again=$?
  echo "=== summary [$tag]"
  echo "FAIL [$tag]: the first play failed:"
  grep "^FAIL" "$first" | sed 's/^/  /'
  if ((again == 0)); then echo "[$tag] the second play passed"; else echo "FAIL [$tag]: the second play failed too (status $again)"; fi
  rm -f "$first"
  return "$again"
}
