#!/usr/bin/env bash
# Builds zelvo and plays the show from its build directory, in a window with sound where there is a
# display and a sound device, else headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ ! -x build/zelvo ]; then
  echo "The show is not built yet: build/zelvo does not exist."
  exit 1
fi
cd build
export BLASTER="${BLASTER:-A220 I5 D1 H5 T6}"
exec ./zelvo "$@"
