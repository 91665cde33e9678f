#!/usr/bin/env bash
# `--reading` through `lumiro recognize` and `lumiro-dev eval`, and eval's
# peer engines.  A page set at the fonts' own spacing (tracking 0) reads with
# spaces inside words by the fixed rules and without them adaptively; the
# default stays the exact reading in every format; adaptive reading never
# fails on a rule line; eval finds truths by suffix, frames tight crops,
# runs peers (stand-ins on PATH that check how they are called) and scores
# their texts after the same normalisation.  LUMIRO names the binary,
# LUMIRO_DEV the developer tool (render, eval).
set -u
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" TMPDIR="$tmp/private"
mkdir -p "$HOME" "$TMPDIR"
command -v python3 >/dev/null || { echo "FAIL: python3 is needed to make the test's pages"; exit 1; }
L=$(realpath "$LUMIRO")
D=$(realpath "$LUMIRO_DEV")

. "$(dirname "$0")/cli_helpers.sh"  # expect, contains
# words FILE: the file's words, one a line.
words() { tr -s ' \n' '\n\n' < "$1" | sed '/^$/d'; }
# glyph_rate PEER: the pooled glyph error of PEER in eval's output.
glyph_rate() { awk -v e="$1" '/^all pages/ { on = 1 } on && $1 == e { print $3; exit }' "$tmp/out"; }

# ---- Pages -----------------------------------------------------------------
# T: two lines of Termes at 12 points, tracking 0; R: the same with a rule
# line under the text; line.bin.pgm: T's first line cropped tight.
printf 'The quick brown fox, 12 years old, jumps over 3 lazy dogs. Pack my box with five\ndozen liquor jugs today.\n' > "$tmp/t.txt"
"$D" render -o "$tmp/r" --fonts termes --sizes 12 --variants clean --tracking 0 "$tmp/t.txt" >/dev/null ||
  { echo "FAIL: lumiro-dev render made no page"; exit 1; }
cp "$tmp/r/termes-12pt-clean-t.bmp" "$tmp/T.bmp"
cp "$tmp/r/termes-12pt-clean-t.txt" "$tmp/T.txt"
python3 - "$tmp" <<'PYTHON'
import struct, sys
tmp = sys.argv[1]
data = bytearray(open(tmp + '/T.bmp', 'rb').read())
off = struct.unpack_from('<I', data, 10)[0]
w, h = struct.unpack_from('<ii', data, 18)
stride = (w + 3) // 4 * 4
row = lambda y: off + (h - 1 - y) * stride  # bottom row first
ink = [y for y in range(h) if min(data[row(y):row(y) + w]) < 128]
# The first line: the ink rows before the first blank gap.
first = [ink[0]]
for y in ink[1:]:
    if y != first[-1] + 1: break
    first.append(y)
cols = [x for x in range(w) if any(data[row(y) + x] < 128 for y in first)]
with open(tmp + '/line.bin.pgm', 'wb') as f:
    f.write(b'P5\n%d %d\n255\n' % (cols[-1] - cols[0] + 1, len(first)))
    for y in first:
        f.write(bytes(data[row(y) + cols[0]:row(y) + cols[-1] + 1]))
for y in range(ink[-1] + 12, ink[-1] + 15):  # 12 rows below the text, 3 thick
    data[row(y) + 150:row(y) + 850] = b'\0' * 700
open(tmp + '/R.bmp', 'wb').write(data)
PYTHON
head -n 1 "$tmp/T.txt" > "$tmp/line.gt.txt"

# ---- recognize -------------------------------------------------------------
expect 0 "recognize, default reading" -- "$L" recognize "$tmp/T.bmp"
cp "$tmp/out" "$tmp/default-reading.txt"
expect 0 "recognize --reading exact" -- "$L" recognize --reading exact "$tmp/T.bmp"
cp "$tmp/out" "$tmp/default.txt"
expect 0 "recognize --reading adaptive" -- "$L" recognize --reading adaptive "$tmp/T.bmp"
cp "$tmp/out" "$tmp/adaptive.txt"
# The default is the adaptive reading.
cmp -s "$tmp/default-reading.txt" "$tmp/adaptive.txt" ||
  { echo "FAIL: the default reading is not the adaptive one"; fail=1; }
