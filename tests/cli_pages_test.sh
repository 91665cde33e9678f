#!/usr/bin/env bash
# The pages of real-world inputs through `lumiro recognize`: a PDF page that
# is one scanned image is rendered at the image's resolution (a 96-dpi scan
# no longer refused as too large), a page too large to read is refused alone
# with the --dpi that would fit while the file's other pages are read, and a
# file cut short is read in part and said to be damaged.  Every failed page
# keeps its place in TSV and hOCR.  LUMIRO names the binary; the bundled page
# and its truth are in DATA.
set -u
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" TMPDIR="$tmp/private"
mkdir -p "$HOME" "$TMPDIR"
L=$(realpath "$LUMIRO")
here=$(dirname "$0")

source "$here/cli_helpers.sh"  # expect, contains
words() { tr -s ' \n' '\n\n' < "$1" | sed '/^$/d' | sort; }

# ---- Pages -------------------------------------------------------------------
# The bundled page as PGM, JPEG and PNG; a letter-sized sheet holding it,
# 2560 x 3300 pixels; PDFs of them.
python3 - "$DATA/example.bmp" "$tmp" <<'PYTHON'
import struct, sys
d = open(sys.argv[1], 'rb').read()
off = struct.unpack_from('<I', d, 10)[0]
w, h = struct.unpack_from('<ii', d, 18)
stride = (w + 3) // 4 * 4
rows = [d[off + (h - 1 - y) * stride:off + (h - 1 - y) * stride + w] for y in range(h)]
open(sys.argv[2] + '/page.pgm', 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + b''.join(rows))
W, H = 2560, 3300
sheet = bytearray(b'\xff' * (W * H))
for y, r in enumerate(rows):
    sheet[(y + 200) * W + 280:(y + 200) * W + 280 + w] = r
open(sys.argv[2] + '/sheet.pgm', 'wb').write(b'P5\n%d %d\n255\n' % (W, H) + bytes(sheet))
# The page with a black block over its lower right: a component too large
# for the exact reading's separation.
block = bytearray(b''.join(rows))
for y in range(h - 400, h - 40):
    block[y * w + w - 1100:y * w + w - 100] = b'\0' * 1000
open(sys.argv[2] + '/block.pgm', 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + bytes(block))
PYTHON
pnmtojpeg "$tmp/page.pgm" > "$tmp/page.jpg" 2>/dev/null && pnmtopng "$tmp/page.pgm" > "$tmp/page.png" 2>/dev/null ||
  { echo "FAIL: netpbm made no JPEG or PNG page"; exit 1; }
# A scan of a letter-sized sheet tagged 96 dpi: 26.7 x 34.4 inches, which at
# 300 dpi would be 8001 x 10313 pixels, more than any page.
python3 "$here/make_pdf.py" "$tmp/scan96.pdf" "pgm:$tmp/sheet.pgm:96"
# The page at 300 dpi, a 30 x 40 inch drawing, the page again.
python3 "$here/make_pdf.py" "$tmp/mixed.pdf" "pgm:$tmp/page.pgm:300" blank:30:40 "pgm:$tmp/page.pgm:300"
# The page at 150 dpi: rendered at 150, its own pixels.
python3 "$here/make_pdf.py" "$tmp/scan150.pdf" "pgm:$tmp/page.pgm:150"
words "$DATA/example.txt" > "$tmp/truth.words"
expect 0 "the page as PGM" -- "$L" recognize "$tmp/page.pgm"
cp "$tmp/out" "$tmp/page.out"
words "$tmp/page.out" | cmp -s - "$tmp/truth.words" ||
  { echo "FAIL: the default reading of the bundled page is not its truth's words"; fail=1; }

# ---- A PDF page is rendered at its image's resolution ----------------------
expect 0 "a 96-dpi scan in a PDF" -- "$L" recognize "$tmp/scan96.pdf"
words "$tmp/out" | cmp -s - "$tmp/truth.words" ||
  { echo "FAIL: the 96-dpi scan does not read as the page:"; words "$tmp/out" | diff "$tmp/truth.words" - | head -5; fail=1; }
expect 0 "a 96-dpi scan as TSV" -- "$L" recognize --format tsv "$tmp/scan96.pdf"
awk -F'\t' '$1 == 1 { print $9, $10 }' "$tmp/out" | grep -qx "2560 3300" ||
  { echo "FAIL: the 96-dpi page was not rendered at its image's 2560 x 3300 pixels"; fail=1; }
expect 0 "a 150-dpi scan in a PDF" -- "$L" recognize --reading exact --format tsv "$tmp/scan150.pdf"
awk -F'\t' '$1 == 1 { print $9, $10 }' "$tmp/out" | grep -qx "2000 1445" ||
  { echo "FAIL: the 150-dpi page was not rendered at its image's pixels"; fail=1; }
expect 0 "a 150-dpi scan" -- "$L" recognize "$tmp/scan150.pdf"
words "$tmp/out" | cmp -s - "$tmp/truth.words" || { echo "FAIL: the 150-dpi scan does not read as the page"; fail=1; }
# --dpi chooses for every page; a page too large at it is refused with the
# resolution that would fit.
expect 2 "a 96-dpi scan at --dpi 300" -- "$L" recognize --dpi 300 "$tmp/scan96.pdf"
contains "$tmp/err" "scan96.pdf: rendered at 300 dpi, a page too large: 8001 x 10313 pixels"
contains "$tmp/err" "; --dpi 270 would fit"

