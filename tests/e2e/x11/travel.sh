#!/usr/bin/env bash
# A trip in the shipped program, unchanged, at a real X server: Xvfb at a given screen size, with
# or without a window manager (openbox), input sent as X events (xdotool and the players, through
# XTest) and the screen read back from the server.
#
#   travel.sh CORVANE PLAYER TRAVELLER WIDTH HEIGHT none|openbox [trip|market|ore|freighter|delivery|payment]
#
# The logo skipped and NEW GAME clicked; in the suit the generator and the collector-ship dock
# built and the free ship boarded (PLAYER); then (TRAVELLER) the ship flown on until the
# hyperjump opens, a jump to each rival's site in turn by that company's key and 1 (the HUD's
# indicator names the site), the sky there checked and kept as a picture, and home, its sky
# checked and kept too. With "market" instead of the trip: the ship flown out from the dock, the
# black-market portal looked for round it and flown through, the station-weapons store opened by
# a click, a product put in the cart (the store's cash drops; with no money, one sold on the
# store's credit), BUY, the market left by its exit and the money on the HUD changed.
# With "ore" instead of the trip: the chipper selected, the cockpit hidden, the ship out of the
# dock, an ore rock found by the green box the HUD puts on each rock of the home field, brought
# ahead with the captured pointer and flown at till some 50-65 units off (the box blinks within
# 120 units), stopped, the chipper fired with the rock held beside the view's middle on the side
# of the muzzle that fires, and the ship on into the chipped cloud (the HUD's yellow box) until
# the HUD says "Collected". With "freighter", before boarding: the suit risen above the station,
# the processor and the storage unit on a start beam not yet used, the cargo port on frame grown
# out from them, then F: "Freighter called", and the money on the HUD, read in its digits, down
# by the visit's $5.0M charge. With "delivery": the processor built as for the freighter (the dock
# unloads into an idle processor; the storage unit and the cargo port play no part), then the ship
# boarded, every ore marked aboard by Shift+Z (a work order's icon at the upper left blinks), the
# ship left where the dock let it out and Space in the suit has the dock pull it in (the suit sees
# it move), its load unloaded into the processor, and the ship boarded again: no order icon blinks
# (the hold emptied, new orders drawn). With "payment": the freighter's building, the ship
# boarded, every ore marked aboard, the ship left where the dock let it out and Space has the dock
# pull it in (it unloads into the processor), the processor's 180 s of powered time (a generator
# a raid took bought again on credit and placed), then F and the freighter's payment: the money
# the HUD shows, read in its digits, down by the visit's charge and up by an order's worth when
# the freighter leaves with the ore. Each boarding waits for a powered station (the dock lets no
# ship out without power). Each step's wall time is printed in the summary.
# Exit 77 (skipped) only when no X server can be started. A trip that failed is made once more on
# a fresh server; the second play decides, and the summary names the first play's failures.
set -uo pipefail

if [ -z "${TRAVEL_PLAY:-}" ]; then
  # The delivery boards twice and may build again after a raid.
  [ "${7:-trip}" = delivery ] && export X_PLAY_SECONDS=${X_PLAY_SECONDS:-900}
  # The payment waits for the processing and may build again after a raid.
  [ "${7:-trip}" = payment ] && export X_PLAY_SECONDS=${X_PLAY_SECONDS:-1500}
  source "$(dirname "$0")/x_server.sh"
  x_play_twice "${4}x${5}-${6}-${7:-trip}" TRAVEL_PLAY "$0" "$@"
  exit $?
fi

corvane=$1 player=$2 traveller=$3 width=$4 height=$5 wm=$6 leg=${7:-trip}
tag="${width}x${height}-${wm}-$leg"
summary=()
source "$(dirname "$0")/x_server.sh"
source "$(dirname "$0")/x_game.sh"
x_game_begin
x_game_launch

# One step, timed: its name, then the command; a failed step ends the trip.
started_all=$(date +%s)
step() {
  local name=$1 started=$(date +%s)
  shift
  "$@"
  local status=$?
  local took=$(($(date +%s) - started))
  summary+=("$(printf '%-34s %4d s%s' "$name" "$took" "$( ((status)) && echo '  FAILED')")")
  note "$name ($took s)"
  if ((status)); then
    fail "$name"
    finish
  fi
}
finish() {
  echo "[$tag] steps and wall times:"
  for line in "${summary[@]}"; do echo "[$tag]   $line"; done
  echo "[$tag]   total $(($(date +%s) - started_all)) s"
  if ((failures)); then
    echo "[$tag] $failures failure(s); screenshots in $shots"
    [ "$shots" = "$work" ] && cp -r "$work" "/tmp/travel-$tag-$$" && echo "kept in /tmp/travel-$tag-$$"
    exit 1
  fi
  note "passed"
  exit 0
}