# Adaptive: exactly the truth's words.  Exact: the same glyphs, but words
# split by the spaces the fixed rules see between tight letters.
words "$tmp/T.txt" > "$tmp/truth.words"
words "$tmp/adaptive.txt" | cmp -s - "$tmp/truth.words" ||
  { echo "FAIL: adaptive words differ from the truth:"; words "$tmp/adaptive.txt" | diff "$tmp/truth.words" - | head; fail=1; }
[ "$(tr -d ' \n' < "$tmp/default.txt")" = "$(tr -d ' \n' < "$tmp/T.txt")" ] ||
  { echo "FAIL: the exact reading's glyphs changed"; fail=1; }
words "$tmp/default.txt" | cmp -s - "$tmp/truth.words" &&
  { echo "FAIL: the exact reading no longer splits tight words (the page proves nothing)"; fail=1; }

# The adaptive reading binarises a page itself, from its grey levels: T in
# a shadow (the paper falling from 235 to 60 across the page, the ink a
# quarter of the paper's level) and T printed white on black read as T,
# through recognize and through eval alike; the exact reading is given the
# page binarised with its one threshold.
python3 - "$tmp" <<'PYTHON'
import struct, sys
tmp = sys.argv[1]
data = open(tmp + '/T.bmp', 'rb').read()
off = struct.unpack_from('<I', data, 10)[0]
w, h = struct.unpack_from('<ii', data, 18)
stride = (w + 3) // 4 * 4
rows = [data[off + (h - 1 - y) * stride:off + (h - 1 - y) * stride + w] for y in range(h)]
with open(tmp + '/shaded.pgm', 'wb') as f:
    f.write(b'P5\n%d %d\n255\n' % (w, h))
    for r in rows:
        f.write(bytes(round((235 - 175 * x / (w - 1)) * (0.25 + 0.75 * v / 255)) for x, v in enumerate(r)))
with open(tmp + '/inverted.pgm', 'wb') as f:
    f.write(b'P5\n%d %d\n255\n' % (w, h))
    for r in rows:
        f.write(bytes(255 - v for v in r))
PYTHON
for page in shaded inverted; do
  expect 0 "recognize, $page page" -- "$L" recognize "$tmp/$page.pgm"
  words "$tmp/out" | cmp -s - "$tmp/truth.words" ||
    { echo "FAIL: the $page page's words differ from the truth:"; words "$tmp/out" | diff "$tmp/truth.words" - | head; fail=1; }
  cp "$tmp/T.txt" "$tmp/$page.txt"
  expect 0 "eval, $page page" -- "$D" eval --reading adaptive "$tmp/$page.pgm"
  grep -q "^$page  *[0-9]*  *0\.00%  *0\.00%  *0\.00%" "$tmp/out" || { echo "FAIL: eval of the $page page"; cat "$tmp/out"; fail=1; }
done

# Every format and -j: the default is the adaptive reading; adaptive pages
# are the same on two threads as on one.
for format in tsv hocr; do
  expect 0 "recognize --format $format" -- "$L" recognize --format $format "$tmp/T.bmp"
  cp "$tmp/out" "$tmp/default.$format"
  expect 0 "recognize --format $format --reading adaptive" -- "$L" recognize --format $format --reading adaptive "$tmp/T.bmp"
  cmp -s "$tmp/out" "$tmp/default.$format" || { echo "FAIL: --reading adaptive --format $format differs from the default"; fail=1; }
  expect 0 "recognize --format $format --reading exact" -- "$L" recognize --format $format --reading exact "$tmp/T.bmp"
  cmp -s "$tmp/out" "$tmp/default.$format" && { echo "FAIL: --format $format ignores --reading exact"; fail=1; }
