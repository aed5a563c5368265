#!/usr/bin/env bash
# Installs the game's missing Debian packages, builds build/app/corvane and build/app/corvane-demo, and
# starts the game: corvane in a window when there is a display, otherwise corvane-demo, which plays the
# main road headless and saves its screenshots under screenshots/.
set -euo pipefail
cd "$(dirname "$0")"
bash .ci/deps.sh game

# The tests and benchmarks are left out of this configuration (./test.sh turns them back on).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF
# Only what this script runs: the game and the demo.
cmake --build build -j "$(nproc)" --target corvane corvane-demo

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/app/corvane
fi
# No display: the scripted demo plays the main road and saves its sights in screenshots/.
mkdir -p screenshots
SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null exec ./build/app/corvane-demo screenshots
