# The shipped program at the X server, for the scripts that play it (scenario.sh, travel.sh),
# sourced by them after x_server.sh. The caller sets `tag` (the run's name in every line) and
# `corvane`, `width`, `height`, `wm`.
#
#   x_game_begin              scratch folder `work`, screenshots folder `shots` ($SCENARIO_SHOTS
#                             or work), `pids` ended on exit, `fail MESSAGE` and `note MESSAGE`
#   x_game_launch             the server (and openbox when wm is openbox), the program started and
#                             its `window` found; its output in $work/corvane.log
#   geometry, picture         the window's rectangle; the 640 x 480 picture's rectangle in it
#   screen_xy X Y, screen_box CX CY W H   a point and a rectangle of the screens' frame on the screen
#   shot NAME, mean X Y W H, is_blue "R G B", point X Y   screenshots, colours, pointer moves

x_game_begin() {
  work=$(mktemp -d)
  shots=${SCENARIO_SHOTS:-$work}
  mkdir -p "$shots"
  failures=0
  pids=()
  trap x_game_cleanup EXIT
  # Cut off (x_play_bounded): the processes are ended and the scratch folder removed all the same.
  trap 'exit 143' TERM
}
x_game_cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
fail() { echo "FAIL [$tag]: $*"; failures=$((failures + 1)); }
note() { echo "[$tag] $*"; }

x_game_launch() {
  x_require Xvfb xdotool import convert xwininfo xprop
  x_start_server "$width" "$height"
  if [ "$wm" = openbox ]; then x_start_openbox; fi
  "$corvane" >"$work/corvane.log" 2>&1 &
  game=$!
  pids+=($game)
  x_ahead "$game"
  window=$(timeout 60 xdotool search --sync --onlyvisible --name "C O R V A N E" 2>/dev/null | head -1)
  [ -n "$window" ] || { fail "no window"; cat "$work/corvane.log"; exit 1; }
}

# The window's rectangle on the screen; it is full screen once the display is open.
geometry() {
  local info
  info=$(xwininfo -id "$window")
  wx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  wy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  ww=$(awk '/Width:/ {print $2}' <<<"$info")
  wh=$(awk '/Height:/ {print $2}' <<<"$info")
}
# The 640 x 480 picture's rectangle in the window: one scale, centred.
picture() {
  geometry
  if ((ww * 480 > wh * 640)); then
    ph=$wh; pw=$(((wh * 640 + 240) / 480))
  else
    pw=$ww; ph=$(((ww * 480 + 320) / 640))
  fi
  px0=$((wx + (ww - pw) / 2)) py0=$((wy + (wh - ph) / 2))
}

# Screen pixel of a point of the screens' frame (1333 x 1000 units, centred, y up).
screen_xy() {
  awk -v x="$1" -v y="$2" -v x0="$px0" -v y0="$py0" -v w="$pw" -v h="$ph" \
    'BEGIN { printf "%d %d\n", x0 + (x + 666.5) * w / 1333 + 0.5, y0 + (500 - y) * h / 1000 + 0.5 }'
}
# Screen rectangle (x y w h) of a frame rectangle given by its centre and size.
screen_box() {
  awk -v cx="$1" -v cy="$2" -v bw="$3" -v bh="$4" -v x0="$px0" -v y0="$py0" -v w="$pw" -v h="$ph" \
    'BEGIN { l = x0 + (cx - bw / 2 + 666.5) * w / 1333; t = y0 + (500 - cy - bh / 2) * h / 1000;
             printf "%d %d %d %d\n", l + 0.5, t + 0.5, bw * w / 1333, bh * h / 1000 }'
}

shots_taken=0
shot() {
  shots_taken=$((shots_taken + 1))
  last="$shots/$tag-$(printf %03d $shots_taken)-$1.png"
  import -window root "$last"
}
# Mean colour "r g b" (0-255) of a screen rectangle of the last shot.
mean() {
  convert "$last" -crop "${3}x${4}+${1}+${2}" +repage -scale '1x1!' \
    -format '%[fx:int(255*r+.5)] %[fx:int(255*g+.5)] %[fx:int(255*b+.5)]' info:
}
is_blue() { read -r r g b <<<"$1"; ((b > r + 40 && b > g + 20)); }
# A pointer move that always reaches the program: from a neighbouring pixel onto the target.
point() {
  xdotool mousemove "$(($1 + 3))" "$(($2 + 2))"
  sleep 0.1
  xdotool mousemove "$1" "$2"
  sleep 1.0
}
