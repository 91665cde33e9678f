#!/usr/bin/env bash
# Batches through `lumiro recognize`: many inputs (a bad one among them),
# standard input, -o against -a, --outdir, --skip-large, -j 2 against -j 1,
# the exit statuses, and the TSV and hOCR output through the command.  Every
# page's text must be exactly what that page alone gives, in the order the
# inputs were named.  LUMIRO names the binary, LUMIRO_DEV the developer tool
# that renders the pages.
set -u
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" TMPDIR="$tmp/private"
mkdir -p "$HOME" "$TMPDIR"
command -v python3 >/dev/null || { echo "FAIL: python3 is needed to make the test's pages"; exit 1; }
L=$(realpath "$LUMIRO")
D=$(realpath "$LUMIRO_DEV")

# ---- Pages -----------------------------------------------------------------
# A and B: two rendered pages of different texts; U: page A with a rule line
# under its text, a component larger than any character.
printf 'The quick brown fox jumps over the lazy dog.\n' > "$tmp/a.txt"
printf 'Pack my box with five dozen liquor jugs, 1234.\n' > "$tmp/b.txt"
"$D" render -o "$tmp/r" --fonts liberation --sizes 12 --variants clean "$tmp/a.txt" "$tmp/b.txt" >/dev/null ||
  { echo "FAIL: lumiro-dev render made no pages"; exit 1; }
cp "$tmp/r/liberation-12pt-clean-a.bmp" "$tmp/A.bmp"
cp "$tmp/r/liberation-12pt-clean-b.bmp" "$tmp/B.bmp"
python3 - "$tmp/A.bmp" "$tmp/U.bmp" <<'PYTHON'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
off = struct.unpack_from('<I', data, 10)[0]
w, h = struct.unpack_from('<ii', data, 18)
stride = (w + 3) // 4 * 4
row = lambda y: off + (h - 1 - y) * stride  # bottom row first
ink = [y for y in range(h) if min(data[row(y):row(y) + w]) < 128]
for y in range(ink[-1] + 12, ink[-1] + 15):  # 12 rows below the text, 3 thick
    data[row(y) + 150:row(y) + 850] = b'\0' * 700
open(sys.argv[2], 'wb').write(data)
PYTHON
# The same pages as PNG, and A then B as the two pages of one TIFF (8-bit
# grey, uncompressed): other formats' pages read as the BMP's.
python3 - "$tmp" <<'PYTHON'
import struct, sys, zlib
tmp = sys.argv[1]
def grey(path):  # the rows of an 8-bit grey BMP, top row first
    d = open(path, 'rb').read()
    off = struct.unpack_from('<I', d, 10)[0]
    w, h = struct.unpack_from('<ii', d, 18)
    stride = (w + 3) // 4 * 4
    return w, h, [d[off + (h - 1 - y) * stride:off + (h - 1 - y) * stride + w] for y in range(h)]
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
w, h, rows = grey(tmp + '/A.bmp')
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b''.join(b'\0' + r for r in rows))) + chunk(b'IEND', b'')
open(tmp + '/A.png', 'wb').write(png)
pages = [grey(tmp + '/A.bmp'), grey(tmp + '/B.bmp')]
out = bytearray(b'II*\0' + struct.pack('<I', 0))
link = 4  # where the next directory's offset goes
for w, h, rows in pages:
    pixels = len(out)
    out += b''.join(rows)
    if len(out) % 2: out += b'\0'
    entries = [(256, 4, w), (257, 4, h), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, pixels),
               (277, 3, 1), (278, 4, h), (279, 4, w * h)]
    struct.pack_into('<I', out, link, len(out))
    out += struct.pack('<H', len(entries))
    for tag, kind, value in entries:
        out += struct.pack('<HHI', tag, kind, 1) + (struct.pack('<HH', value, 0) if kind == 3 else struct.pack('<I', value))
    link = len(out)
    out += struct.pack('<I', 0)
open(tmp + '/AB.tif', 'wb').write(bytes(out))
PYTHON
printf 'BM' > "$tmp/short.bmp"           # cannot be decoded: status 2
printf '0\n16\n' > "$tmp/refused.txt"     # a text image the run refuses: status 1
printf 'GIF89a' > "$tmp/notes.txt.png"     # named PNG, a cut GIF: status 2
# Each page alone: the reference texts.
for p in A B; do
  "$L" recognize --reading exact "$tmp/$p.bmp" > "$tmp/$p.out" 2>/dev/null || { echo "FAIL: page $p alone"; fail=1; }
  [ -s "$tmp/$p.out" ] || { echo "FAIL: page $p gave no text"; fail=1; }
done
cmp -s "$tmp/A.out" "$tmp/B.out" && { echo "FAIL: pages A and B read the same"; fail=1; }