done
# The TSV's word rows (level 5) hold the adaptive text's words.
"$L" recognize --format tsv --reading adaptive "$tmp/T.bmp" | awk -F'\t' '$1 == 5 { print $12 }' |
  cmp -s - "$tmp/truth.words" || { echo "FAIL: adaptive TSV words differ from the truth"; fail=1; }
expect 0 "adaptive, -j 1" -- "$L" recognize --reading adaptive -j 1 "$tmp/T.bmp" "$tmp/R.bmp" "$tmp/T.bmp"
cp "$tmp/out" "$tmp/j1.txt"
expect 0 "adaptive, -j 2" -- "$L" recognize --reading adaptive -j 2 "$tmp/T.bmp" "$tmp/R.bmp" "$tmp/T.bmp"
cmp -s "$tmp/out" "$tmp/j1.txt" || { echo "FAIL: adaptive -j 2 differs from -j 1"; fail=1; }

# A rule line fails the exact reading; adaptive reading leaves it out, and
# names it only with --skip-large.
expect 1 "exact reading of a page with a rule" -- "$L" recognize --reading exact "$tmp/R.bmp"
expect 0 "adaptive reading of a page with a rule" -- "$L" recognize --reading adaptive "$tmp/R.bmp"
cmp -s "$tmp/out" "$tmp/adaptive.txt" || { echo "FAIL: the rule changed the adaptive text"; fail=1; }
[ -s "$tmp/err" ] && { echo "FAIL: adaptive reading without --skip-large wrote to standard error"; fail=1; }
expect 0 "adaptive reading, --skip-large" -- "$L" recognize --reading adaptive --skip-large "$tmp/R.bmp"
contains "$tmp/err" "left out a component of 700 x 3 pixels"

# --diagnostics: the line models on standard output, the text in the file.
expect 0 "adaptive --diagnostics" -- "$L" recognize --reading adaptive --diagnostics -o "$tmp/d.txt" "$tmp/T.bmp"
[ "$(grep -c '^Line [0-9]* rows ' "$tmp/out")" = 2 ] || { echo "FAIL: --diagnostics gave no two line models"; fail=1; }
cmp -s "$tmp/d.txt" "$tmp/adaptive.txt" || { echo "FAIL: --diagnostics changed the adaptive text"; fail=1; }
# ... and the letters it cut apart where they touch, under their line.
"$D" render -o "$tmp/touch" --fonts termes --sizes 12 --variants clean --tracking -2 "$tmp/t.txt" >/dev/null
expect 0 "adaptive --diagnostics, touching" -- "$L" recognize --reading adaptive --diagnostics \
  -o "$tmp/d.txt" "$tmp/touch/termes-12pt-clean-t.bmp"
grep -q '^  cut "[a-zA-Z]" rows [0-9]*-[0-9]* columns [0-9]*-[0-9]*$' "$tmp/out" ||
  { echo "FAIL: --diagnostics listed no cut letter on a page whose letters touch"; fail=1; }

# A page scanned upside down: adaptive reading reads it turned upright (the
# same text) and --diagnostics says so; the exact reading reads it as it stands.
example=$(cd "$(dirname "$0")/../data" && pwd)/example.bmp
python3 - "$example" "$tmp/U.bmp" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], 'rb').read()
offset, = struct.unpack_from('<I', data, 10)  # rows of 2000 bytes: no padding
open(sys.argv[2], 'wb').write(data[:offset] + data[offset:][::-1])
PYTHON
expect 0 "adaptive reading of the example page" -- "$L" recognize --reading adaptive "$example"
cp "$tmp/out" "$tmp/example-adaptive.txt"
expect 0 "adaptive --diagnostics, upside down" -- "$L" recognize --reading adaptive --diagnostics \
  -o "$tmp/d.txt" "$tmp/U.bmp"
grep -q '^Orientation 180 degrees clockwise, confidence [0-9.]*, read turned upright$' "$tmp/out" ||
  { echo "FAIL: --diagnostics did not say the page was read turned upright"; fail=1; }
