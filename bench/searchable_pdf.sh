#!/usr/bin/env bash
# Searchable PDFs beside the peers on real scans: time per page and the
# bag-of-words F1 (bench/word_f1.py) of the text pdftotext finds.
#
#   bench/searchable_pdf.sh [ROUNDS] SCAN.pdf...
#
# Each SCAN.pdf may have its truth beside it as SCAN.txt (else only times
# and word counts).  Rows:
#   ocrmypdf+lumiro   ocrmypdf --plugin lumiro.ocrmypdf --output-type pdf
#   ocrmypdf          ocrmypdf --output-type pdf (tesseract), the same file
#   lumiro pdf        lumiro recognize --format pdf on the PDF's pages as
#                     300 dpi grey PNGs (pdftoppm)
#   tesseract pdf     tesseract PAGE.png out pdf on the same PNGs
# Times are medians of ROUNDS (default 3) runs taken in turn after three
# warm-up rounds
# (bench/interleaved.py), divided by the pages.  Needs the build in build/
# (its Python package for the plugin), ocrmypdf, tesseract, poppler-utils.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
rounds=3
case "${1:-}" in [0-9]*) rounds=$1; shift ;; esac
[ $# -ge 1 ] || { sed -n 2,16p "$0"; exit 2; }
L=$root/build/cli/lumiro
export PYTHONPATH=$root/build/python PATH=/usr/bin:$PATH
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '%-18s %-16s %6s %10s %6s %6s\n' file engine pages "s/page" F1 words
for scan in "$@"; do
  name=$(basename "$scan" .pdf)
  truth=${scan%.pdf}.txt
  pages=$(pdfinfo "$scan" | awk '/^Pages:/ { print $2 }')
  work=$tmp/$name
  mkdir -p "$work"
  pdftoppm -r 300 -gray -png "$scan" "$work/page"
  printf '#!/bin/sh\nfor p in %s/page*.png; do tesseract "$p" "${p%%.png}.tess" pdf >/dev/null 2>&1 || exit 1; done\n' \
    "$work" > "$work/tesseract.sh"
  chmod +x "$work/tesseract.sh"
  times=$(python3 "$here/interleaved.py" "$rounds" \
    "ocrmypdf+lumiro=ocrmypdf --plugin lumiro.ocrmypdf --output-type pdf --force-ocr $scan $work/lumiro.pdf" \
    "ocrmypdf=ocrmypdf --output-type pdf --force-ocr $scan $work/tess.pdf" \
    "lumiro pdf=$L recognize --reading adaptive -q --format pdf -o $work/lumiro-direct.pdf $(ls "$work"/page*.png | tr '\n' ' ')" \
    "tesseract pdf=$work/tesseract.sh")
  pdftotext "$work/lumiro.pdf" "$work/ocrmypdf+lumiro.txt"
  pdftotext "$work/tess.pdf" "$work/ocrmypdf.txt"
  pdftotext "$work/lumiro-direct.pdf" "$work/lumiro pdf.txt"
  for p in "$work"/page*.tess.pdf; do pdftotext "$p" -; done > "$work/tesseract pdf.txt"
  for engine in "ocrmypdf+lumiro" "ocrmypdf" "lumiro pdf" "tesseract pdf"; do
    median=$(printf '%s\n' "$times" | awk -v e="$engine" 'index($0, e " ") == 1 || $1 == e { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9.]+$/) { print $i; exit } }')
    words=$(wc -w < "$work/$engine.txt")
    f1=-
    [ -f "$truth" ] && f1=$(python3 "$here/word_f1.py" "$truth" "$work/$engine.txt" | cut -d' ' -f1)
    printf '%-18s %-16s %6s %10s %6s %6s\n' "$name" "$engine" "$pages" \
      "$(awk -v m="${median:-0}" -v p="$pages" 'BEGIN { printf "%.2f", m / 1000 / p }')" "$f1" "$words"
  done
done
