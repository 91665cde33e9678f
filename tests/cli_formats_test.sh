#!/usr/bin/env bash
# The document formats through `lumiro recognize`: searchable PDFs (qpdf
# --check, each page's picture as poppler's pdfimages lists it, the words
# pdftotext finds), ALTO validated against the ALTO 4.4 schema (xmllint) and
# hOCR read by tests/hocr_check.py, with a page that fails among the pages
# (it keeps its place as an empty page) and an input that cannot be decoded
# (it has none).  Every page's words must be the words of that page's text.
# LUMIRO names the binary, LUMIRO_DEV the developer tool that renders the
# pages, PYTHON Debian's python3 (with python3-pil),
# SCHEMA the ALTO schema, HOCR_CHECK the hOCR checker.
set -u
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" TMPDIR="$tmp/private"
mkdir -p "$HOME" "$TMPDIR"
L=$(realpath "$LUMIRO")
D=$(realpath "$LUMIRO_DEV")

# ---- Pages -------------------------------------------------------------------
# A, B: rendered pages (8-bit BMP, 300 dpi); U: A with a rule line under its
# text, which the exact reading fails on; G: A as a 200 dpi JPEG; T: A and B
# as a bilevel two-page G4 TIFF; X: no image at all (a PNG signature, then
# nothing).
printf 'The quick brown fox jumps over the lazy dog.\n' > "$tmp/a.txt"
printf 'Pack my box with five dozen liquor jugs, 1234.\n' > "$tmp/b.txt"
"$D" render -o "$tmp/r" --fonts liberation --sizes 12 --variants clean "$tmp/a.txt" "$tmp/b.txt" >/dev/null ||
  { echo "FAIL: lumiro-dev render made no pages"; exit 1; }
cp "$tmp/r/liberation-12pt-clean-a.bmp" "$tmp/A.bmp"
cp "$tmp/r/liberation-12pt-clean-b.bmp" "$tmp/B.bmp"
"$PYTHON" - "$tmp" <<'PYTHON' || { echo "FAIL: the test's pages could not be made"; exit 1; }
import sys
from PIL import Image, ImageDraw
tmp = sys.argv[1]
a, b = Image.open(tmp + '/A.bmp').convert('L'), Image.open(tmp + '/B.bmp').convert('L')
u = a.copy()
box = a.point(lambda v: 255 if v < 128 else 0).getbbox()
ImageDraw.Draw(u).rectangle((150, box[3] + 12, 850, box[3] + 14), fill=0)
u.save(tmp + '/U.bmp', dpi=(300, 300))
a.save(tmp + '/G.jpg', quality=92, dpi=(200, 200))
bilevel = [p.point(lambda v: 255 if v >= 128 else 0).convert('1') for p in (a, b)]
bilevel[0].save(tmp + '/T.tif', compression='group4', save_all=True, append_images=bilevel[1:],
                dpi=(300, 300))
open(tmp + '/X.png', 'wb').write(b'\x89PNG\r\n\x1a\n')
PYTHON
"$L" recognize --reading exact "$tmp/A.bmp" > "$tmp/A.words"
"$L" recognize --reading exact "$tmp/G.jpg" > "$tmp/G.words"
"$L" recognize --reading exact "$tmp/U.bmp" >/dev/null 2>&1 &&
  { echo "FAIL: the exact reading reads U.bmp (the test needs a page that fails)"; fail=1; }
"$L" recognize --reading exact "$tmp/T.tif" > "$tmp/T.txt"
"$PYTHON" - "$tmp/T.txt" <<'PYTHON'  # T's pages' texts apart: each ends in three line breaks
import sys
text = open(sys.argv[1]).read()
pages = text.split('\n\n\n')[:2]
for k, page in enumerate(pages, 1):
    open(sys.argv[1][:-4] + '%d.words' % k, 'w').write(page)
PYTHON
"$L" recognize --reading adaptive "$tmp/A.bmp" > "$tmp/A.adaptive"

# ---- PDF ---------------------------------------------------------------------------
# One PDF for all inputs: A, U (failed: an empty page with its picture), G
# (its JPEG as it is, at its 200 dpi), T's two pages (G4); X has no page.
"$L" recognize --reading exact --format pdf -o "$tmp/all.pdf" "$tmp/A.bmp" "$tmp/U.bmp" \
  "$tmp/X.png" "$tmp/G.jpg" "$tmp/T.tif" 2>"$tmp/err"
status=$?
[ $status = 2 ] || { echo "FAIL: --format pdf with an undecodable input: exit $status, expected 2"; fail=1; }
grep -q "X.png" "$tmp/err" || { echo "FAIL: the undecodable input is not named"; cat "$tmp/err"; fail=1; }
"$L" recognize --reading exact --format pdf "$tmp/A.bmp" "$tmp/U.bmp" "$tmp/G.jpg" "$tmp/T.tif" \
  > "$tmp/stdout.pdf" 2>/dev/null
