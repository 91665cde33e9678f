#!/usr/bin/env bash
# Installs what is missing, builds Lumiro and runs every test.
#   ./test.sh              the normal build and test suite
#   ./test.sh --sanitize   the same suite under AddressSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
lumiro_setup

if [ "${1:-}" = "--sanitize" ]; then
  lumiro_build build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIRO_SANITIZE=ON -DLUMIRO_BUILD_BENCH=OFF
  dir=build-sanitize
else
  lumiro_build build
  dir=build
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure -j2