# ---- Table -----------------------------------------------------------------
# status | standard input | arguments (in $tmp) | expected standard output
# (the pages whose texts follow one another) | expected on standard error
rows=$(cat <<'ROWS'
0 | -     | A.bmp B.bmp                      | A B   |
0 | -     | B.bmp A.bmp B.bmp -j 2           | B A B |
0 | -     | A.png                            | A     |
0 | -     | AB.tif B.bmp AB.tif -j 2         | A B B A B |
0 | A.png | B.bmp -                          | B A   |
2 | -     | A.bmp notes.txt.png B.bmp        | A B   | notes.txt.png: truncated GIF header
2 | -     | A.bmp short.bmp B.bmp            | A B   | short.bmp: too short to be a bitmap
2 | -     | A.bmp nowhere.bmp B.bmp -j 2     | A B   | nowhere.bmp: No such file or directory
1 | -     | A.bmp refused.txt B.bmp          | A B   | Invalid height on line 1 of file
1 | -     | A.bmp U.bmp B.bmp                | A B   | Character 39 too big...
1 | -     | U.bmp                            |       | --skip-large leaves such components out
0 | -     | --skip-large U.bmp               | A     | U.bmp: left out a component of 700 x 3 pixels at x 150
0 | A.bmp | -                                | A     |
0 | B.bmp | A.bmp - A.bmp                    | A B A |
2 | -     | A.bmp B.bmp -o                   |       | --output: 1 required FILE missing
2 | -     | -a A.bmp                         |       | --append requires --output
2 | -     | - -                              |       | standard input ('-') may be given once
2 | -     | --outdir x -o y A.bmp            |       | excludes
2 | -     | --format docx A.bmp              |       | docx not in
2 | -     | -j 0 A.bmp                       |       | -j
2 | -     | --diagnostics A.bmp              |       | --diagnostics requires -o FILE or --outdir DIR
ROWS
)
while IFS='|' read -r want input args pages message; do
  want=$(echo $want) input=$(echo $input) pages=$(echo $pages)
  message=$(echo "$message" | sed 's/^ *//; s/ *$//')
  read -r -a argv <<<"$args"
  for k in "${!argv[@]}"; do [ -e "$tmp/${argv[$k]}" ] || [[ "${argv[$k]}" == nowhere* ]] &&
    argv[$k]="$tmp/${argv[$k]}"; done
  what="recognize$args"
  if [ "$input" = - ]; then stdin=/dev/null; else stdin="$tmp/$input"; fi
  (cd "$tmp" && timeout 300 "$L" recognize --reading exact "${argv[@]}" <"$stdin" >"$tmp/out" 2>"$tmp/err")
  got=$?
  [ "$got" = "$want" ] || { echo "FAIL: $what: exit $got, expected $want"; sed 's/^/  stderr: /' "$tmp/err"; fail=1; }
  : > "$tmp/expected"
  for p in $pages; do cat "$tmp/$p.out" >> "$tmp/expected"; done
  cmp -s "$tmp/out" "$tmp/expected" || { echo "FAIL: $what: standard output is not the pages $pages"; fail=1; }
  if [ -n "$message" ] && ! grep -qF -- "$message" "$tmp/err"; then
    echo "FAIL: $what: no message '$message'"; sed 's/^/  stderr: /' "$tmp/err"; fail=1
  fi
  grep -qE "Sanitizer|runtime error:" "$tmp/err" && { echo "FAIL: $what: sanitizer report"; fail=1; }
done <<<"$rows"

# ---- -j 2 gives what -j 1 gives, messages included ------------------------
batch=("$tmp/A.bmp" "$tmp/AB.tif" "$tmp/U.bmp" "$tmp/B.bmp" "$tmp/short.bmp" "$tmp/B.bmp" "$tmp/refused.txt" "$tmp/A.bmp"
       "$tmp/nowhere.bmp" "$tmp/U.bmp" "$tmp/A.bmp")
for j in 1 2 3; do
  "$L" recognize --reading exact -j $j "${batch[@]}" >"$tmp/j$j.out" 2>"$tmp/j$j.err"
  echo $? > "$tmp/j$j.status"
done
for j in 2 3; do
  for f in out err status; do
    cmp -s "$tmp/j1.$f" "$tmp/j$j.$f" || { echo "FAIL: -j $j and -j 1 differ in standard $f"; fail=1; }
  done
done
[ "$(cat "$tmp/j1.status")" = 2 ] || { echo "FAIL: the mixed batch exits $(cat "$tmp/j1.status"), not 2"; fail=1; }

