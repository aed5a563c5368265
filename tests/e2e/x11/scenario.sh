#!/usr/bin/env bash
# The shipped program, unchanged, at a real X server: Xvfb at a given screen size, with or
# without a window manager (openbox), input sent as X events (xdotool, through XTest) and the
# screen read back from the server (import). Pixel regions are checked where the picture shows
# the element, so the test follows the picture's rectangle in the window (4:3, bars beside it
# on wide screens).
#
#   scenario.sh CORVANE PLAYER WIDTH HEIGHT none|openbox menu|game
#
# "menu": logo skipped by a click, the pointer the logo held let go, every menu button
# highlighted under the pointer (its centre and its corners, not just outside), the window's
# corners, the menu's cursor shown, QUIT: status 0.
# "game" adds: NEW GAME clicked with a real click, then the README's "Your first game" in its
# order: in the suit (no cursor shown, the pointer held by the game) the arrow keys turn it to the
# station and the pointer aims it at a beam ("Beam" on the upper line); the left button extends a
# beam and the generator and then the collector-ship dock are placed on the new joints by number
# keys (PLAYER, the X-level player, looks at the screen and presses the keys); the mercenary
# manager (F3): the ship dragged onto a hire window and the window dragged onto DISMISS; the free
# ship undocked with Space, reached by W and boarded with Enter; flown by W, D and an arrow key, R
# refused near home ("Hyperjump currently disabled"), left with Enter; F refused without a cargo
# port ("Can't call freighter"); the build store opened and a product clicked (name and price
# drawn), Escape to the menu, QUIT lit under the pointer there, and QUIT clicked. The store and the
# menu over the game let the pointer go. The summary lists each step's wall time and outcome, and
# the README's steps it does not play.
# Exit 77 (skipped) only when no X server can be started.
# A game that fails is played once more on a fresh server, to tell a fault that comes back from
# one that does not (the software-rendered game on its real clock stands still on an overloaded
# machine): the second play's status is the test's, and the summary at the end names the first
# play's failures as failures, so a game played again never passes silently.
set -uo pipefail

# SCENARIO_SELF: what plays the game (this script; a stand-in where the retry is tested).
if [ "${6:-}" = game ] && [ -z "${SCENARIO_PLAY:-}" ]; then
  source "$(dirname "$0")/x_server.sh"
  x_play_twice "${3}x${4}-${5}-game" SCENARIO_PLAY "${SCENARIO_SELF:-$0}" "$@"
  exit $?
fi

corvane=$1 player=$2 width=$3 height=$4 wm=$5 depth=$6
tag="${width}x${height}-${wm}-${depth}"
source "$(dirname "$0")/x_server.sh"
source "$(dirname "$0")/x_game.sh"
x_game_begin
x_game_launch

# Fraction (0-1000) of pixels of a rectangle that differ between two shots by more than 10 %.
changed() {
  local a=$1 b=$2 x=$3 y=$4 w=$5 h=$6 diff
  convert "$a" -crop "${w}x${h}+${x}+${y}" +repage "$work/a.png"
  convert "$b" -crop "${w}x${h}+${x}+${y}" +repage "$work/b.png"
  diff=$(compare -metric AE -fuzz 10% "$work/a.png" "$work/b.png" null: 2>&1)
  diff=$(awk '{ printf "%d", $1 }' <<<"$diff")
  echo $((diff * 1000 / (w * h)))
}
# Per mille of a rectangle of the last shot in a lit button's light yellow (the menu's sweeping
# green sight may pass over a button; it is neither lit nor the button's own colour).
lit() {
  convert "$last" -crop "${3}x${4}+${1}+${2}" +repage -fx '(r>0.55&&g>0.55&&b<0.59)?1:0' \
    -format '%[fx:int(1000*mean+.5)]' info:
}
is_lit() { (($(lit "$@") > 300)); }
is_unlit() { (($(lit "$@") < 60)); }
# Shots until TEST ARGS holds of the last one, three at most half a second apart (on a loaded
# machine the frame that answers the pointer may come after the first shot).
shot_until() {  # name test args...
  local name=$1 _
  shift
  for _ in 1 2 3; do
    shot "$name"
    "$@" && return 0
    sleep 0.5
  done
  return 1
}
is_red() { read -r r g b <<<"$1"; ((r > b + 60 && r > g + 60)); }

