#!/usr/bin/env bash
# The shipped program at a real X server (Xvfb) when things go wrong at the edges:
#
#   edges.sh CORVANE kill|close menu|game none|openbox
#     The X server is killed, or another client destroys the game's window (xdotool
#     windowclose), in the main menu or in a game started with NEW GAME. The program must end
#     by itself with status 1 (no signal), write exactly one error line naming the cause, leave
#     no temporary folder behind, and (in the sanitizer build) raise no sanitizer report.
#
#   edges.sh CORVANE box WIDTH HEIGHT
#     A copy of the program whose newest archive record has a stored size 7 bytes too large
#     stops at its first medium. Its error box must fit the screen (the long text wrapped), the
#     same text must be on stderr naming the damaged record, and OK must end it with status 1,
#     the temporary folder removed.
#
# Exit 77 (skipped) only when no X server can be started.
set -uo pipefail

corvane=$1 mode=$2
work=$(mktemp -d)
tag="$mode-${3:-}-${4:-}"
failures=0
pids=()

cleanup() {
  # A program left waiting on its error box runs the box in a child of its own.
  [ -n "${game:-}" ] && { pkill -9 -P "$game" 2>/dev/null; kill -9 "$game" 2>/dev/null; }
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL [$tag]: $*"; failures=$((failures + 1)); }
note() { echo "[$tag] $*"; }

here=$(dirname "$0")
source "$here/x_server.sh"
x_require Xvfb xdotool xwininfo import convert od dd

# The program runs with its own temporary path, so what it leaves there can be seen.
start_game() {  # program
  mkdir -p "$work/tmp"
  TMPDIR="$work/tmp" "$1" >"$work/out.log" 2>"$work/err.log" &
  game=$!
  pids+=($game)
}

# Waits up to `seconds` for the program to end by itself; sets `status` (empty: it did not).
wait_end() {  # seconds
  status=
  for _ in $(seq $(($1 * 10))); do
    if ! kill -0 "$game" 2>/dev/null; then
      wait "$game"
      status=$?
      return
    fi
    sleep 0.1
  done
}

# The end every case expects: status 1, one error line on stderr and nothing else of note, no
# temporary folder left.
check_end() {  # expected error line
  [ -n "$status" ] || { fail "the program did not end"; kill -9 "$game" 2>/dev/null; return; }
  ((status == 1)) || fail "the program ended with status $status, not 1"
  local lines
  lines=$(grep -c "E R R O R" "$work/err.log")
  ((lines == 1)) || fail "$lines error lines on stderr, not one"
  grep -qxF "$1" "$work/err.log" || fail "stderr lacks the line: $1"
  if grep -E "X Error|X connection|double free|corrupted|AddressSanitizer|LeakSanitizer|runtime error" "$work/err.log"; then
    fail "a crash or sanitizer report on stderr"
  fi
  local left
  left=$(find "$work/tmp" -mindepth 1 -path "*quennet*" 2>/dev/null)
  [ -z "$left" ] || fail "temporary files left: $left"
  note "status $status: $(grep "E R R O R" "$work/err.log")"
}

show_log() {
  ((failures == 0)) && return
  echo "--- stderr of the program"
  cat "$work/err.log"
}

shot() { import -window root "$work/shot.png"; }
# Mean colour "r g b" (0-255) of a screen rectangle of the last shot.
mean() {
  convert "$work/shot.png" -crop "${3}x${4}+${1}+${2}" +repage -scale '1x1!' \
    -format '%[fx:int(255*r+.5)] %[fx:int(255*g+.5)] %[fx:int(255*b+.5)]' info:
}
is_blue() { read -r r g b <<<"$1"; ((b > r + 40 && b > g + 20)); }

# Screen rectangle of a rectangle of the screens' frame (1333 x 1000 units, centred, y up),
# given by its centre and size, for a picture that fills the screen.
screen_box() {
  awk -v cx="$1" -v cy="$2" -v bw="$3" -v bh="$4" -v w="$width" -v h="$height" \
    'BEGIN { l = (cx - bw / 2 + 666.5) * w / 1333; t = (500 - cy - bh / 2) * h / 1000;
             printf "%d %d %d %d\n", l + 0.5, t + 0.5, bw * w / 1333, bh * h / 1000 }'
}

