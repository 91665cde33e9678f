#!/usr/bin/env bash
# Real scanned lines: the Times-like lines of the real-scan collection
# (tagged times, times-bold, times-italic in its index.tsv), read by
# `lumiro-dev eval` with the exact, adaptive and line readings, framed with 30 white pixels (the lines
# are tight crops), beside ocrad and tesseract (--psm 7, one line) on the
# same framed images.  Prints one table, a row a face and one for all the
# lines, each cell glyph / character / word error in percent, and the
# seconds each engine took; then a second table for the collection's other
# faces (serif, sans, mono, mixed), read adaptively and by the line reading beside the same peers.  Measures only: the lines are unpacked into a
# temporary directory and removed afterwards, never copied into the project.
#
#   bench/realscans.sh [DIR]     (default: ../shared/realscans from the repository)
#
# Needs ocrad and tesseract with its English data:
#   apt-get install ocrad tesseract-ocr tesseract-ocr-eng
set -euo pipefail
cd "$(dirname "$0")/.."
scans=$(realpath "${1:-../shared/realscans}")
lumiro_dev=${LUMIRO_DEV:-build/tools/lumiro-dev}
weights=${WEIGHTS:-data/weights.nn}
adaptive_weights=${ADAPTIVE_WEIGHTS:-data/adaptive.nn}
lines_weights=${LINES_WEIGHTS:-data/lines.lnn}
rows_awk=bench/eval_rows.awk
[ -x "$lumiro_dev" ] || { echo "realscans.sh: $lumiro_dev is not built" >&2; exit 2; }
[ -f "$scans/index.tsv" ] && [ -f "$scans/uw3-dev.tgz" ] ||
  { echo "realscans.sh: $scans holds no index.tsv and uw3-dev.tgz" >&2; exit 2; }
for tool in ocrad tesseract; do
  command -v "$tool" >/dev/null || { echo "realscans.sh: $tool is missing (see the header)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar xzf "$scans/uw3-dev.tgz" -C "$work"
# Each line linked as FACE-BOOK_LINE.bin.png beside FACE-BOOK_LINE.gt.txt,
# so that eval groups the lines by face.
mkdir "$work/lines"
awk -F'\t' 'NR > 1 && ($2 == "times" || $2 == "times-bold" || $2 == "times-italic") { print $1 "\t" $2 }' \
  "$scans/index.tsv" | while IFS=$'\t' read -r path face; do
  id=${path%.bin.png}
  ln -s "$work/book/$path" "$work/lines/$face-${id//\//_}.bin.png"
  ln -s "$work/book/$id.gt.txt" "$work/lines/$face-${id//\//_}.gt.txt"
done
lines=("$work/lines"/*.bin.png)
mkdir "$work/others"
awk -F'\t' 'NR > 1 && $2 !~ /^times/ { print $1 "\t" $2 }' "$scans/index.tsv" |
  while IFS=$'\t' read -r path face; do
  id=${path%.bin.png}
  ln -s "$work/book/$path" "$work/others/$face-${id//\//_}.bin.png"
  ln -s "$work/book/$id.gt.txt" "$work/others/$face-${id//\//_}.gt.txt"
done
others=("$work/others"/*.bin.png)

export OMP_THREAD_LIMIT=1
common=(--pad 30 --truth-suffix .gt.txt --worst 0 --confusions 0)
"$lumiro_dev" eval -w "$weights" "${common[@]}" --reading exact "${lines[@]}" | awk -f "$rows_awk" > "$work/exact.tsv" || true
"$lumiro_dev" eval -w "$adaptive_weights" "${common[@]}" --reading adaptive --compare ocrad,tesseract --peer-psm 7 \
  "${lines[@]}" | awk -f "$rows_awk" > "$work/adaptive.tsv" || true
"$lumiro_dev" eval -w "$lines_weights" "${common[@]}" --reading lines "${lines[@]}" |
  awk -f "$rows_awk" > "$work/lines.tsv" || true

# cell FILE GROUP ENGINE: "glyph / char / word" of that row.
cell() {
  awk -F'\t' -v g="$2" -v e="$3" '$1 == g && $2 == e { gsub(/%/, ""); print $3 " / " $4 " / " $5 }' "$1"
}
seconds() { awk -F'\t' -v e="$2" '$1 == "all" && $2 == e { print $6 }' "$1"; }
echo "${#lines[@]} lines from $scans, framed with 30 white pixels"
echo
echo "| face | lines | exact | adaptive | line reading | ocrad | tesseract |"
echo "|---|---|---|---|---|---|---|"
for group in times times-bold times-italic all; do
  if [ "$group" = all ]; then count=${#lines[@]}; else count=$(ls "$work/lines" | grep -c "^$group-[0-9].*\.bin\.png$" || true); fi
  echo "| $group | $count | $(cell "$work/exact.tsv" "$group" lumiro) | $(cell "$work/adaptive.tsv" "$group" lumiro) |" \
       "$(cell "$work/lines.tsv" "$group" lumiro) |" \
       "$(cell "$work/adaptive.tsv" "$group" ocrad) | $(cell "$work/adaptive.tsv" "$group" tesseract) |"
done
echo
echo "Seconds for all the lines: adaptive $(seconds "$work/adaptive.tsv" lumiro)," \
     "line reading $(seconds "$work/lines.tsv" lumiro)," \
     "ocrad $(seconds "$work/adaptive.tsv" ocrad), tesseract $(seconds "$work/adaptive.tsv" tesseract)"
echo "Cells: glyph / character / word error in percent, pooled over the lines of the face."

"$lumiro_dev" eval -w "$adaptive_weights" "${common[@]}" --reading adaptive --compare ocrad,tesseract \
  --peer-psm 7 "${others[@]}" | awk -f "$rows_awk" > "$work/others.tsv" || true
"$lumiro_dev" eval -w "$lines_weights" "${common[@]}" --reading lines "${others[@]}" |
  awk -f "$rows_awk" > "$work/others-lines.tsv" || true
echo
echo "The collection's other faces (${#others[@]} lines):"
echo
echo "| face | lines | adaptive | line reading | ocrad | tesseract |"
echo "|---|---|---|---|---|---|"
for group in $(ls "$work/others" | sed -n 's/-[0-9][0-9_]*\.bin\.png$//p' | sort -u) all; do
  if [ "$group" = all ]; then count=${#others[@]}; else count=$(ls "$work/others" | grep -c "^$group-[0-9].*\.bin\.png$" || true); fi
  echo "| $group | $count | $(cell "$work/others.tsv" "$group" lumiro) | $(cell "$work/others-lines.tsv" "$group" lumiro) |" \
       "$(cell "$work/others.tsv" "$group" ocrad) | $(cell "$work/others.tsv" "$group" tesseract) |"
done
