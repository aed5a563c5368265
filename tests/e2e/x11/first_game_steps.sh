#!/usr/bin/env bash
# The README's "Your first game" and the X scenario that follows it name the same steps in the
# same order: the README's numbered items (their bold heads) against the scenario's first_game
# calls. Prints both lists and exits 1 when they differ.
#
#   first_game_steps.sh README SCENARIO
set -uo pipefail
readme=$1 scenario=$2

written=$(awk '/^## Your first game/ { on = 1; next } on && /^## / { on = 0 }
  on && match($0, /^[0-9]+\. \*\*[^*]+\*\*/) {
    head = substr($0, RSTART, RLENGTH); sub(/^[0-9]+\. \*\*/, "", head); sub(/\.?\*\*$/, "", head); print head }' "$readme")
played=$(sed -n 's/^[[:space:]]*first_game "\([^"]*\)".*/\1/p' "$scenario")

[ -n "$written" ] || { echo "no numbered steps under \"## Your first game\" in $readme"; exit 1; }
[ -n "$played" ] || { echo "no first_game steps in $scenario"; exit 1; }
if [ "$written" != "$played" ]; then
  echo "The README's first game and the X scenario's steps differ:"
  diff <(echo "$written") <(echo "$played") | sed 's/^</  README:  /; s/^>/  scenario:/'
  exit 1
fi
echo "$(wc -l <<<"$written") steps, the same in both:"
echo "$written" | sed 's/^/  /'
