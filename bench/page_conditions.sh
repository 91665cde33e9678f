#!/usr/bin/env bash
# Real pages under the conditions of real documents, beside the peers: every
# PAGE (an image with its truth beside it as PAGE.txt) as it is, printed
# white on black, as a 150-dpi scan and as a phone-like photo, and on an
# uneven shaded background, read by `lumiro recognize` (its default
# reading), tesseract and ocrad in one run; each cell the bag-of-words F1
# (bench/word_f1.py) in percent.
#
#   bench/page_conditions.sh PAGE...
#
# The pages are taken as 300-dpi scans.  Conditions (netpbm):
#   upright   the page as it is (grey)
#   inverted  pnminvert: white print on black
#   dpi150    pamscale 0.5 (pixels mixed, as a scanner at 150 dpi)
#   phone     dpi150, turned 2 degrees, lit from one side (the light falls
#             to 55% across the page) and softened
#   shaded    the paper falling from 235 to 60 across the page, the ink a
#             quarter of the paper's level (text in a shadow: no one
#             threshold parts ink from paper on the whole page)
# Needs netpbm, tesseract (its English data) and ocrad; the build in build/
# (LUMIRO names another binary).  JOBS (default 4) pages at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
lumiro=${LUMIRO:-$root/build/cli/lumiro}
jobs=${JOBS:-4}
[ $# -ge 1 ] || { sed -n 2,20p "$0"; exit 2; }
[ -x "$lumiro" ] || { echo "page_conditions.sh: $lumiro is not built" >&2; exit 2; }
for tool in tesseract ocrad pamscale pnmrotate pnminvert pgmramp pamarith pamfunc pnmtopng; do
  command -v "$tool" >/dev/null || { echo "page_conditions.sh: $tool is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

grey() {  # any image -> 8-bit PGM
  case "$1" in
    *.tif|*.tiff) tifftopnm -quiet "$1" ;;
    *.png) pngtopnm "$1" ;;
    *) anytopnm "$1" ;;
  esac | ppmtopgm 2>/dev/null | pamdepth 255
}
light() {  # a W x H ramp falling from A to B (of 255) left to right, as a PGM
  pgmramp -lr "$1" "$2" | pnminvert | pamfunc -multiplier="$(awk -v a="$3" -v b="$4" 'BEGIN { print (a - b) / 255 }')" |
    pamfunc -adder="$4"
}

conditions=(upright inverted dpi150 phone shaded)
for page in "$@"; do
  name=$(basename "${page%.*}")
  truth=${page%.*}.txt
  [ -f "$truth" ] || { echo "page_conditions.sh: $page has no truth $truth" >&2; exit 2; }
  cp "$truth" "$work/$name.txt"
  grey "$page" > "$work/$name.upright.pgm"
  read -r w h < <(pamfile "$work/$name.upright.pgm" | sed -E 's/.* ([0-9]+) by ([0-9]+).*/\1 \2/')
  pnminvert "$work/$name.upright.pgm" > "$work/$name.inverted.pgm"
  pamscale 0.5 "$work/$name.upright.pgm" > "$work/$name.dpi150.pgm"
  pnmrotate -background=white 2 "$work/$name.dpi150.pgm" | pnmsmooth -width 3 -height 3 2>/dev/null > "$work/$name.turned.pgm"
  read -r tw th < <(pamfile "$work/$name.turned.pgm" | sed -E 's/.* ([0-9]+) by ([0-9]+).*/\1 \2/')
  light "$tw" "$th" 255 140 > "$work/$name.light.pgm"
  pamarith -multiply "$work/$name.turned.pgm" "$work/$name.light.pgm" > "$work/$name.phone.pgm"
  light "$w" "$h" 235 60 > "$work/$name.paper.pgm"
  pamfunc -multiplier=0.75 "$work/$name.upright.pgm" | pamfunc -adder=64 |
    pamarith -multiply - "$work/$name.paper.pgm" > "$work/$name.shaded.pgm"
  for c in "${conditions[@]}"; do pnmtopng "$work/$name.$c.pgm" > "$work/$name.$c.png" 2>/dev/null; done
done

# One read per engine, page and condition, JOBS at a time.
for page in "$@"; do
  name=$(basename "${page%.*}")
  for c in "${conditions[@]}"; do
    echo "$lumiro recognize -q $work/$name.$c.png > $work/$name.$c.lumiro.out 2>/dev/null || true"
    echo "OMP_THREAD_LIMIT=1 tesseract $work/$name.$c.png - 2>/dev/null > $work/$name.$c.tesseract.out || true"
    echo "ocrad $work/$name.$c.pgm > $work/$name.$c.ocrad.out 2>/dev/null || true"
  done
done | xargs -P "$jobs" -I{} sh -c '{}'

printf '%-16s %-9s %8s %10s %8s\n' page condition lumiro tesseract ocrad
for page in "$@"; do
  name=$(basename "${page%.*}")
  for c in "${conditions[@]}"; do
    row=$(printf '%-16s %-9s' "$name" "$c")
    for e in lumiro tesseract ocrad; do
      f1=$(python3 bench/word_f1.py "$work/$name.txt" "$work/$name.$c.$e.out" | cut -d' ' -f1)
      row+=$(awk -v f="$f1" -v e="$e" 'BEGIN { printf " %" (e == "tesseract" ? 10 : 8) ".1f", 100 * f }')
    done
    echo "$row"
  done
done | tee "$work/rows"
echo "pooled over the pages (mean F1):"
for c in "${conditions[@]}"; do
  awk -v c="$c" '$2 == c { n++; l += $3; t += $4; o += $5 }
    END { if (n) printf "%-16s %-9s %8.1f %10.1f %8.1f\n", "mean", c, l / n, t / n, o / n }' "$work/rows"
done