# Steps with their wall time and outcome, printed in the summary at the end. first_game names a
# step of the README's "Your first game" (a test keeps the names and their order equal to it),
# also names one the scenario plays between them.
steps=()
step_begin() { step_name=$1 step_kind=${2:-also} step_started=$(date +%s%N); }
step_end() {  # status (0 passed, 1 failed, 2 not played)
  local ms=$((($(date +%s%N) - step_started) / 1000000)) outcome=passed
  (($1 == 1)) && outcome=FAILED
  (($1 == 2)) && outcome="not played: $not_played_why"
  steps+=("$(printf '%-8s %6d.%01d s  %-36s %s' "$step_kind" $((ms / 1000)) $((ms % 1000 / 100)) "$step_name" "$outcome")")
}
run_step() {
  local kind=$1 name=$2 status=0
  shift 2
  step_begin "$name" "$kind"
  "$@" || status=$?
  ((status > 2)) && status=1
  step_end $status
}
first_game() { run_step readme "$@"; }
also() { run_step also "$@"; }
not_played() { not_played_why=$1; return 2; }
summary() {
  ((${#steps[@]})) || return 0
  echo "[$tag] steps (readme: the README's first game; also: between its steps):"
  local line
  for line in "${steps[@]}"; do echo "[$tag]   $line"; done
}

# --- Logo, skipped by a click ---
logo_seen=0
for _ in $(seq 100); do
  shot logo
  picture
  read -r lx ly <<<"$(screen_xy -400 0)"
  read -r r g b <<<"$(mean $((lx - 8)) $((ly - 20)) 16 40)"
  if ((r > 60 && r > b + 30)); then logo_seen=1; break; fi
  sleep 0.1
done
t0=$(date +%s%N)
xdotool click 1
((logo_seen)) || fail "the logo was never seen"
[ "$wx,$wy,$ww,$wh" = "0,0,$width,$height" ] || fail "the window is $ww x $wh at $wx,$wy, not the screen"
note "picture ${pw}x${ph} at ${px0},${py0}"
read -r nbx nby nbw nbh <<<"$(screen_box -430 -198 342 46)"  # NEW GAME
read -r qbx qby qbw qbh <<<"$(screen_box -430 -435 342 46)"  # QUIT
menu=0
for _ in $(seq 40); do
  # The time the shot was taken, not the time it took (the server's read-back is slow).
  ms=$((($(date +%s%N) - t0) / 1000000))
  shot menu
  if is_blue "$(mean $((nbx + nbw / 4)) $((nby + 4)) $((nbw / 2)) $((nbh - 8)))"; then menu=1; break; fi
done
((menu)) || fail "no menu after the click on the logo"
((ms < 1500)) || fail "the menu came ${ms} ms after the click: the logo ran out instead"
note "menu ${ms} ms after the click on the logo"
# The X server shows the menu's cursor (its image is the server's, not in the screenshots).
point $((nbx + nbw / 2)) $((nby + nbh + 40))
"$player" "$window" cursor visible || fail "no cursor over the menu"
# The logo held the pointer; the menu lets it go.
"$player" "$window" pointer free || fail "the menu left the pointer held"

# --- Every button highlights under the pointer, at its centre and corners, not outside ---
highlight_test() {  # name x y w h
  local name=$1 x=$2 y=$3 w=$4 h=$5
  local cx=$((x + w / 2)) cy=$((y + h / 2))
  local probe="$((x + w / 4)) $((y + 4)) $((w / 2)) $((h - 8))"
  for at in "$cx $cy" "$((x + 2)) $((y + 2))" "$((x + w - 3)) $((y + 2))" "$((x + 2)) $((y + h - 3))" \
    "$((x + w - 3)) $((y + h - 3))"; do
    point $at
    shot_until "$name-over" is_lit $probe || fail "$name not highlighted with the pointer at $at"
  done
  for at in "$((x - 6)) $cy" "$((x + w + 5)) $cy" "$cx $((y - 6))" "$cx $((y + h + 5))"; do
    point $at
    shot_until "$name-off" is_unlit $probe || fail "$name highlighted with the pointer outside at $at"
  done
}
highlight_test newgame "$nbx" "$nby" "$nbw" "$nbh"
highlight_test quit "$qbx" "$qby" "$qbw" "$qbh"

# The window's corners: the pointer stays in the picture, nothing is highlighted, and it
# comes back onto the buttons from there.
for corner in "0 0" "$((ww - 1)) 0" "0 $((wh - 1))" "$((ww - 1)) $((wh - 1))"; do
  read -r x y <<<"$corner"
  point $((wx + x)) $((wy + y))
  shot_until corner is_unlit $((nbx + nbw / 4)) $((nby + 4)) $((nbw / 2)) $((nbh - 8)) ||
    fail "NEW GAME lit with the pointer at corner $corner"
  point $((nbx + nbw / 2)) $((nby + nbh / 2))
  shot_until corner-back is_lit $((nbx + nbw / 4)) $((nby + 4)) $((nbw / 2)) $((nbh - 8)) ||
    fail "NEW GAME not lit after corner $corner"
done
# Bars beside a 4:3 picture on a wide screen stay black.
if ((px0 > wx + 4)); then
  read -r r g b <<<"$(mean "$wx" "$wy" $((px0 - wx)) "$wh")"
  ((r + g + b < 10)) || fail "the bar left of the picture is not black ($r $g $b)"
fi

quit_from_menu() {
  point $((qbx + qbw / 2)) $((qby + qbh / 2))
  xdotool click 1
  local status=
  for _ in $(seq 100); do
    if ! kill -0 "$game" 2>/dev/null; then
      wait "$game"
      status=$?
      break
    fi
    sleep 0.1
  done
  [ -n "$status" ] || { fail "QUIT did not end the program"; return; }
  ((status == 0)) || fail "the program ended with status $status"
  note "QUIT: status $status"
}

if [ "$depth" = game ]; then
  # --- NEW GAME with a click as short as a real one ---
  point $((nbx + nbw / 2)) $((nby + nbh / 2))
  xdotool click 1
  ingame=0
  for _ in $(seq 240); do
    sleep 0.5
    shot loading
    read -r r g b <<<"$(mean $((nbx + nbw / 4)) $((nby + 4)) $((nbw / 2)) $((nbh - 8)))"
    # The suit's view: space, dark in the middle of the picture, where the menu was blue.
    read -r cr cg cb <<<"$(mean $((px0 + pw / 4)) $((py0 + ph / 4)) $((pw / 2)) $((ph / 2)))"
    if ! is_blue "$r $g $b" && ((cr + cg + cb < 40)); then ingame=1; break; fi
  done
  ((ingame)) || fail "NEW GAME did not start a game"
  sleep 2
  # --- The README's first game, step by step, at the X server (first_game names its steps, in
  # the README's order; a test compares the two lists), with the mercenary manager and the build
  # store between them ---
  export SCENARIO_SHOTS=$shots
  play() {
    local started=$(date +%s)
    "$player" "$window" "$@" >"$work/player.out" || { cat "$work/player.out"; fail "the player's '$*' failed"; return 1; }
    cat "$work/player.out"
    note "$* ($(($(date +%s) - started)) s)"
  }
  play cursor hidden
  play pointer held
  first_game "Turn with the mouse" play aim
  first_game "A joint, then the generator on top" play suit-build generator
  bearing=$(awk '/^bearing / {print $2}' "$work/player.out")
  first_game "The collector-ship dock" play suit-build dock "${bearing:-nan}"
  first_game "Processor, storage, cargo port" not_played "kept in the inventory here; built by the suit: X11Freighter, X11Delivery"
  also "The mercenary manager" play mercenaries
  first_game "Board the ship" play board
  first_game "Fly the ship" play fly
  first_game "Chip and collect ore" not_played "the ore leg: X11Ore"
  first_game "Deliver against a work order" not_played "no ore on board; delivered in X11Delivery"
  first_game "Processor and storage" not_played "nothing delivered"
  # Without a cargo port F is refused: "Can't call freighter" (with one: X11Freighter, X11Delivery).
  first_game "Call a freighter" play refuse f 20
  first_game "Hyperjump" not_played "refused near home here (Fly the ship); the jumps: X11Travel"
  first_game "Raiders and the black market" not_played "the market's purchase: X11Market; no raid is waited for"
  # --- The build store: a product clicked shows its name and price ---
  step_begin "The build store"
  xdotool key F2
  sleep 3
  "$player" "$window" cursor visible || fail "no cursor over the build store"
  "$player" "$window" pointer free || fail "the build store left the pointer held"
  shot store
  store=$last
  read -r sx sy <<<"$(screen_xy $((-587 + 147)) $((396 - 110)))"  # the first product slot
  point "$sx" "$sy"
  xdotool click 1
  sleep 1.5
  shot product
  read -r tx ty tw th <<<"$(screen_box 0 -250 1333 300)"
  text=$(changed "$store" "$last" "$tx" "$ty" "$tw" "$th")
  ((text > 5)) || fail "clicking a product drew no name or price (${text} per mille of the lower screen changed)"
  step_end $((text > 5 ? 0 : 1))
  xdotool key Escape
  sleep 2
  # --- Escape to the menu, then QUIT ---
  xdotool key Escape
  sleep 2
  # QUIT in its red (a few looks: the menu's sweeping sight may be passing over it).
  quit_seen=0
  for _ in $(seq 10); do
    shot menu-over-game
    if is_red "$(mean $((qbx + qbw / 4)) $((qby + 4)) $((qbw / 2)) $((qbh - 8)))"; then quit_seen=1; break; fi
    sleep 0.3
  done
  ((quit_seen)) || fail "no menu with its QUIT after Escape"
  "$player" "$window" cursor visible || fail "no cursor over the menu over the game"
  "$player" "$window" pointer free || fail "the menu over the game left the pointer held"
  # After the flight the menu takes the pointer as the first one did: QUIT lights under it.
  quit_probe="$((qbx + qbw / 4)) $((qby + 4)) $((qbw / 2)) $((qbh - 8))"
  point $((qbx + qbw / 2)) $((qby + qbh / 2))
  quit_lit=0
  for _ in $(seq 10); do
    shot quit-over-game
    if is_lit $quit_probe; then quit_lit=1; break; fi
    sleep 0.3
  done
  ((quit_lit)) || fail "QUIT not lit under the pointer in the menu over the game"
fi

quit_from_menu
summary
if ((failures)); then
  echo "[$tag] $failures failure(s); screenshots in $shots"
  [ "$shots" = "$work" ] && cp -r "$work" "/tmp/scenario-$tag-$$" && echo "kept in /tmp/scenario-$tag-$$"
  exit 1
fi
note "passed"