# A slow first page whose messages come at its end (a long page with a rule
# line, read with --skip-large) and a fast second page that fails: the
# second page's messages still come after the first's.
python3 -c 'import sys; sys.stdout.write("Sphinx of black quartz, judge my vow.\n" * 60)' > "$tmp/long.txt"
"$D" render -o "$tmp/r" --fonts liberation --sizes 12 --variants clean "$tmp/long.txt" >/dev/null
python3 - "$tmp/r/liberation-12pt-clean-long.bmp" "$tmp/long.bmp" <<'PYTHON'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
off = struct.unpack_from('<I', data, 10)[0]
w, h = struct.unpack_from('<ii', data, 18)
stride = (w + 3) // 4 * 4
row = lambda y: off + (h - 1 - y) * stride
for y in range(h - 6, h - 3):
    data[row(y) + 150:row(y) + 850] = b'\0' * 700
open(sys.argv[2], 'wb').write(data)
PYTHON
# A text image page whose only box holds a level above 255.
python3 - "$tmp/badbox.txt" <<'PYTHON'
import sys
h = w = 16
v = lambda r, c: '100' if (r, c) == (4, 4) else ('00' if 2 <= r <= 6 and 2 <= c <= 6 and (r in (2, 6) or c in (2, 6)) else 'FF')
open(sys.argv[1], 'w').write('%d\n%d\n' % (h, w) + ''.join(''.join(v(r, c) + ' ' for c in range(w)) + '\n' for r in range(h)))
PYTHON
for j in 1 2; do
  "$L" recognize --reading exact -j $j --skip-large "$tmp/long.bmp" "$tmp/badbox.txt" "$tmp/A.bmp" >"$tmp/s$j.out" 2>"$tmp/s$j.err"
  [ $? = 1 ] || { echo "FAIL: -j $j: the page with a bad box does not fail the batch"; fail=1; }
done
[ "$(grep -c . "$tmp/s1.err")" = 3 ] && head -n 1 "$tmp/s1.err" | grep -qF "long.bmp: left out a component" &&
  sed -n 2p "$tmp/s1.err" | grep -qF "Error in setting gray level image" ||
  { echo "FAIL: the messages of a batch are not in page order:"; sed 's/^/  /' "$tmp/s1.err"; fail=1; }
cmp -s "$tmp/s1.err" "$tmp/s2.err" && cmp -s "$tmp/s1.out" "$tmp/s2.out" ||
  { echo "FAIL: -j 2 writes the batch's messages otherwise than -j 1:"; diff "$tmp/s1.err" "$tmp/s2.err" | sed 's/^/  /'; fail=1; }

# ---- -o replaces whole, -a appends ----------------------------------------
# -o: FILE holds the pages read, whatever it held; a run that reads no page
# leaves it as it was.  -a: each page appended after what FILE held.
printf 'earlier\n' > "$tmp/o.txt"
printf 'earlier\n' > "$tmp/a-result.txt"
"$L" recognize --reading exact -o "$tmp/o.txt" "$tmp/A.bmp" "$tmp/U.bmp" "$tmp/B.bmp" 2>/dev/null
cat "$tmp/A.out" "$tmp/B.out" | cmp -s - "$tmp/o.txt" || { echo "FAIL: -o does not hold pages A and B only"; fail=1; }
"$L" recognize --reading exact -o "$tmp/o.txt" "$tmp/U.bmp" "$tmp/short.bmp" 2>/dev/null
cat "$tmp/A.out" "$tmp/B.out" | cmp -s - "$tmp/o.txt" || { echo "FAIL: -o changed by a run that read no page"; fail=1; }
"$L" recognize --reading exact -a -o "$tmp/a-result.txt" "$tmp/A.bmp" "$tmp/U.bmp" "$tmp/B.bmp" 2>/dev/null
{ printf 'earlier\n'; cat "$tmp/A.out" "$tmp/B.out"; } | cmp -s - "$tmp/a-result.txt" ||
  { echo "FAIL: -a does not append pages A and B"; fail=1; }
[ -z "$(ls -A "$tmp" | grep '\.tmp\.')" ] || { echo "FAIL: -o left a temporary file"; fail=1; }
# A symbolic link given to -o: the file it names is replaced, the link kept.
ln -s o.txt "$tmp/link.txt"
"$L" recognize --reading exact -o "$tmp/link.txt" "$tmp/B.bmp"
[ -L "$tmp/link.txt" ] && cmp -s "$tmp/o.txt" "$tmp/B.out" || { echo "FAIL: -o through a link"; fail=1; }

# ---- --outdir -----------------------------------------------------------------
"$L" recognize --reading exact --outdir "$tmp/outdir" "$tmp/A.bmp" "$tmp/U.bmp" - "$tmp/AB.tif" <"$tmp/B.bmp" 2>/dev/null
[ $? = 1 ] || { echo "FAIL: --outdir with a failed page does not exit 1"; fail=1; }
[ "$(ls "$tmp/outdir" | tr '\n' ' ')" = "A.txt AB-1.txt AB-2.txt stdin.txt " ] ||
  { echo "FAIL: --outdir holds $(ls "$tmp/outdir" | tr '\n' ' ')"; fail=1; }
