#!/usr/bin/env bash
# The developer tool `lumiro-dev` as a developer runs it: help, version and
# usage errors of the tool and of each of its commands, and the successful
# runs of train, test, render and eval.  LUMIRO_DEV names the binary.  Every
# check runs, none is skipped, and every status is compared exactly.
set -u
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/cli_helpers.sh"

# ---- Usage ----
expect 0 "help" -- "$LUMIRO_DEV" --help
contains "$tmp/out" "Usage: lumiro-dev"
grep -qE '^  (recognize|import) ' "$tmp/out" && { echo "FAIL: lumiro-dev lists a product command"; fail=1; }
cp "$tmp/out" "$tmp/help"
for command in eval train test render; do
  grep -q "^  $command " "$tmp/help" || { echo "FAIL: lumiro-dev --help does not list $command"; fail=1; }
  expect 0 "$command --help" -- "$LUMIRO_DEV" $command --help
  contains "$tmp/out" "Usage: lumiro-dev $command"
done
expect 0 "version" -- "$LUMIRO_DEV" --version
contains "$tmp/out" "lumiro-dev "
expect 2 "no command" -- "$LUMIRO_DEV"
contains "$tmp/err" "Usage: lumiro-dev"
expect 2 "recognize is the product's" -- "$LUMIRO_DEV" recognize page.png
expect 2 "train without -o" -- "$LUMIRO_DEV" train --pages 1
contains "$tmp/err" "lumiro-dev train: "
contains "$tmp/err" "Run 'lumiro-dev train --help' for more information."
expect 2 "train with a bad share" -- "$LUMIRO_DEV" train -o "$tmp/w.nn" --bw 2
expect 2 "test without weights" -- "$LUMIRO_DEV" test
expect 2 "render without -o" -- "$LUMIRO_DEV" render
expect 2 "render with a bad --i-stem" -- "$LUMIRO_DEV" render -o "$tmp/pages" --i-stem x
expect 2 "eval without pages" -- "$LUMIRO_DEV" eval --reading exact
expect 2 "eval --compare-texts of a missing truth" -- "$LUMIRO_DEV" eval --compare-texts "$tmp/none.txt" "$tmp/none.txt"
contains "$tmp/err" "lumiro-dev eval: $tmp/none.txt: cannot be read"

# A tiny training (two pages of one font and size, 300 samples a class, two
# epochs: two seconds) writes a weights file; `lumiro-dev test` reads it and,
# on the held-out set the training measured (one page, seed 1 + 1000003),
# reports the accuracy the training printed after its last epoch.
tiny=(--fonts liberation --sizes 12)
expect 0 "train a tiny network" -- "$LUMIRO_DEV" train -o "$tmp/tiny.nn" "${tiny[@]}" --pages 2 \
  --epochs 2 --heldout-pages 1 --max-per-class 300 --min-per-class 300
contains "$tmp/out" "Saved $tmp/tiny.nn"
heldout=$(sed -n 's/^held-out: \([0-9]*\) samples from 1 pages$/\1/p' "$tmp/out")
trained=$(awk -F'\t' '$1 == "2" { print $4 }' "$tmp/out")
[ "$(head -n 1 "$tmp/tiny.nn")" = "336 205 75" ] || { echo "FAIL: train wrote no 336-205-75 weights"; fail=1; }
expect 0 "test the tiny network" -- "$LUMIRO_DEV" test "$tmp/tiny.nn" "${tiny[@]}" --pages 1 --seed 1000004
contains "$tmp/out" "accuracy ${trained:-none} ("
contains "$tmp/out" " of ${heldout:-none}), "

# A rendered page read back by eval with the shipped weights the build
# copies beside the programs; the same page without its truth fails.
printf 'The quick brown fox, 12 years old, jumps over 3 lazy dogs.\n' > "$tmp/fox.txt"
expect 0 "render a page" -- \
  "$LUMIRO_DEV" render -o "$tmp/pages" --fonts liberation --sizes 12 --variants clean "$tmp/fox.txt"
[ -f "$tmp/pages/liberation-12pt-clean-fox.bmp" ] && [ -f "$tmp/pages/liberation-12pt-clean-fox.txt" ] ||
  { echo "FAIL: render wrote no page and truth"; fail=1; }
expect 0 "eval of a rendered page" -- "$LUMIRO_DEV" eval --reading exact "$tmp/pages/liberation-12pt-clean-fox.bmp"
contains "$tmp/out" "all pages"
cp "$tmp/pages/liberation-12pt-clean-fox.bmp" "$tmp/untrue.bmp"
expect 1 "eval of a page without truth" -- "$LUMIRO_DEV" eval --reading exact "$tmp/untrue.bmp"
contains "$tmp/err" "lumiro-dev eval: $tmp/untrue.bmp: no truth file $tmp/untrue.txt"

if [ $fail = 0 ]; then echo "dev_test: all passed"; fi
exit $fail
