#!/usr/bin/env bash
# Whole real pages beside the peers: the order-free word F1
# (bench/word_f1.py), the words in order (bench/word_order.py: 1 - word
# edit distance / truth words, which lines read across columns or a heading
# put out of its place lower) and the seconds each engine took, page by
# page, and the words of all pages pooled.
#
#   bench/pages.sh PAGE...      (each PAGE an image with its truth beside
#                                it as the same name ending .txt)
#
# Rows: lumiro (its default reading; LUMIRO_ARGS adds options, such as
# "--reading exact"), tesseract (its default page segmentation, one
# thread) and ocrad (on the page as PGM), all in the same run.
# Needs the build in build/ (LUMIRO names another lumiro), tesseract with
# its English data, ocrad and netpbm:
#   apt-get install tesseract-ocr tesseract-ocr-eng ocrad netpbm
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
L=${LUMIRO:-$root/build/cli/lumiro}
[ $# -ge 1 ] || { sed -n 2,14p "$0"; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: > "$tmp/all.truth"
for e in lumiro tesseract ocrad; do : > "$tmp/all.$e"; done
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b - a) / 1e9 }'; }
printf '%-22s %-10s %6s %6s %7s %6s\n' page engine F1 order seconds words
for page in "$@"; do
  truth=${page%.*}.txt
  [ -f "$truth" ] || { echo "pages.sh: $page has no truth $truth" >&2; exit 2; }
  name=$(basename "$page")
  cat "$truth" >> "$tmp/all.truth"
  case "$page" in
    *.png) pngtopnm "$page" > "$tmp/page.pnm" 2>/dev/null ;;
    *.tif | *.tiff) tifftopnm "$page" > "$tmp/page.pnm" 2>/dev/null ;;
    *) anytopnm "$page" > "$tmp/page.pnm" 2>/dev/null ;;
  esac
  t0=$(date +%s%N)
  # shellcheck disable=SC2086
  "$L" recognize -q ${LUMIRO_ARGS:-} "$page" > "$tmp/lumiro.txt" || true
  t1=$(date +%s%N)
  OMP_THREAD_LIMIT=1 tesseract "$page" - > "$tmp/tesseract.txt" 2>/dev/null || true
  t2=$(date +%s%N)
  ocrad "$tmp/page.pnm" > "$tmp/ocrad.txt" 2>/dev/null || true
  t3=$(date +%s%N)
  s=("$(seconds "$t0" "$t1")" "$(seconds "$t1" "$t2")" "$(seconds "$t2" "$t3")")
  i=0
  for e in lumiro tesseract ocrad; do
    cat "$tmp/$e.txt" >> "$tmp/all.$e"
    read -r f1 _ _ words _ < <(python3 "$here/word_f1.py" "$truth" "$tmp/$e.txt")
    read -r order _ < <(python3 "$here/word_order.py" "$truth" "$tmp/$e.txt")
    printf '%-22s %-10s %5.1f%% %5.1f%% %7s %6s\n' "$name" "$e" "$(awk -v f="$f1" 'BEGIN { print 100 * f }')" \
      "$(awk -v f="$order" 'BEGIN { print 100 * f }')" "${s[$i]}" "$words"
    i=$((i + 1))
  done
done
for e in lumiro tesseract ocrad; do
  read -r f1 _ _ words _ < <(python3 "$here/word_f1.py" "$tmp/all.truth" "$tmp/all.$e")
  printf '%-22s %-10s %5.1f%% %6s %7s %6s\n' "all pages" "$e" "$(awk -v f="$f1" 'BEGIN { print 100 * f }')" - - "$words"
done