cmp -s "$tmp/d.txt" "$tmp/example-adaptive.txt" ||
  { echo "FAIL: the page upside down read otherwise than upright"; fail=1; }
expect 0 "exact reading, upside down" -- "$L" recognize --reading exact "$tmp/U.bmp"
cmp -s "$tmp/out" "$tmp/example-adaptive.txt" &&
  { echo "FAIL: the exact reading turned the page"; fail=1; }

# The lexicon: two pixels tighter than the faces' own spacing "rn" touches
# and reads as a confident "m" ("leaming"); the lexicon, which holds
# "learning" and not "leaming", has it cut.
printf 'learning and warning in the morning\n' > "$tmp/rn.txt"
"$D" render -o "$tmp/rn" --fonts termes,liberation --sizes 12 --variants clean --tracking -2 "$tmp/rn.txt" >/dev/null
for face in termes liberation; do
  expect 0 "adaptive reading of a touching rn, $face" -- "$L" recognize --reading adaptive "$tmp/rn/$face-12pt-clean-rn.bmp"
  [ "$(cat "$tmp/out")" = "learning and warning in the morning" ] ||
    { echo "FAIL: adaptive reading of a touching rn, $face: $(cat "$tmp/out")"; fail=1; }
done
# ... and --diagnostics names the letters the lexicon cut.
expect 0 "adaptive --diagnostics, the lexicon's cuts" -- "$L" recognize --reading adaptive --diagnostics \
  -o "$tmp/d.txt" "$tmp/rn/liberation-12pt-clean-rn.bmp"
grep -q '^  cut "[a-z]" rows [0-9]*-[0-9]* columns [0-9]*-[0-9]* (lexicon)$' "$tmp/out" ||
  { echo "FAIL: --diagnostics listed no letter the lexicon cut"; fail=1; }

# The line reading: the page's grey levels read a line at a time by the
# line network.  Nearly the truth's glyphs on a clean page; the same words
# in every format, each word's box round its characters' boxes; the same on
# two threads as on one; a line network that is not one is refused naming
# the file.
expect 0 "recognize --reading lines" -- "$L" recognize --reading lines "$tmp/T.bmp"
cp "$tmp/out" "$tmp/lines.txt"
python3 - "$tmp/T.txt" "$tmp/lines.txt" <<'PYTHON' || fail=1
import sys
def glyphs(p): return "".join(open(p, encoding="utf-8").read().split())
t, g = glyphs(sys.argv[1]), glyphs(sys.argv[2])
prev = list(range(len(g) + 1))
for i, a in enumerate(t, 1):
    cur = [i]
    for j, b in enumerate(g, 1):
        cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a != b)))
    prev = cur
if prev[-1] > len(t) // 20:
    print(f"FAIL: the line reading's glyphs are {prev[-1]} edits from the truth's: {g!r}")
    sys.exit(1)
PYTHON
words "$tmp/lines.txt" > "$tmp/lines.words"
"$L" recognize --format tsv --reading lines "$tmp/T.bmp" | awk -F'\t' '$1 == 5 { print $12 }' |
  cmp -s - "$tmp/lines.words" || { echo "FAIL: the line reading's TSV words differ from its text"; fail=1; }
"$L" recognize --format tsv --reading lines "$tmp/T.bmp" |
  awk -F'\t' '$1 == 5 && ($7 < 0 || $8 < 0 || $9 < 1 || $10 < 1 || $11 < 0 || $11 > 100) { bad = 1 }
               END { exit bad }' || { echo "FAIL: a line reading's TSV word without a box or confidence"; fail=1; }
expect 0 "recognize --reading lines --format hocr" -- "$L" recognize --reading lines --format hocr "$tmp/T.bmp"
python3 - "$tmp/out" <<'PYTHON' || fail=1
import re, sys
words = re.findall(r'bbox (\d+) (\d+) (\d+) (\d+); x_wconf \d+; x_bboxes ([\d ]+)">([^<]*)<', open(sys.argv[1]).read())
if not words:
    print("FAIL: no words in the line reading's hOCR"); sys.exit(1)
