#!/usr/bin/env bash
# Installs what is missing, builds, runs every test, then builds and runs them again
# under AddressSanitizer and UndefinedBehaviorSanitizer, then runs the readers' fuzz targets briefly.
# The games at the X server (label x_game) play one at a time from the moment the game and its
# X-level players are built, while the rest (the rest of the build, the other tests, the sanitizer
# build and its tests, the fuzz stage) runs beside them at a lower priority: the software-rendered
# game on its real clock needs its frames.
set -uo pipefail
cd "$(dirname "$0")"
bash .ci/deps.sh all || exit 1

jobs=$(nproc)
started=$(date +%s)
stage() { echo "== $1 (at $(($(date +%s) - started)) s)"; }
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy

stage "build: the game and the X-level players"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=ON -DCORVANE_BENCH=ON &&
  cmake --build build -j "$jobs" --target corvane x11-player x11-traveller || exit 1

x_log=build/x-games.log
ctest --test-dir build -L x_game -V --timeout 900 >"$x_log" 2>&1 &  # each play in full: its steps and times
x_games=$!

beside() {
  set -e
  stage "build: the rest"
  nice -n 10 cmake --build build -j "$jobs"
  stage "tests"
  nice -n 10 ctest --test-dir build -j "$jobs" -LE 'x_game|x_by_hand' --output-on-failure --timeout 600
  stage "sanitizer build"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_TESTS=ON -DCORVANE_BENCH=OFF
  nice -n 10 cmake --build build-asan -j "$jobs"
  stage "sanitizer tests"
  source .ci/sanitizer_env.sh
  nice -n 10 ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 1200
  stage "fuzz"
  nice -n 10 fuzz/run.sh
}
(beside)
status=$?

stage "the rest done"
wait "$x_games"
x_status=$?
stage "the games at the X server"
cat "$x_log"
stage "all done"
if ((status || x_status)); then
  echo "FAILED: $( ((status)) && echo "the tests, the sanitizer run or the fuzz stage" )$( ((status && x_status)) && echo "; " )$( ((x_status)) && echo "the games at the X server" )"
  exit 1
fi