[ $? = 1 ] || { echo "FAIL: --format pdf with a failed page: expected exit 1"; fail=1; }
cmp -s "$tmp/stdout.pdf" "$tmp/all.pdf" || { echo "FAIL: the PDF on standard output differs from -o's"; fail=1; }
"$L" recognize --reading exact --format pdf --outdir "$tmp/pdfs" "$tmp/A.bmp" "$tmp/T.tif" ||
  { echo "FAIL: --format pdf --outdir"; fail=1; }
"$L" recognize --reading adaptive --format pdf -o "$tmp/adaptive.pdf" "$tmp/A.bmp" ||
  { echo "FAIL: --reading adaptive --format pdf"; fail=1; }
# ---- ALTO and hOCR ------------------------------------------------------------------
"$L" recognize --reading exact --format alto -o "$tmp/all.xml" "$tmp/A.bmp" "$tmp/U.bmp" "$tmp/T.tif" 2>/dev/null
[ $? = 1 ] || { echo "FAIL: --format alto with a failed page: expected exit 1"; fail=1; }
xmllint --noout --schema "$SCHEMA" "$tmp/all.xml" 2>"$tmp/err" ||
  { echo "FAIL: the ALTO document is not valid ALTO 4.4"; head -5 "$tmp/err"; fail=1; }
"$L" recognize --reading exact --format alto --outdir "$tmp/alto" "$tmp/T.tif" &&
  xmllint --noout --schema "$SCHEMA" "$tmp/alto/T-1.xml" "$tmp/alto/T-2.xml" 2>/dev/null ||
  { echo "FAIL: --format alto --outdir: T-1.xml, T-2.xml not valid"; fail=1; }
"$L" recognize --reading exact --format hocr "$tmp/A.bmp" "$tmp/U.bmp" "$tmp/T.tif" > "$tmp/all.hocr" 2>/dev/null
[ $? = 1 ] || { echo "FAIL: --format hocr with a failed page: expected exit 1"; fail=1; }
"$PYTHON" "$HOCR_CHECK" "$tmp/all.hocr" > "$tmp/hocr.words" ||
  { echo "FAIL: the hOCR document does not pass the checker"; fail=1; }

# ---- The documents' pages and words ----------------------------------------------
"$PYTHON" - "$tmp" <<'PYTHON' || fail=1
import re, subprocess, sys
tmp = sys.argv[1]
ok = True
def check(cond, what):
    global ok
    if not cond:
        print('FAIL: ' + what); ok = False
def run(*args):
    return subprocess.run(args, capture_output=True, text=True)
words = lambda path: open(path).read().split()
def pdf_words(pdf, page):
    return run('pdftotext', '-f', str(page), '-l', str(page), pdf, '-').stdout.split()
def pages(pdf):
    return int([l for l in run('pdfinfo', pdf).stdout.splitlines() if l.startswith('Pages:')][0].split()[1])
def images(pdf):  # (page, encoding, x-ppi) per picture
    rows = run('pdfimages', '-list', pdf).stdout.splitlines()[2:]
    return [(int(r.split()[0]), r.split()[8], int(r.split()[12])) for r in rows]
for pdf in ('all.pdf', 'pdfs/A.pdf', 'pdfs/T.pdf', 'adaptive.pdf'):
    done = run('qpdf', '--check', tmp + '/' + pdf)
    check(done.returncode == 0, pdf + ': qpdf --check fails: ' + done.stdout + done.stderr)
pdf = tmp + '/all.pdf'
check(pages(pdf) == 5, 'all.pdf has %d pages, not 5 (A, U, G, T[1], T[2])' % pages(pdf))
expected = [words(tmp + '/A.words'), [], words(tmp + '/G.words'), words(tmp + '/T1.words'),
            words(tmp + '/T2.words')]
for k, want in enumerate(expected, 1):
    check(len(want) > 5 or k == 2, 'page %d: its text has no words to compare' % k)
    check(pdf_words(pdf, k) == want, 'all.pdf page %d: %r, not the text\'s words' % (k, pdf_words(pdf, k)[:12]))
check(images(pdf) == [(1, 'image', 300), (2, 'image', 300), (3, 'jpeg', 200), (4, 'ccitt', 300),
                      (5, 'ccitt', 300)], 'all.pdf pictures: %r' % images(pdf))
jpeg = run('pdfimages', '-f', '3', '-l', '3', '-j', pdf, tmp + '/back')
check(open(tmp + '/back-000.jpg', 'rb').read() == open(tmp + '/G.jpg', 'rb').read(),
      'the JPEG page is not embedded as it is')
# --outdir: one PDF an input.
check(pages(tmp + '/pdfs/A.pdf') == 1 and pages(tmp + '/pdfs/T.pdf') == 2,
      '--outdir: not one PDF an input')