# ---- A page too large is refused alone -------------------------------------
expect 2 "a PDF with a page too large between two good ones" -- "$L" recognize "$tmp/mixed.pdf"
cat "$tmp/page.out" "$tmp/page.out" | cmp -s - "$tmp/out" ||
  { echo "FAIL: the good pages of the PDF are not read"; fail=1; }
contains "$tmp/err" "mixed.pdf[page 2]: rendered at 300 dpi, a page too large: 9000 x 12000 pixels"
contains "$tmp/err" "--dpi 236 would fit"
for format in tsv hocr; do
  expect 2 "the mixed PDF as $format" -- "$L" recognize --format $format "$tmp/mixed.pdf"
  cp "$tmp/out" "$tmp/mixed.$format"
done
python3 - "$tmp" <<'PYTHON' || fail=1
import sys, xml.dom.minidom
tmp = sys.argv[1]
truth = open(tmp + '/page.out').read().split()
rows = [l.split('\t') for l in open(tmp + '/mixed.tsv').read().splitlines()[1:]]
pages = [r[1] for r in rows if r[0] == '1']
words = {p: [r[11] for r in rows if r[0] == '5' and r[1] == p] for p in '123'}
bad = []
if pages != ['1', '2', '3']: bad.append('TSV page rows %r, expected 1 2 3' % pages)
if words != {'1': truth, '2': [], '3': truth}: bad.append('TSV words are not page, nothing, page')
doc = xml.dom.minidom.parse(tmp + '/mixed.hocr')
divs = [d for d in doc.getElementsByTagName('div') if d.getAttribute('class') == 'ocr_page']
got = [[s.firstChild.data for s in d.getElementsByTagName('span') if s.getAttribute('class') == 'ocrx_word']
       for d in divs]
if got != [truth, [], truth]: bad.append('hOCR pages are not page, an empty page, page')
for b in bad: print('FAIL: ' + b)
sys.exit(1 if bad else 0)
PYTHON

# ---- A page the exact reading cannot separate -----------------------------
# Its messages name the page of the file, then say what reads it.
python3 "$here/make_pdf.py" "$tmp/blocked.pdf" "pgm:$tmp/page.pgm:300" "pgm:$tmp/block.pgm:300"
expect 1 "a page with a black block, exact" -- "$L" recognize --reading exact "$tmp/blocked.pdf"
contains "$tmp/err" "blocked.pdf[page 2]: Stack overflow, bailing out.."
contains "$tmp/err" "blocked.pdf[page 2]: Error in character separation.."
contains "$tmp/err" "lumiro recognize: $tmp/blocked.pdf[page 2]: the exact reading cannot separate this page"
contains "$tmp/err" "the default reading (without --reading exact) reads it"
grep -q "page 1" "$tmp/err" && { echo "FAIL: the good page 1 has a message"; fail=1; }
expect 0 "a page with a black block, default reading" -- "$L" recognize "$tmp/blocked.pdf"
[ "$(grep -c . "$tmp/out")" -gt 20 ] || { echo "FAIL: the default reading read too little of the blocked PDF"; fail=1; }

# ---- Files cut short: read in part, said to be damaged ---------------------
size=$(stat -c %s "$tmp/page.jpg")
head -c $((size / 5)) "$tmp/page.jpg" > "$tmp/cut.jpg"
expect 0 "a JPEG cut to a fifth" -- "$L" recognize "$tmp/cut.jpg"
contains "$tmp/err" "cut.jpg: damaged, read in part: the JPEG data ends early: rows"
n=$(grep -c . "$tmp/out")
[ "$n" -ge 1 ] && [ "$n" -lt "$(grep -c . "$tmp/page.out")" ] ||
  { echo "FAIL: a JPEG cut to a fifth read $n lines"; fail=1; }
# Its text is the first lines of the whole page's (the last two may hold the
# tops of the line the data ends in); nothing is made up below.
[ "$n" -gt 2 ] && head -n $((n - 2)) "$tmp/page.out" | cmp -s - <(head -n $((n - 2)) "$tmp/out") ||
  { echo "FAIL: the cut JPEG's lines are not the page's first lines"; fail=1; }
expect 0 "a JPEG cut to a fifth, hOCR" -- "$L" recognize --format hocr "$tmp/cut.jpg"
grep -q 'class="ocr_page"[^>]*x_damaged &quot;the JPEG data ends early' "$tmp/out" ||
  { echo "FAIL: the hOCR page of a cut JPEG is not marked damaged"; fail=1; }
expect 0 "a whole JPEG" -- "$L" recognize "$tmp/page.jpg"
[ -s "$tmp/err" ] && { echo "FAIL: a whole JPEG is said to be damaged"; fail=1; }
# A PNG whose data ends early, likewise: read to its last whole row.
size=$(stat -c %s "$tmp/page.png")
head -c $((size / 2)) "$tmp/page.png" > "$tmp/cut.png"
expect 0 "a PNG cut in half" -- "$L" recognize --format hocr "$tmp/cut.png"
contains "$tmp/err" "cut.png: damaged, read in part: the PNG data ends early: rows"
grep -q 'class="ocr_page"[^>]*x_damaged &quot;the PNG data ends early' "$tmp/out" ||
  { echo "FAIL: the hOCR page of a cut PNG is not marked damaged"; fail=1; }
grep -q 'class="ocrx_word"' "$tmp/out" || { echo "FAIL: nothing read of a PNG cut in half"; fail=1; }

if [ $fail = 0 ]; then echo "cli_pages_test: all passed"; fi
exit $fail
