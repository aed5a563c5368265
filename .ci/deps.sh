#!/usr/bin/env bash
# Installs the Debian packages that are missing, and only those.
#   deps.sh game   what building and running the game needs (./run.sh)
#   deps.sh all    also the tests, the X server scenario, the fuzz targets and the benchmarks
#                  (./test.sh)
set -euo pipefail

game=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libx11-dev libopenal-dev libgl1-mesa-dev libegl1-mesa-dev libgl1-mesa-dri
  zlib1g-dev libqhull-dev libmeshoptimizer-dev libfreetype-dev fonts-dejavu-core
)
tests=(
  libgtest-dev libgmock-dev libxtst-dev libxfixes-dev
  xvfb xdotool x11-utils imagemagick openbox
  clang libclang-rt-14-dev
  libbenchmark-dev libode-dev libbullet-dev
)

case "${1:-all}" in
  game) packages=("${game[@]}") ;;
  all) packages=("${game[@]}" "${tests[@]}") ;;
  *) echo "usage: deps.sh game|all" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
