#!/usr/bin/env bash
# Installs what is missing, builds Lumiro and runs every test.
#   ./test.sh              the normal build and test suite
#   ./test.sh --sanitize   the same suite under AddressSanitizer and UBSan
#   ./test.sh --threads    the tests that read pages (or decode a TIFF page) on several threads, under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
lumiro_setup

if [ "${1:-}" = "--threads" ]; then
  # Configured every time, so that tests added since the last run are known.
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIRO_TSAN=ON \
    -DLUMIRO_BUILD_BENCH=OFF -DLUMIRO_BUILD_GUI=OFF >&2
  cmake --build build-tsan -j "$(nproc)" --target recognizer_test tiff_strips_test >&2
  export TSAN_OPTIONS="exitcode=86:halt_on_error=1"
  ctest --test-dir build-tsan --output-on-failure -R "ThreadedReadTest|ReadTiffStrips"
  exit
elif [ "${1:-}" = "--sanitize" ]; then
  lumiro_build build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIRO_SANITIZE=ON -DLUMIRO_BUILD_BENCH=OFF
  dir=build-sanitize
  # A sanitizer report ends a process with status 86, which no test expects
  # (the default, 1, is also the recognition's own failure status).  Leaks
  # inside Qt and the libraries under it are suppressed, never our own.
  export ASAN_OPTIONS="exitcode=86:detect_leaks=1"
  export UBSAN_OPTIONS="exitcode=86:print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="exitcode=86:suppressions=$PWD/tests/lsan_suppressions.txt:print_suppressions=0"
else
  lumiro_build build
  dir=build
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
