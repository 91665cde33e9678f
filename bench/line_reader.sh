#!/usr/bin/env bash
# The line reader's figures: the real scanned lines of each face (framed
# with 30 white pixels, cut as recognition cuts them) and, when given,
# packs of rendered lines, read by the line network in C++
# (`lumiro-lines read`: pooled character error with white space collapsed
# and curly quotes and dashes as ASCII, and the network's time a line);
# then an A4 page read whole by `lumiro recognize --reading lines` beside
# adaptive reading, tesseract and ocrad (one thread each, hyperfine) with
# each program's peak memory and user time, and eight copies of the page on
# 1, 2 and 4 threads.  The
# peers' figures on the same real lines come from bench/realscans.sh.
# Measures only: the lines are unpacked into a temporary directory.
#
#   bench/line_reader.sh MODEL.lnn [PACK...]
#
# Needs tesseract with its English data, ocrad, netpbm, hyperfine and GNU time.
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
lumiro=${LUMIRO:-build/cli/lumiro}
bmptopnm "$page" > "$work/a4.pgm" 2>/dev/null  # ocrad reads PNM alone
hyperfine -N --warmup 1 --runs "${RUNS:-5}" \
  -n lines "$lumiro recognize -j 1 --reading lines -w $model $page" \
  -n adaptive "$lumiro recognize -j 1 --reading adaptive $page" \
  -n tesseract "tesseract $page -" -n ocrad "ocrad $work/a4.pgm"
for cmd in "$lumiro recognize -j 1 --reading lines -w $model $page" \
           "$lumiro recognize -j 1 --reading adaptive $page" "tesseract $page -" "ocrad $work/a4.pgm"; do
  /usr/bin/time -f "%M KB peak, %U s user: $cmd" $cmd > /dev/null 2> "$work/time.txt" || true
  tail -1 "$work/time.txt"
done

# -j scaling: eight copies of the page read by the line reading on 1, 2
# and 4 threads (the pages' texts the same whatever the threads).
for k in 1 2 3 4 5 6 7 8; do ln -s "$(realpath "$page")" "$work/copy$k.bmp"; done
hyperfine -N --warmup 1 --runs "${RUNS:-5}" \
  -n j1 "$lumiro recognize -j 1 --reading lines -w $model $work/copy1.bmp $work/copy2.bmp $work/copy3.bmp $work/copy4.bmp $work/copy5.bmp $work/copy6.bmp $work/copy7.bmp $work/copy8.bmp" \
  -n j2 "$lumiro recognize -j 2 --reading lines -w $model $work/copy1.bmp $work/copy2.bmp $work/copy3.bmp $work/copy4.bmp $work/copy5.bmp $work/copy6.bmp $work/copy7.bmp $work/copy8.bmp" \
  -n j4 "$lumiro recognize -j 4 --reading lines -w $model $work/copy1.bmp $work/copy2.bmp $work/copy3.bmp $work/copy4.bmp $work/copy5.bmp $work/copy6.bmp $work/copy7.bmp $work/copy8.bmp"
