#!/usr/bin/env bash
# Prose with punctuation, typographic quotes, dashes, signs and accented
# names (data/texts/eval-prose, never trained on), rendered with `lumiro-dev
# render` under the conditions of real pages and read by `lumiro-dev eval
# --reading adaptive` with adaptive reading's own network, beside ocrad and
# tesseract on the same pages.  One row a face, every condition pooled:
# TeX Gyre Termes and FreeSerif are faces the network trained on, Liberation
# Serif a face it has never seen.  Each cell is glyph / character / word
# error in percent.
#
#   bench/prose.sh            (ADAPTIVE_WEIGHTS, default data/adaptive.nn)
#
# Needs ocrad and tesseract with its English data:
#   apt-get install ocrad tesseract-ocr tesseract-ocr-eng
set -euo pipefail
cd "$(dirname "$0")/.."
lumiro_dev=${LUMIRO_DEV:-build/tools/lumiro-dev}
adaptive_weights=${ADAPTIVE_WEIGHTS:-data/adaptive.nn}
rows_awk=bench/eval_rows.awk
[ -x "$lumiro_dev" ] || { echo "prose.sh: $lumiro_dev is not built" >&2; exit 2; }
for tool in ocrad tesseract; do
  command -v "$tool" >/dev/null || { echo "prose.sh: $tool is missing (see the header)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The conditions of bench/conditions.sh whose glyphs stand apart.
conditions=(
  "--variants clean,mild,bw"
  "--sizes 9,16 --variants mild"
  "--dpi 200 --variants mild,bw"
  "--dpi 400 --variants mild,bw"
  "--skew 3 --variants mild"
  "--skew -3 --variants mild"
  "--underline 0.2 --rules --variants mild"
  "--columns 2 --variants mild"
)
cell() {
  awk -F'\t' -v e="$2" '$1 == "all" && $2 == e { gsub(/%/, ""); print $3 " / " $4 " / " $5 }' "$1"
}
export OMP_THREAD_LIMIT=1
echo "| face | pages | adaptive | ocrad | tesseract |"
echo "|---|---|---|---|---|"
for face in termes freeserif liberation; do
  mkdir "$work/$face"
  n=0
  for c in "${conditions[@]}"; do
    read -r -a options <<<"$c"
    [[ " ${options[*]} " == *" --sizes "* ]] || options+=(--sizes 12)
    "$lumiro_dev" render -o "$work/$face/c$n" --tracking 0 --fonts "$face" "${options[@]}" \
      data/texts/eval-prose/*.txt >/dev/null
    for p in "$work/$face/c$n"/*.bmp; do
      ln -s "$p" "$work/$face/c$n-$(basename "$p")"
      ln -s "${p%.bmp}.txt" "$work/$face/c$n-$(basename "${p%.bmp}").txt"
    done
    n=$((n + 1))
  done
  pages=("$work/$face"/c*-*.bmp)
  "$lumiro_dev" eval -w "$adaptive_weights" --reading adaptive --compare ocrad,tesseract "${pages[@]}" |
    awk -f "$rows_awk" > "$work/$face.tsv" || true
  case $face in liberation) what="Liberation Serif (never trained on)" ;; *) what="$face (trained on)" ;; esac
  echo "| $what | ${#pages[@]} | $(cell "$work/$face.tsv" lumiro) | $(cell "$work/$face.tsv" ocrad) |" \
       "$(cell "$work/$face.tsv" tesseract) |"
done
echo
echo "Cells: glyph / character / word error in percent, pooled over the face's pages."