for f in A:A stdin:B AB-1:A AB-2:B; do
  cmp -s "$tmp/outdir/${f%:*}.txt" "$tmp/${f#*:}.out" || { echo "FAIL: --outdir's ${f%:*}.txt is not page ${f#*:}"; fail=1; }
done
"$L" recognize --reading exact --outdir "$tmp/outdir2" "$tmp/A.bmp" "$tmp/r/liberation-12pt-clean-a.bmp" "$tmp/r/../A.bmp" \
  2>"$tmp/err" >/dev/null
[ $? = 1 ] && grep -qF "A.txt: written already" "$tmp/err" ||
  { echo "FAIL: --outdir lets a second input overwrite A.txt"; fail=1; }

# ---- --format tsv and hocr -----------------------------------------------
# TSV: tesseract's header once, then each page's rows; the word rows (level
# 5) hold the words of the page's text in order, with boxes inside the page.
# hOCR: well-formed XML whose ocrx_word elements hold the same words, each
# with a bbox inside its page and one x_bboxes box per character.
"$L" recognize --reading exact --format tsv "$tmp/A.bmp" "$tmp/U.bmp" "$tmp/B.bmp" >"$tmp/ab.tsv" 2>/dev/null
"$L" recognize --reading exact --format hocr "$tmp/A.bmp" "$tmp/U.bmp" "$tmp/B.bmp" >"$tmp/ab.hocr" 2>/dev/null
"$L" recognize --reading exact --format hocr "$tmp/U.bmp" >"$tmp/u.hocr" 2>/dev/null
"$L" recognize --reading exact --format hocr --outdir "$tmp/hocr" "$tmp/B.bmp"
python3 - "$tmp" <<'PYTHON' || fail=1
import sys, xml.dom.minidom
tmp = sys.argv[1]
words = lambda p: open('%s/%s.out' % (tmp, p)).read().split()
expected = words('A') + words('B')
ok = True
def check(cond, what):
    global ok
    if not cond:
        print('FAIL: ' + what); ok = False
rows = [l.split('\t') for l in open(tmp + '/ab.tsv').read().split('\n')[:-1]]
check(rows[0] == 'level page_num block_num par_num line_num word_num left top width height conf text'.split(),
      'the TSV header is not tesseract\'s: %r' % rows[0])
check(all(len(r) == 12 for r in rows), 'a TSV row without 12 columns')
pages = [r for r in rows[1:] if r[0] == '1']
check([(r[1], r[6], r[7], r[8]) for r in pages] == [(n, '0', '0', '2000') for n in '123'],
      'TSV page rows (pages A, U failed and keeping its place, B): %r' % pages)
check(not [r for r in rows[1:] if r[0] != '1' and r[1] == '2'], 'the failed page U has rows below its page row')
tsv_words = [r for r in rows[1:] if r[0] == '5']
check([r[11] for r in tsv_words] == expected, 'the TSV words are not the pages\' words')
check(all(0 <= float(r[10]) <= 100 and int(r[6]) + int(r[8]) <= 2000 for r in tsv_words), 'a TSV word row out of range')
def hocr_pages(name):  # each ocr_page's words
    doc = xml.dom.minidom.parse('%s/%s' % (tmp, name))
    return [[s.firstChild.data for s in page.getElementsByTagName('span')
             if s.getAttribute('class') == 'ocrx_word']
            for page in doc.getElementsByTagName('div') if page.getAttribute('class') == 'ocr_page']
check(hocr_pages('ab.hocr') == [words('A'), [], words('B')],
      'ab.hocr: the pages are not A, an empty page for U, B')
check(hocr_pages('u.hocr') == [[]], 'u.hocr: a single failed page is not one empty page')
for name, want in (('ab.hocr', expected), ('hocr/B.hocr', words('B'))):
    doc = xml.dom.minidom.parse('%s/%s' % (tmp, name))
    spans = [s for s in doc.getElementsByTagName('span') if s.getAttribute('class') == 'ocrx_word']
    check([s.firstChild.data for s in spans] == want, name + ': the words are not the pages\' words')
    for s in spans:
        props = dict(p.strip().split(' ', 1) for p in s.getAttribute('title').split(';'))
        box = list(map(int, props['bbox'].split()))
        boxes = props['x_bboxes'].split()
        check(len(box) == 4 and box[0] < box[2] <= 2000 and box[1] < box[3] and
              len(boxes) == 4 * len(s.firstChild.data), name + ': bad boxes ' + s.getAttribute('title'))
sys.exit(0 if ok else 1)
PYTHON

if [ $fail = 0 ]; then echo "cli_batch_test: all passed"; fi
exit $fail
