#!/usr/bin/env bash
# Exact against adaptive reading on rendered pages, beside ocrad and
# tesseract: the five evaluation texts rendered with `lumiro-dev render` in
# every font at 10, 12 and 14 points, clean, mild and black and white, set
# at the fonts' own spacing (--tracking 0), read by `lumiro-dev eval --reading
# exact` and by `lumiro-dev eval --reading adaptive --compare ocrad,tesseract`.
# Prints one table a condition, a row a size and variant (pooled over the
# fonts and texts), each cell glyph / character / word error in percent,
# and the seconds each engine took for the adaptive run's pages.
#
# Conditions: tracking 0 always; further ones when `lumiro-dev render` offers
# the options (--dpi, --skew, --underline, --columns, a negative
# --tracking); a condition whose rendering fails is named and left out.
#
#   bench/adaptive.sh [CONDITION...]      (default: every condition)
#
# Needs ocrad and tesseract with its English data:
#   apt-get install ocrad tesseract-ocr tesseract-ocr-eng
set -euo pipefail
cd "$(dirname "$0")/.."
lumiro_dev=${LUMIRO_DEV:-build/tools/lumiro-dev}
weights=${WEIGHTS:-data/weights.nn}
adaptive_weights=${ADAPTIVE_WEIGHTS:-data/adaptive.nn}
rows_awk=bench/eval_rows.awk
[ -x "$lumiro_dev" ] || { echo "adaptive.sh: $lumiro_dev is not built" >&2; exit 2; }
for tool in ocrad tesseract; do
  command -v "$tool" >/dev/null || { echo "adaptive.sh: $tool is missing (see the header)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# NAME|RENDER OPTIONS
conditions=("tracking0|--tracking 0")
render_help=$("$lumiro_dev" render --help)
offers() { grep -q -- "$1" <<<"$render_help"; }
if offers --dpi; then conditions+=("dpi200|--tracking 0 --dpi 200" "dpi400|--tracking 0 --dpi 400"); fi
if offers --skew; then conditions+=("skew1|--tracking 0 --skew 1"); fi
if offers --underline; then conditions+=("underline|--tracking 0 --underline"); fi
if offers --columns; then conditions+=("columns2|--tracking 0 --columns 2"); fi
if "$lumiro_dev" render -o "$work/probe" --fonts liberation --sizes 12 --variants clean \
     --tracking -1 data/texts/eval/council.txt >/dev/null 2>&1; then
  conditions+=("tracking-1|--tracking -1")
fi
if [ $# -gt 0 ]; then
  wanted=" $* "
  chosen=()
  for c in "${conditions[@]}"; do [[ $wanted == *" ${c%%|*} "* ]] && chosen+=("$c"); done
  conditions=("${chosen[@]}")
fi

# cell FILE ENGINE: "glyph / char / word" of the pooled row of ENGINE.
cell() {
  awk -F'\t' -v e="$2" '$1 == "all" && $2 == e { gsub(/%/, ""); print $3 " / " $4 " / " $5 }' "$1"
}
seconds() { awk -F'\t' -v e="$2" '$1 == "all" && $2 == e { print $6 }' "$1"; }

export OMP_THREAD_LIMIT=1
for condition in "${conditions[@]}"; do
  name=${condition%%|*}
  read -r -a options <<<"${condition#*|}"
  dir="$work/$name"
  if ! "$lumiro_dev" render -o "$dir" --sizes 10,12,14 --variants clean,mild,bw "${options[@]}" \
       >/dev/null 2>"$work/render.err"; then
    echo "condition $name: lumiro-dev render ${options[*]} failed, left out: $(head -n 1 "$work/render.err")"
    echo
    continue
  fi
  echo "### $name (render ${options[*]})"
  echo
  echo "| size | variant | pages | exact | adaptive | ocrad | tesseract | seconds adaptive / ocrad / tesseract |"
  echo "|---|---|---|---|---|---|---|---|"
  for size in 10 12 14; do
    for variant in clean mild bw; do
      pages=("$dir"/*-"$size"pt-"$variant"-*.bmp)
      "$lumiro_dev" eval -w "$weights" --reading exact "${pages[@]}" | awk -f "$rows_awk" > "$work/exact.tsv" || true
      "$lumiro_dev" eval -w "$adaptive_weights" --reading adaptive --compare ocrad,tesseract "${pages[@]}" |
        awk -f "$rows_awk" > "$work/adaptive.tsv" || true
      echo "| $size | $variant | ${#pages[@]} | $(cell "$work/exact.tsv" lumiro) |" \
           "$(cell "$work/adaptive.tsv" lumiro) | $(cell "$work/adaptive.tsv" ocrad) |" \
           "$(cell "$work/adaptive.tsv" tesseract) |" \
           "$(seconds "$work/adaptive.tsv" lumiro) / $(seconds "$work/adaptive.tsv" ocrad) /" \
           "$(seconds "$work/adaptive.tsv" tesseract) |"
    done
  done
  echo
done
echo "Cells: glyph / character / word error in percent, pooled over the fonts and texts."