new_game() {
  local seen=0
  for _ in $(seq 100); do
    shot logo
    picture
    read -r lx ly <<<"$(screen_xy -400 0)"
    read -r r g b <<<"$(mean $((lx - 8)) $((ly - 20)) 16 40)"
    if ((r > 60 && r > b + 30)); then seen=1; break; fi
    sleep 0.1
  done
  ((seen)) || { echo "the logo was never seen"; return 1; }
  xdotool click 1
  read -r nx ny <<<"$(screen_xy -430 -198)"  # NEW GAME
  for _ in $(seq 40); do
    shot menu
    is_blue "$(mean $((nx - 80)) $((ny - 15)) 160 30)" && break
    sleep 0.2
  done
  point "$nx" "$ny"
  xdotool click 1
  for _ in $(seq 240); do
    sleep 0.5
    shot loading
    read -r r g b <<<"$(mean $((nx - 80)) $((ny - 15)) 160 30)"
    read -r cr cg cb <<<"$(mean $((px0 + pw / 4)) $((py0 + ph / 4)) $((pw / 2)) $((ph / 2)))"
    if ! is_blue "$r $g $b" && ((cr + cg + cb < 40)); then sleep 2; return 0; fi
  done
  echo "NEW GAME did not start a game"
  return 1
}
# A step of the suit's a person tries once more when it did not come off (under load the suit
# may drift off the station or miss the ship); a second miss fails it.
twice() {
  "$@" && return 0
  local what="$*"
  [ "$1" = "$player" ] && what="${*:3}"
  echo "trying '$what' once more"
  "$@"
}
# MS of the game's time with the station powered, counted while the overload icon does not show
# (the dock's 10 s of unloading and the processor's 180 s of powered time, or a moment before a
# step that needs the dock). A raid that takes the generator (the icon on for 20 s) is waited
# out, and a generator bought again in the build store on credit and placed, as the README says
# (three times at most); the time powered before it counts.
powered_for() {
  local left=$1 status out counted
  for _ in 1 2 3; do
    # The player's own time limit (180 s) made to cover the wait, at half the game's pace.
    out=$(X_PLAYER_SECONDS=$((left / 500 + 180)) "$player" "$window" powered "$left" 900000 20000)
    status=$?
    echo "$out"
    ((status == 3)) || return $status
    # The time powered so far counts (the processor keeps its progress).
    counted=$(sed -n 's/.*(\([0-9]*\) ms powered).*/\1/p' <<<"$out" | tail -1)
    left=$((left - ${counted:-0}))
    ((left < 3000)) && left=3000
    echo "the generator lost ($left ms left): the raid waited out, one bought again on credit and placed"
    "$player" "$window" wait 40000 && "$traveller" "$window" build-store 0 &&
      X_PLAYER_SECONDS=420 "$player" "$window" place-first || return 1
  done
  return 1
}
powered_processing() { powered_for 196000; }
# The dock lets the ship out only with power: a generator a raid took is replaced first, also
# when the raid comes during the boarding (three times at most). Space lets the ship out only on
# the step's first try: a try that failed has left it out (a second Space would pull it in again).
board_tried=0
board_powered() {
  local status
  for _ in 1 2 3; do
    powered_for 3000 || return 1
    "$player" "$window" board $( ((board_tried)) && echo undocked)
    status=$?
    board_tried=1
    ((status == 3)) || return $status
    echo "the generator lost during the boarding: the station powered again first"
  done
  return 1
}
# The ship left at the dock and pulled in, the station powered again first when a raid took the
# generator (three times at most).
dock_powered() {
  local status
  for _ in 1 2 3; do
    "$player" "$window" dock
    status=$?
    ((status == 3)) || return $status
    powered_for 3000 || return 1
  done
  return 1
}
# The cargo port calls no freighter without power ("Can't call freighter"): a raid that took the
# generator after the processing is waited out and the generator replaced first.
call_powered() {
  powered_for 3000 && X_PLAYER_SECONDS=900 "$player" "$window" freighter paid
}
# The sky kept as a picture beside the screenshots.
sky() {
  "$traveller" "$window" sky "$work/sky.ppm" || return 1
  convert "$work/sky.ppm" "$shots/$tag-sky-$1.png"
}

export SCENARIO_SHOTS=$shots
step "new game" new_game
step "build generator and dock" twice "$player" "$window" suit-build
if [ "$leg" = delivery ]; then
  step "the processor" twice "$player" "$window" suit-build processor
  step "board the free ship" twice board_powered
  step "every ore aboard: an order's icon blinks" "$traveller" "$window" all-ore
  step "leave the ship; the dock pulls it in" dock_powered
  step "the load unloaded" powered_for 20000
  board_tried=0
  step "board the ship again" twice board_powered
  step "delivered: no order icon blinks" "$traveller" "$window" delivered
  finish
fi
if [ "$leg" = payment ]; then
  # The cargo port's search for a side its lane leaves free may take longer than the gate's.
  step "processor, storage, cargo port" twice env X_PLAYER_SECONDS=300 "$player" "$window" suit-build rest
  step "board the free ship" twice board_powered
  step "every ore aboard: an order's icon blinks" "$traveller" "$window" all-ore
  step "leave the ship; the dock pulls it in" dock_powered
  step "the unloading and 180 s of powered processing" powered_processing
  # The call, its charge within a minute and the payment within five of the game's time.
  step "a freighter called; it pays for the ore" call_powered
  finish
fi
if [ "$leg" = freighter ]; then
  step "processor, storage, cargo port" twice "$player" "$window" suit-build rest
  step "call a freighter, its visit charged" "$player" "$window" freighter
  finish
fi
step "board the free ship" twice board_powered
if [ "$leg" = market ]; then
  step "black market: buy and leave" "$traveller" "$window" black-market 0
  finish
fi
if [ "$leg" = ore ]; then
  step "chip a rock and collect its ore" "$traveller" "$window" ore
  finish
fi
step "jump to the first rival" "$traveller" "$window" jump 1
step "sky at the first rival's site" sky rival1
step "jump to the second rival" "$traveller" "$window" jump 2
step "sky at the second rival's site" sky rival2
step "jump to the third rival" "$traveller" "$window" jump 3
step "sky at the third rival's site" sky rival3
step "jump home" "$traveller" "$window" jump 0
step "sky at home" sky home
finish