for *box, chars, text in words:
    l, t, r, b = map(int, box)
    c = list(map(int, chars.split()))
    if len(c) != 4 * len(text):
        print(f"FAIL: hOCR word {text!r} has {len(c) // 4} character boxes"); sys.exit(1)
    for k in range(0, len(c), 4):
        if not (l <= c[k] <= c[k + 2] <= r and t <= c[k + 1] <= c[k + 3] <= b):
            print(f"FAIL: a character box of {text!r} lies outside its word's"); sys.exit(1)
    # Refined to the ink: letters side by side, none wider than the word.
    lefts = c[0::4]
    if lefts != sorted(lefts):
        print(f"FAIL: the character boxes of {text!r} are not in order"); sys.exit(1)
PYTHON
for format in alto pdf; do
  expect 0 "recognize --reading lines --format $format" -- "$L" recognize --reading lines --format $format -o "$tmp/lines.$format" "$tmp/T.bmp"
done
grep -q 'CONTENT="quick"' "$tmp/lines.alto" || { echo "FAIL: the line reading's ALTO lacks a word"; fail=1; }
expect 0 "lines, -j 1" -- "$L" recognize --reading lines -j 1 "$tmp/T.bmp" "$tmp/R.bmp" "$tmp/T.bmp"
cp "$tmp/out" "$tmp/j1.txt"
expect 0 "lines, -j 2" -- "$L" recognize --reading lines -j 2 "$tmp/T.bmp" "$tmp/R.bmp" "$tmp/T.bmp"
cmp -s "$tmp/out" "$tmp/j1.txt" || { echo "FAIL: lines -j 2 differs from -j 1"; fail=1; }
# A text image file holds the page binarised: its ink is read as ink.
mkdir -p "$tmp/imported" && "$L" import "$tmp/T.bmp" "$tmp/imported" > /dev/null
expect 0 "recognize --reading lines, a text image file" -- "$L" recognize --reading lines "$tmp/imported/charx.txt"
words "$tmp/out" | cmp -s - "$tmp/lines.words" ||
  { echo "FAIL: the line reading of the text image file differs from the page's"; words "$tmp/out" | diff "$tmp/lines.words" - | head; fail=1; }
printf 'lumiro-line-network 1\nheight 36\n' > "$tmp/bad.lnn"
expect 1 "recognize --reading lines, a damaged network" -- "$L" recognize --reading lines -w "$tmp/bad.lnn" "$tmp/T.bmp"
contains "$tmp/err" "$tmp/bad.lnn"
expect 1 "recognize --reading lines, the adaptive network" -- "$L" recognize --reading lines \
  -w "$(dirname "$L")/../share/lumiro/adaptive.nn" "$tmp/T.bmp"
expect 0 "eval, lines" -- "$D" eval --reading lines "$tmp/T.bmp"
grep -q '^all pages  *85 ' "$tmp/out" || { echo "FAIL: eval --reading lines:"; grep '^all' "$tmp/out"; fail=1; }

expect 2 "recognize --reading fast" -- "$L" recognize --reading fast "$tmp/T.bmp"
contains "$tmp/err" "--reading: fast not in {exact,adaptive,lines}"

# ---- eval ------------------------------------------------------------------
expect 0 "eval, exact" -- "$D" eval --reading exact "$tmp/T.bmp"
grep -q '^all pages  *85  *0\.00%' "$tmp/out" || { echo "FAIL: eval exact glyph error:"; grep '^all' "$tmp/out"; fail=1; }
grep -q '^all pages .* 0\.00%  *0\.00%  *0\.00%' "$tmp/out" &&
  { echo "FAIL: eval --reading exact scored no split words"; fail=1; }
expect 0 "eval, adaptive" -- "$D" eval --reading adaptive "$tmp/T.bmp"
grep -q '^all pages  *85  *0\.00%  *0\.00%  *0\.00%' "$tmp/out" ||
  { echo "FAIL: eval adaptive is not free of errors:"; grep '^all pages' "$tmp/out"; fail=1; }
