#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing zelvo need, when any is missing.
# As root it installs them; otherwise it prints the one command to run.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config libgtest-dev libgmock-dev
          libbenchmark-dev libsdl2-dev libx11-dev libpng-dev zlib1g-dev xvfb xauth x11-apps xdotool
          pulseaudio pulseaudio-utils openmpt123 libxmp-dev libopenmpt-dev)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "zelvo needs these packages: ${missing[*]}"
  echo "Run as root: $cmd"
  exit 1
fi
echo "Installing: ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