check(pdf_words(tmp + '/pdfs/T.pdf', 2) == words(tmp + '/T2.words'), '--outdir: T.pdf page 2 words')
check(pdf_words(tmp + '/adaptive.pdf', 1) == words(tmp + '/A.adaptive'), 'adaptive PDF words')
expected = [words(tmp + '/A.words'), [], words(tmp + '/T1.words'), words(tmp + '/T2.words')]
alto = open(tmp + '/all.xml').read()
pages = re.split(r'<Page ', alto)[1:]
check(len(pages) == 4, 'ALTO: %d pages, not 4 (A, U, T[1], T[2])' % len(pages))
for k, (page, want) in enumerate(zip(pages, expected), 1):
    found = []
    for kind, content in re.findall(r'<(String|HYP) [^>]*?CONTENT="([^"]*)"', page):
        content = content.replace('&quot;', '"').replace('&apos;', "'").replace('&lt;', '<') \
                         .replace('&gt;', '>').replace('&amp;', '&')
        if kind == 'HYP':
            found[-1] += content
        else:
            found.append(content)
    check(found == want, 'ALTO page %d: %r, not the text\'s words' % (k, found[:12]))
check('<fileName>' not in alto, 'ALTO of several inputs names one source')
hocr = open(tmp + '/all.hocr').read()
check(hocr.count('class="ocr_page"') == 4 and 'content="4"' in hocr, 'hOCR: not 4 pages')
by_page = {}
for line in open(tmp + '/hocr.words'):
    page, _, _, _, _, _, _, text = line.rstrip('\n').split(' ', 7)
    by_page.setdefault(int(page), []).append(text)
for k, want in enumerate(expected, 1):
    check(by_page.get(k, []) == want, 'hOCR page %d: not the text\'s words' % k)
check(hocr.count('scan_res 300 300') == 4, 'hOCR: the pages\' resolution is not given')
sys.exit(0 if ok else 1)
PYTHON

# Colour pages keep their colours: a colour PNG, and a two-page TIFF whose
# second page is in colour, each sample as the file holds it; a PNG in RGB of
# grey pixels is embedded grey, as a grey page.
"$PYTHON" - "$tmp" <<'PYTHON' || { echo "FAIL: the colour pages could not be made"; exit 1; }
import sys
from PIL import Image
tmp = sys.argv[1]
a = Image.open(tmp + '/A.bmp').convert('RGB')
colour = a.copy()
colour.paste((200, 30, 40), (0, 0, a.width, 40))
colour.paste((20, 90, 210), (0, a.height - 40, a.width, a.height))
colour.save(tmp + '/C.png', dpi=(300, 300))
a.convert('L').save(tmp + '/CT.tif', save_all=True, append_images=[colour], dpi=(300, 300))
a.save(tmp + '/R.png', dpi=(300, 300))
PYTHON
"$L" recognize --format pdf -o "$tmp/colour.pdf" "$tmp/C.png" "$tmp/CT.tif" "$tmp/R.png" 2>"$tmp/err" ||
  { echo "FAIL: colour pages to PDF:"; cat "$tmp/err"; fail=1; }
"$PYTHON" - "$tmp" <<'PYTHON' || fail=1
import subprocess, sys
from PIL import Image, ImageChops
tmp = sys.argv[1]
pdf = tmp + '/colour.pdf'
run = lambda *a: subprocess.run(a, capture_output=True, text=True)
ok = run('qpdf', '--check', pdf).returncode == 0
rows = [r.split() for r in run('pdfimages', '-list', pdf).stdout.splitlines()[2:]]
colours = [(int(r[0]), r[5]) for r in rows]
if colours != [(1, 'rgb'), (2, 'gray'), (3, 'rgb'), (4, 'gray')]:
    print('FAIL: the pictures\' colour spaces: %r' % colours); ok = False
run('pdfimages', '-png', pdf, tmp + '/pic')
for k, (file, frame) in enumerate([('C.png', 0), ('CT.tif', 1)]):
    original = Image.open(tmp + '/' + file)
    original.seek(frame)
    back = Image.open(tmp + '/pic-%03d.png' % (0 if k == 0 else 2)).convert('RGB')
    if ImageChops.difference(back, original.convert('RGB')).getbbox() is not None:
        print('FAIL: %s[%d]: the embedded colours are not the file\'s' % (file, frame + 1)); ok = False
sys.exit(0 if ok else 1)
PYTHON

# -a appends text only.
"$L" recognize --format pdf -a -o "$tmp/x.pdf" "$tmp/A.bmp" 2>"$tmp/err"
[ $? = 2 ] && grep -q -- "-a appends text" "$tmp/err" || { echo "FAIL: -a with --format pdf is not refused"; fail=1; }

[ $fail = 0 ] && echo "cli_formats_test: all passed"
exit $fail
