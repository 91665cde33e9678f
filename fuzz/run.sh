#!/usr/bin/env bash
# Builds Lumiro's libFuzzer targets with clang (everything instrumented for
# coverage, AddressSanitizer and UBSan) and runs each for SECONDS seconds.
#
#   fuzz/run.sh SECONDS [TARGET...]     (default: every target, one after another)
#
# Several runs may go side by side, each with other targets (for example one
# per core); their builds take turns.
#
# Each target starts from its seeds in fuzz/corpus/TARGET and from what
# earlier runs learnt in build-fuzz/corpus/TARGET, where new inputs go (the
# seeds in the repository are never touched).  A finding (crash, sanitizer
# report, leak, timeout of 10 s, more than 2 GB of memory) is saved as
# build-fuzz/findings/TARGET-KIND-HASH with the log beside it; replay it with
# build-fuzz/fuzz/TARGET FILE (a file: a directory given to a target is a
# corpus it adds to, so never give it fuzz/corpus/TARGET alone).  Once the
# fault is mended, keep the input as fuzz/regressions/TARGET/NAME: every test
# run replays it, with the seeds (test TARGET_replay).  Exit status 1 when
# any target found anything.
set -euo pipefail
cd "$(dirname "$0")/.."

all=(fuzz_bmp_import fuzz_text_image fuzz_weights fuzz_recognize fuzz_decode fuzz_adaptive
     fuzz_line_network)
seconds=${1:-}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: fuzz/run.sh SECONDS [TARGET...]   targets: ${all[*]}" >&2
  exit 2
fi
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

source tools/setup.sh
LUMIRO_PACKAGES+=(clang libclang-rt-14-dev)
lumiro_setup

build=build-fuzz
mkdir -p "$build"
(
  flock 9  # runs started side by side (one target each) build one at a time
  # Configured every time, so that targets added since the last run are known.
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIRO_FUZZ=ON \
    -DLUMIRO_BUILD_TESTS=OFF -DLUMIRO_BUILD_BENCH=OFF -DLUMIRO_BUILD_GUI=OFF >&2
  cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >&2
) 9>"$build/.build-lock"

status=0
mkdir -p "$build/findings"
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  log="$build/findings/$t.log"
  echo "$t: fuzzing for $seconds s (log: $log)"
  if "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$t-" \
      "$build/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$t: no finding in ${runs:-?} runs"
  else
    echo "$t: FINDING:"
    grep -E "ERROR: |SUMMARY: |runtime error|Test unit written" "$log" | head -n 5 | sed 's/^/  /'
    status=1
  fi
done
exit $status
