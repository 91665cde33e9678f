#!/usr/bin/env bash
# The line reader's figures: the real scanned lines of each face (framed
# with 30 white pixels, cut as recognition cuts them) and, when given,
# packs of rendered lines, read by the line network in C++
# (`lumiro-lines read`: pooled character error with white space collapsed
# and curly quotes and dashes as ASCII, and the network's time a line);
# then an A4 page read whole by `lumiro-lines recognize` beside tesseract
# (one thread each, hyperfine) with both programs' peak memory.  The
# peers' figures on the same real lines come from bench/realscans.sh.
# Measures only: the lines are unpacked into a temporary directory.
#
#   bench/line_reader.sh MODEL.lnn [PACK...]
#
# Needs tesseract with its English data, hyperfine and GNU time.
set -euo pipefail
cd "$(dirname "$0")/.."
model=$(realpath "$1"); shift
scans=$(realpath "${SCANS:-../shared/realscans}")
lines=${LINES_TOOL:-build/tools/lines/lumiro-lines}
dev=${LUMIRO_DEV:-build/tools/lumiro-dev}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar xzf "$scans/uw3-dev.tgz" -C "$work"
for face in times times-bold times-italic serif-other; do
  awk -F'\t' -v f="$face" 'NR > 1 && $2 == f { print $1 }' "$scans/index.tsv" |
    sed "s|^|$work/book/|" > "$work/$face.list"
  xargs "$lines" cut --one-line --pad 30 -o "$work/$face.pack" < "$work/$face.list"
done
"$lines" read --model "$model" "$work"/times.pack "$work"/times-bold.pack "$work"/times-italic.pack \
  "$work"/serif-other.pack "$@"

# An A4 page (12 pt Liberation Serif, a light scan, the evaluation texts).
cat data/texts/eval/{council,garden,kitchen,museum,railway}.txt | tr '\n' ' ' | fold -s -w 95 |
  sed -n 1,44p > "$work/a4.txt"
"$dev" render -o "$work" --width 2480 --height 3508 --sizes 12 --variants light --fonts liberation \
  "$work/a4.txt" > /dev/null
page="$work/liberation-12pt-light-a4.bmp"
"$lines" cut --truth-suffix .txt -o "$work/a4.pack" "$page"
"$lines" read --model "$model" "$work/a4.pack"
export OMP_THREAD_LIMIT=1
hyperfine -N --warmup 1 --runs "${RUNS:-5}" -n lines "$lines recognize --model $model $page" \
  -n tesseract "tesseract $page -"
for cmd in "$lines recognize --model $model $page" "tesseract $page -"; do
  /usr/bin/time -f "%M KB peak: ${cmd%% *}" $cmd > /dev/null 2> "$work/time.txt" || true
  tail -1 "$work/time.txt"
done
