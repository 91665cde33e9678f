#!/usr/bin/env bash
# Builds Lumiro's libFuzzer targets with clang (everything instrumented for
# coverage, AddressSanitizer and UBSan) and runs each for SECONDS seconds.
#
#   fuzz/run.sh SECONDS [TARGET...]     (default: every target, one after another)
#
# CI runs every target for 15 s (.ci/run): a short search from the seeds,
# bounded by libFuzzer's -max_total_time, beside the replay of every seed
# and kept finding that each test run does.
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
# The longest input each target is given (-max_len): enough for its deepest
# road, and never shorter than a seed (a seed cut to the limit would no
# longer reach what it was kept for; the run refuses to start then).
#   fuzz_decode        64 KiB: a TIFF page of 32 strips and more (its strips
#                      shared among threads), PNGs of several image data
#                      chunks, PDFs with their streams; the seeds reach 9.5 KB
#   fuzz_adaptive      16 KiB: pages of 256 cells across and many lines (the
#                      layout's blocks and columns); the noise seed is 12 KB
#   fuzz_line_network  16 KiB: a whole small network file (12 KB) and more
#   fuzz_recognize      8 KiB: text image pages of several lines (3 KB seeds)
#   fuzz_weights        8 KiB: a whole 3-2-2 file and the 336-205-75 header
#                      with the start of its values (the loader's every road)
#   fuzz_bmp_import,    8 KiB: bitmaps and text image files of many rows,
#   fuzz_text_image     each row a road of its own
declare -A max_len=([fuzz_decode]=65536 [fuzz_adaptive]=16384 [fuzz_line_network]=16384
                    [fuzz_recognize]=8192 [fuzz_weights]=8192 [fuzz_bmp_import]=8192
                    [fuzz_text_image]=8192)
seconds=${1:-}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: fuzz/run.sh SECONDS [TARGET...]   targets: ${all[*]}" >&2
  exit 2
fi
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for t in "${targets[@]}"; do
  [ -n "${max_len[$t]:-}" ] || { echo "fuzz/run.sh: unknown target $t (targets: ${all[*]})" >&2; exit 2; }
  for seed in fuzz/corpus/"$t"/*; do
    if [ "$(stat -c %s "$seed")" -gt "${max_len[$t]}" ]; then
      echo "fuzz/run.sh: $seed is longer than $t's limit of ${max_len[$t]} bytes; raise it" >&2
      exit 2
    fi
  done
done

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
  if "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="${max_len[$t]}" \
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