expect 0 "eval, default reading" -- "$D" eval "$tmp/T.bmp"
grep -q '^all pages  *85  *0\.00%  *0\.00%  *0\.00%' "$tmp/out" ||
  { echo "FAIL: eval's default reading is not the adaptive one:"; grep '^all pages' "$tmp/out"; fail=1; }

# A tight crop: its truth by the name before the first dot; read framed.
expect 1 "eval without the truth suffix" -- "$D" eval --reading adaptive "$tmp/line.bin.pgm"
contains "$tmp/err" "no truth file $tmp/line.bin.txt"
expect 0 "eval of a line, framed" -- "$D" eval --reading adaptive --pad 30 --truth-suffix .gt.txt "$tmp/line.bin.pgm"
grep -q '^line.bin  *64  *0\.00%' "$tmp/out" || { echo "FAIL: the framed line:"; cat "$tmp/out" | head -3; fail=1; }

# Peers: stand-ins that check their arguments and the PGM page they get
# (framed by 30 pixels), then print the truth in typographic dress with one
# wrong letter (ocrad), or fail (tesseract).
mkdir -p "$tmp/bin"
size=$(sed -n 2p "$tmp/line.bin.pgm")
w=$((${size% *} + 60)) h=$((${size#* } + 60))
cat > "$tmp/bin/ocrad" <<SH
#!/bin/sh
[ "\$1 \$2" = "-F utf8" ] || exit 3
[ "\$(head -c 2 "\$3"; sed -n 2p "\$3")" = "P5$w $h" ] || exit 4
printf '\\342\\200\\234The quick brown fox, 12 years old, jumps over 3 lazy dogs. Pack my b0x with \\357\\254\\201ve\\342\\200\\235\\n'
SH
cat > "$tmp/bin/tesseract" <<'SH'
#!/bin/sh
[ "$2 $3 $4 $5 $6" = "- --psm 7 --dpi 300" ] && [ "$OMP_THREAD_LIMIT" = 1 ] && exit 1
exit 5
SH
chmod +x "$tmp/bin/ocrad" "$tmp/bin/tesseract"
printf '"The quick brown fox, 12 years old, jumps over 3 lazy dogs. Pack my box with five"\n' > "$tmp/line.gt.txt"
expect 1 "eval with peers" -- env PATH="$tmp/bin:$PATH" \
  "$D" eval --reading adaptive --pad 30 --truth-suffix .gt.txt --compare ocrad,tesseract --peer-psm 7 "$tmp/line.bin.pgm"
contains "$tmp/err" "tesseract exited with status 1"
# 66 glyphs: the quotes and the ligature score as the truth's, o -> 0 is one error.
[ "$(glyph_rate ocrad)" = "1.52%" ] || { echo "FAIL: ocrad's glyph error $(glyph_rate ocrad), expected 1.52%"; fail=1; }
[ "$(glyph_rate tesseract)" = "100.00%" ] || { echo "FAIL: a failed peer scored $(glyph_rate tesseract)"; fail=1; }
expect 2 "eval with a peer not installed" -- env PATH="$tmp/home" "$D" eval --reading exact --compare tesseract "$tmp/T.bmp"
contains "$tmp/err" "tesseract is not installed (Debian: apt-get install tesseract-ocr and tesseract-ocr-eng)"
expect 2 "eval --compare with an unknown engine" -- "$D" eval --reading exact --compare gocr "$tmp/T.bmp"

# --compare-texts: the text files' rates.
expect 0 "eval --compare-texts" -- "$D" eval --reading exact --compare-texts "$tmp/T.txt" "$tmp/default.txt" "$tmp/adaptive.txt"
grep -q '^adaptive.txt  *85  *0\.00%  *0\.00%  *0\.00%' "$tmp/out" || { echo "FAIL: --compare-texts"; cat "$tmp/out"; fail=1; }

if [ $fail = 0 ]; then echo "cli_reading_test: all passed"; fi
exit $fail
