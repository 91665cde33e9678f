#!/usr/bin/env bash
# `lumiro-dev render` with the conditions of real pages: the default page is
# the same file as before they existed and as with every condition given at
# its default; --dpi sets the bitmap's resolution and size; skew, underlines
# and rules leave the truth alone; columns keep the words' order; close
# tracking and the broken variant are reported; values out of range are
# refused.  LUMIRO_DEV names the developer tool.  Needs Liberation Serif.
set -u
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
L=$LUMIRO_DEV
if ! fc-list 2>/dev/null | grep -q LiberationSerif-Regular && \
   [ ! -f /usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf ]; then
  echo "Liberation Serif is not installed"; exit 0
fi

printf 'The quick brown fox jumps over the lazy dog.\nPack my box with five dozen liquor jugs.\n\nSphinx of black quartz, judge my vow: 12.50 or 7.3?\n' >"$tmp/fox.txt"
# render DIR ARGS...: the fox page at 12 pt, its summary in DIR.out.
render() {
  local dir=$1; shift
  "$L" render -o "$tmp/$dir" --fonts liberation --sizes 12 "$@" "$tmp/fox.txt" >"$tmp/$dir.out" 2>"$tmp/$dir.err" ||
    { echo "FAIL: render $*: exit $?"; cat "$tmp/$dir.err"; fail=1; }
}
# same_file A B WHAT
same_file() { cmp -s "$1" "$2" || { echo "FAIL: $3"; fail=1; }; }
# refused WHAT ARGS...: exit status 2 (usage)
refused() {
  local what=$1; shift
  "$L" render -o "$tmp/refused" --fonts liberation --sizes 12 "$@" "$tmp/fox.txt" >/dev/null 2>&1
  local got=$?
  [ "$got" = 2 ] || { echo "FAIL: $what: exit $got, expected 2"; fail=1; }
}
# ppm FILE OFFSET: a little-endian 32-bit number of the file
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }

# The default pages, as rendered before any condition existed (FreeType 2.12 of
# Debian bookworm and Liberation Serif 2.1.5).
render default --variants clean,mild
want_clean=826cd491a9f634d68849c051de9612d4
want_mild=f79beeaa7685721fa243fcb290e29532
got_clean=$(md5sum <"$tmp/default/liberation-12pt-clean-fox.bmp" | cut -d' ' -f1)
got_mild=$(md5sum <"$tmp/default/liberation-12pt-mild-fox.bmp" | cut -d' ' -f1)
[ "$got_clean" = "$want_clean" ] || { echo "FAIL: the default clean page changed ($got_clean)"; fail=1; }
[ "$got_mild" = "$want_mild" ] || { echo "FAIL: the default mild page changed ($got_mild)"; fail=1; }

# Every condition at its default value: the same files.
render explicit --variants clean,mild --dpi 300 --skew 0 --underline 0 --columns 1
for f in clean-fox.bmp clean-fox.txt clean-fox.rules.txt mild-fox.bmp; do
  same_file "$tmp/default/liberation-12pt-$f" "$tmp/explicit/liberation-12pt-$f" \
    "explicit defaults change $f"
done

# --dpi: the header's pixels per metre, the page's width, taller glyphs.
for dpi in 200 400; do
  render "dpi$dpi" --variants clean --dpi "$dpi"
  bmp=$tmp/dpi$dpi/liberation-12pt-clean-fox.bmp
  ppm=$(awk -v d="$dpi" 'BEGIN { printf "%d", d / 0.0254 + 0.5 }')
  [ "$(u32 "$bmp" 38)" = "$ppm" ] && [ "$(u32 "$bmp" 42)" = "$ppm" ] ||
    { echo "FAIL: --dpi $dpi: pixels per metre $(u32 "$bmp" 38), expected $ppm"; fail=1; }
  width=$(awk -v d="$dpi" 'BEGIN { printf "%d", 2000 * d / 300 + 0.5 }')
  [ "$(u32 "$bmp" 18)" = "$width" ] || { echo "FAIL: --dpi $dpi: width $(u32 "$bmp" 18)"; fail=1; }
  same_file "$tmp/default/liberation-12pt-clean-fox.txt" "$tmp/dpi$dpi/liberation-12pt-clean-fox.txt" \
    "--dpi $dpi changes the truth"
done
[ "$(u32 "$tmp/default/liberation-12pt-clean-fox.bmp" 38)" = 11811 ] ||
  { echo "FAIL: the default page is not 300 dpi"; fail=1; }
h200=$(u32 "$tmp/dpi200/liberation-12pt-clean-fox.bmp" 22)
h400=$(u32 "$tmp/dpi400/liberation-12pt-clean-fox.bmp" 22)
[ $((h400 * 10)) -ge $((h200 * 19)) ] && [ $((h400 * 10)) -le $((h200 * 21)) ] ||
  { echo "FAIL: page height $h200 at 200 dpi, $h400 at 400"; fail=1; }

# Skew, underlines, rules and the broken variant: the truth is the same.
render skew --variants bw --skew -2.5
render marks --variants mild --underline 0.5 --rules
render broken --variants broken
for page in skew/liberation-12pt-bw marks/liberation-12pt-mild broken/liberation-12pt-broken; do
  same_file "$tmp/default/liberation-12pt-clean-fox.txt" "$tmp/$page-fox.txt" "$page changes the truth"
done
cmp -s "$tmp/marks/liberation-12pt-mild-fox.bmp" "$tmp/default/liberation-12pt-mild-fox.bmp" &&
  { echo "FAIL: --underline and --rules left the page as it was"; fail=1; }
grep -q "% broken" "$tmp/broken.out" || { echo "FAIL: the broken page reports no broken glyphs"; fail=1; }

# Columns: the same words in the same order.
render columns --variants clean --columns 3
[ "$(tr -s ' \n' '  ' <"$tmp/columns/liberation-12pt-clean-fox.txt")" = \
  "$(tr -s ' \n' '  ' <"$tmp/default/liberation-12pt-clean-fox.txt")" ] ||
  { echo "FAIL: --columns 3 changes the words' order"; fail=1; }

# Tracking below 0: glyphs touch, and the line says how many.
render close --variants clean --tracking -2
grep -q "tracking -2, some glyphs touch, [0-9.]*% of glyphs touch" "$tmp/close.out" ||
  { echo "FAIL: --tracking -2: $(cat "$tmp/close.out")"; fail=1; }

refused "--tracking -4" --tracking -4
refused "--skew 6" --skew 6
refused "--columns 4" --columns 4
refused "--underline 1.5" --underline 1.5
refused "--dpi 50" --dpi 50
refused "an unknown variant" --variants smudged

[ "$fail" = 0 ] && echo "cli_render_test: all checks passed"
exit "$fail"
