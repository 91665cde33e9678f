#!/usr/bin/env bash
# The conditions of real pages at 12 points, one row each: the five
# evaluation texts rendered with `lumiro-dev render` in every font (mild scans,
# and black and white where the row says so), under one condition a row,
# read by `lumiro-dev eval --reading exact` and by `lumiro-dev eval --reading
# adaptive --compare ocrad,tesseract`.  Each cell is glyph / character /
# word error in percent, pooled over the row's pages; then every row's
# pages pooled (beside ocrad only: tesseract would read them all again).  Exact reading gives up on a page at a component larger
# than a character (an underline, a rule); such pages count as read empty.
#
#   bench/conditions.sh [ROW...]      (default: every row)
#
# Environment: WEIGHTS (exact reading's network, data/weights.nn),
# ADAPTIVE_WEIGHTS (adaptive reading's, data/adaptive.nn), TEXTS (the text
# files to render, default the evaluation texts), FONTS (as `lumiro-dev
# render --fonts`; default its three faces) and LUMIRO_DEV (the developer
# tool, build/tools/lumiro-dev).
#
# Needs ocrad and tesseract with its English data:
#   apt-get install ocrad tesseract-ocr tesseract-ocr-eng
set -euo pipefail
cd "$(dirname "$0")/.."
lumiro_dev=${LUMIRO_DEV:-build/tools/lumiro-dev}
weights=${WEIGHTS:-data/weights.nn}
adaptive_weights=${ADAPTIVE_WEIGHTS:-data/adaptive.nn}
read -r -a texts <<<"${TEXTS:-}"
fonts=()
[ -z "${FONTS:-}" ] || fonts=(--fonts "$FONTS")
rows_awk=bench/eval_rows.awk
[ -x "$lumiro_dev" ] || { echo "conditions.sh: $lumiro_dev is not built" >&2; exit 2; }
for tool in ocrad tesseract; do
  command -v "$tool" >/dev/null || { echo "conditions.sh: $tool is missing (see the header)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# NAME|WHAT|RENDER OPTIONS
rows=(
  "tracking0|fonts' own spacing, mild and bw|--tracking 0 --variants mild,bw"
  "sizes|9 and 16 pt, mild|--tracking 0 --sizes 9,16 --variants mild"
  "dpi200|200 dpi, mild and bw|--tracking 0 --dpi 200 --variants mild,bw"
  "dpi400|400 dpi, mild and bw|--tracking 0 --dpi 400 --variants mild,bw"
  "skew3|turned 3 degrees, mild|--tracking 0 --skew 3 --variants mild"
  "skew-3|turned -3 degrees, mild|--tracking 0 --skew -3 --variants mild"
  "underline|a fifth of the words underlined, rule lines, mild|--tracking 0 --underline 0.2 --rules --variants mild"
  "columns|two columns, mild|--tracking 0 --columns 2 --variants mild"
  "touching|tracking -1 (glyphs touch), mild and bw|--tracking -1 --variants mild,bw"
  "broken|light print, a tenth of the glyphs broken|--tracking 0 --variants broken"
)
if [ $# -gt 0 ]; then
  wanted=" $* "
  chosen=()
  for r in "${rows[@]}"; do [[ $wanted == *" ${r%%|*} "* ]] && chosen+=("$r"); done
  rows=("${chosen[@]}")
fi

cell() {
  awk -F'\t' -v e="$2" '$1 == "all" && $2 == e { gsub(/%/, ""); print $3 " / " $4 " / " $5 }' "$1"
}

export OMP_THREAD_LIMIT=1
echo "| row | pages | exact | adaptive | ocrad | tesseract |"
echo "|---|---|---|---|---|---|"
all=()
for row in "${rows[@]}"; do
  name=${row%%|*}
  rest=${row#*|}
  what=${rest%%|*}
  read -r -a options <<<"${rest#*|}"
  dir="$work/$name"
  if [[ " ${options[*]} " != *" --sizes "* ]]; then options+=(--sizes 12); fi
  "$lumiro_dev" render -o "$dir" "${options[@]}" "${fonts[@]}" "${texts[@]}" >/dev/null
  pages=("$dir"/*.bmp)
  all+=("${pages[@]}")
  "$lumiro_dev" eval -w "$weights" --reading exact "${pages[@]}" | awk -f "$rows_awk" > "$work/exact.tsv" || true
  "$lumiro_dev" eval -w "$adaptive_weights" --reading adaptive --compare ocrad,tesseract "${pages[@]}" |
    awk -f "$rows_awk" > "$work/adaptive.tsv" || true
  echo "| $name: $what | ${#pages[@]} | $(cell "$work/exact.tsv" lumiro) |" \
       "$(cell "$work/adaptive.tsv" lumiro) | $(cell "$work/adaptive.tsv" ocrad) |" \
       "$(cell "$work/adaptive.tsv" tesseract) |"
done
# Rows pooled: eval over their pages again (names keep them apart); every
# row, and the rows whose glyphs stand apart (without touching and broken).
pooled() {  # LABEL DIR PAGE...
  local label=$1 dir=$2
  shift 2
  mkdir "$dir"
  for p in "$@"; do
    row=$(basename "$(dirname "$p")")
    ln -s "$p" "$dir/$row-$(basename "$p")"
    ln -s "${p%.bmp}.txt" "$dir/$row-$(basename "${p%.bmp}").txt"
  done
  "$lumiro_dev" eval -w "$weights" --reading exact "$dir"/*.bmp | awk -f "$rows_awk" > "$work/exact.tsv" || true
  "$lumiro_dev" eval -w "$adaptive_weights" --reading adaptive --compare ocrad "$dir"/*.bmp |
    awk -f "$rows_awk" > "$work/adaptive.tsv" || true
  echo "| $label | $# | $(cell "$work/exact.tsv" lumiro) |" \
       "$(cell "$work/adaptive.tsv" lumiro) | $(cell "$work/adaptive.tsv" ocrad) | (by row) |"
}
apart=()
for p in "${all[@]}"; do
  case $(basename "$(dirname "$p")") in touching | broken) ;; *) apart+=("$p") ;; esac
done
[ ${#apart[@]} -eq 0 ] || pooled "rows without touching and broken, pooled" "$work/apart" "${apart[@]}"
pooled "all rows pooled" "$work/pooled" "${all[@]}"
echo
echo "Cells: glyph / character / word error in percent."