# --- The display lost under the program ---
lose_display() {
  local how=$1 depth=$2 wm=$3
  width=800 height=600
  x_start_server $width $height
  [ "$wm" = openbox ] && x_start_openbox
  start_game "$corvane"
  window=$(timeout 120 xdotool search --sync --onlyvisible --name "C O R V A N E" 2>/dev/null | head -1)
  [ -n "$window" ] || { fail "no window"; show_log; exit 1; }

  # The logo (red on the left), skipped by a click; then the menu's blue NEW GAME.
  local seen=0
  for _ in $(seq 300); do
    shot
    read -r r g b <<<"$(mean $((width * 2 / 10)) $((height / 2 - 20)) 16 40)"
    if ((r > 60 && r > b + 30)); then seen=1; break; fi
    sleep 0.2
  done
  ((seen)) || fail "the logo was never seen"
  xdotool mousemove $((width / 2)) $((height / 2)) click 1
  read -r nbx nby nbw nbh <<<"$(screen_box -430 -198 342 46)"
  local probe="$((nbx + nbw / 4)) $((nby + 4)) $((nbw / 2)) $((nbh - 8))"
  seen=0
  for i in $(seq 300); do
    shot
    if is_blue "$(mean $probe)"; then seen=1; break; fi
    # A click the slow game let pass (the sanitizer's build beside a loaded machine): the logo
    # still up after some 5 s is clicked again, as a person does.
    if ((i % 25 == 0)); then
      read -r r g b <<<"$(mean $((width * 2 / 10)) $((height / 2 - 20)) 16 40)"
      ((r > 60 && r > b + 30)) && xdotool mousemove $((width / 2)) $((height / 2)) click 1
    fi
    sleep 0.2
  done
  ((seen)) || { fail "no menu after the click on the logo"; show_log; exit 1; }
  if [ "$depth" = game ]; then
    xdotool mousemove $((nbx + nbw / 2 + 3)) $((nby + nbh / 2 + 2))
    sleep 0.2
    xdotool mousemove $((nbx + nbw / 2)) $((nby + nbh / 2))
    sleep 0.5
    xdotool click 1
    seen=0
    for _ in $(seq 300); do
      sleep 0.2
      shot
      # The suit's view: space, dark in the middle, where the menu was blue.
      read -r cr cg cb <<<"$(mean $((width / 4)) $((height / 4)) $((width / 2)) $((height / 2)))"
      if ! is_blue "$(mean $probe)" && ((cr + cg + cb < 40)); then seen=1; break; fi
    done
    ((seen)) || { fail "NEW GAME did not start a game"; show_log; exit 1; }
    sleep 2  # the game runs a while: bodies, contacts, sounds, the HUD
  fi
  kill -0 "$game" 2>/dev/null || fail "the program ended before the display was lost"

  local expected
  if [ "$how" = kill ]; then
    kill "$server"
    expected="E R R O R: The connection to the X server '$DISPLAY' was lost."
  else
    xdotool windowclose "$window"
    expected="E R R O R: The window was destroyed by another X client."
  fi
  wait_end 120
  check_end "$expected"
  show_log
}

# --- A damaged archive: the error box at the X server ---
error_box() {
  width=$1 height=$2
  # The newest record is passed by every search: a stored size that does not fit it stops
  # the first medium the program asks for.
  local copy="$work/corvane"
  cp "$corvane" "$copy"
  local size trailer start stored length name
  size=$(stat -c %s "$copy")
  trailer=$(od -An -tu4 -j $((size - 4)) -N4 "$copy" | tr -d ' ')
  start=$((size - trailer))
  stored=$(od -An -tu4 -j $((start + 8)) -N4 "$copy" | tr -d ' ')
  length=$(od -An -tu4 -j $((start + 44)) -N4 "$copy" | tr -d ' ')
  name=$(dd if="$copy" bs=1 skip=$((start + 48)) count="$length" status=none)
  local v=$((stored + 7))
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)))" |
    dd of="$copy" bs=1 seek=$((start + 8)) conv=notrunc status=none

  x_start_server "$width" "$height"
  start_game "$copy"
  local box
  # The box names itself in UTF-8 only, which xdotool's search does not read.
  local box=
  for _ in $(seq 600); do
    box=$(xwininfo -root -tree 2>/dev/null | awk '/"E R R O R"/ { print $1; exit }')
    [ -n "$box" ] && break
    kill -0 "$game" 2>/dev/null || break
    sleep 0.2
  done
  [ -n "$box" ] || { fail "no error box"; show_log; exit 1; }
  sleep 0.5
  local info bx by bw bh
  info=$(xwininfo -id "$box")
  bx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  by=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  bw=$(awk '/Width:/ {print $2}' <<<"$info")
  bh=$(awk '/Height:/ {print $2}' <<<"$info")
  note "box ${bw}x${bh} at $bx,$by"
  ((bx >= 0 && by >= 0 && bx + bw <= width && by + bh <= height)) ||
    fail "the box (${bw}x${bh} at $bx,$by) does not fit the ${width}x${height} screen"
  # The text is on stderr already, while the box waits for OK.
  grep -q "^E R R O R: Unable to read '" "$work/err.log" || fail "the error is not on stderr while the box shows"
  # The newest record's size then reaches past the file's end.
  local said="is damaged (record '$name': record beyond the end of the file)."
  grep "E R R O R" "$work/err.log" | grep -qF "$said" || fail "the error does not name the damaged record: $said"
  # Unwrapped, the text would not fit: even glyphs of 6 pixels would run past the screen.
  local text
  text=$(grep "E R R O R" "$work/err.log")
  ((${#text} * 6 > width)) || fail "the text (${#text} characters) is too short to need wrapping"
  xdotool key --window "$box" Return
  wait_end 60
  check_end "$(grep "E R R O R" "$work/err.log")"
  show_log
}

case "$mode" in
  kill | close) lose_display "$mode" "$3" "$4" ;;
  box) error_box "$3" "$4" ;;
  *) echo "usage: edges.sh CORVANE kill|close menu|game none|openbox | box WIDTH HEIGHT"; exit 2 ;;
esac
((failures == 0))
