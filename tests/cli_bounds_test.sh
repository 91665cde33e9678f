#!/usr/bin/env bash
# What an input may cost `lumiro recognize`: pages are decoded one at a time
# as they are read, so a 40-page TIFF of 8192 x 8192 fax pages and a
# 1,000-page A4 PDF take the memory of a few pages (peak resident memory of
# the run, its renderer included, within 3 x that of reading one such page);
# every PDF page is rendered by lumiro-pdf-render under bounds of time and
# memory, so a bomb page (a tiling pattern, nested forms, a JBIG2 page of
# 2 GB: each checked to be one without the bound first) is named with its
# bound and skipped while the file's other pages and the other inputs are
# read; and lumiro loads neither Poppler nor qpdf (nor NSS) for a PNG or a
# BMP.  LUMIRO names the binary, DATA the bundled page.
set -u
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" TMPDIR="$tmp/private"
mkdir -p "$HOME" "$TMPDIR"
L=$(realpath "$LUMIRO")
here=$(dirname "$0")
source "$here/cli_helpers.sh"  # expect, contains, same

# peak COMMAND...: the peak resident memory in KB of COMMAND and of the
# processes it waited for (getrusage of the children: the renderer counts);
# its output in $tmp/out and $tmp/err, its status in $tmp/status.
peak() {
  python3 - "$tmp" "$@" <<'PYTHON'
import resource, subprocess, sys
tmp = sys.argv[1]
with open(tmp + '/out', 'wb') as out, open(tmp + '/err', 'wb') as err:
    status = subprocess.run(sys.argv[2:], stdout=out, stderr=err).returncode
open(tmp + '/status', 'w').write(str(status))
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PYTHON
}
# bounded WHERE BOUNDS: $tmp/err is the one line naming WHERE rendering
# stopped at one of BOUNDS ("A|B").
bounded() {
  local line="lumiro recognize: $1: rendering stopped at its bound of "
  if [ "$(wc -l < "$tmp/err")" != 1 ] || ! grep -qxE -- "$(printf '%s' "$line" |
      sed 's/[][\.*^$/]/\\&/g')($2)" "$tmp/err"; then
    echo "FAIL: $1 is not named with its bound ($2):"; sed 's/^/  stderr: /' "$tmp/err"; fail=1
  fi
}
# pages FILE: the pages a TSV output holds.
pages() { grep -c '^1	' "$1"; }

# ---- Inputs ------------------------------------------------------------------
# Blank 8192 x 8192 fax (CCITT G4) pages sharing one strip: 40 of them in
# 5.6 KB; A4 pages of vector art (rendered at 300 dpi, 2481 x 3507); the
# bundled page as a grey image.
python3 - "$tmp" "$DATA/example.bmp" <<'PYTHON'
import struct, sys
def fax(out, pages):
    n = 8192
    strip = b'\xff' * (n // 8) + bytes([0x00, 0x10, 0x01])  # a V0 code a row, then EOFB
    data = bytearray(b'II*\x00\x00\x00\x00\x00') + strip
    if len(data) % 2:
        data += b'\x00'
    struct.pack_into('<I', data, 4, len(data))
    tags = [(256, 4, n), (257, 4, n), (258, 3, 1), (259, 3, 4), (262, 3, 0), (273, 4, 8),
            (277, 3, 1), (278, 4, n), (279, 4, len(strip))]
    for p in range(pages):
        nxt = len(data) + 2 + 12 * len(tags) + 4 if p + 1 < pages else 0
        data += struct.pack('<H', len(tags))
        for tag, typ, val in tags:
            data += struct.pack('<HHI', tag, typ, 1) + (
                struct.pack('<HH', val, 0) if typ == 3 else struct.pack('<I', val))
        data += struct.pack('<I', nxt)
    open(out, 'wb').write(data)
fax(sys.argv[1] + '/fax1.tif', 1)
fax(sys.argv[1] + '/fax40.tif', 40)
d = open(sys.argv[2], 'rb').read()
off = struct.unpack_from('<I', d, 10)[0]
w, h = struct.unpack_from('<ii', d, 18)
stride = (w + 3) // 4 * 4
rows = [d[off + (h - 1 - y) * stride:off + (h - 1 - y) * stride + w] for y in range(h)]
open(sys.argv[1] + '/page.pgm', 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + b''.join(rows))
# Three grey pages of the bundled page in a TIFF, the second's strip beyond
# the file's end.
def tiff(out, pages, broken):
    data = bytearray(b'II*\x00\x00\x00\x00\x00')
    link = 4
    for k, page in enumerate(pages):
        ph, pw = len(page), len(page[0])
        strip = len(data)
        data += b''.join(page)
        if len(data) % 2:
            data += b'\x00'
        struct.pack_into('<I', data, link, len(data))
        at = 1 << 30 if k == broken else strip
        tags = [(256, 4, pw), (257, 4, ph), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, at),
                (277, 3, 1), (278, 4, ph), (279, 4, pw * ph)]
        data += struct.pack('<H', len(tags))
        for tag, typ, val in tags:
            data += struct.pack('<HHI', tag, typ, 1) + (
                struct.pack('<HH', val, 0) if typ == 3 else struct.pack('<I', val))
        link = len(data)
        data += b'\x00\x00\x00\x00'
    open(out, 'wb').write(data)
thirds = [rows[:h // 3], rows[h // 3:2 * h // 3], rows[2 * h // 3:]]
tiff(sys.argv[1] + '/three.tif', thirds, 1)
tiff(sys.argv[1] + '/first.tif', thirds[:1], None)
tiff(sys.argv[1] + '/third.tif', thirds[2:], None)
import zlib
chunk = lambda kind, body: (struct.pack('>I', len(body)) + kind + body +
                            struct.pack('>I', zlib.crc32(kind + body)))
open(sys.argv[1] + '/page.png', 'wb').write(
    b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0))
    + chunk(b'IDAT', zlib.compress(b''.join(b'\x00' + r for r in rows))) + chunk(b'IEND', b''))
PYTHON
a4=blank:8.27:11.69
python3 "$here/make_pdf.py" "$tmp/a4_1.pdf" $a4
python3 "$here/make_pdf.py" "$tmp/a4_1000.pdf" $(for _ in $(seq 1000); do echo $a4; done)
page="pgm:$tmp/page.pgm:300"
python3 "$here/make_pdf.py" "$tmp/page.pdf" "$page"
python3 "$here/make_pdf.py" "$tmp/tiling.pdf" tiling:0.01:_
python3 "$here/make_pdf.py" "$tmp/forms.pdf" forms:26:_
python3 "$here/make_pdf.py" "$tmp/jbig2.pdf" jbig2:65536:262000
cp "$tmp/page.pgm" "$tmp/other.pgm"

# ---- Memory: one page at a time ---------------------------------------------
# (Under AddressSanitizer freed pages wait in its quarantine, 256 MB of them
# by default: a few pages' worth here, so that a run holds what it uses.)
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16"
# input of one page | input of many | pages
while read -r one many count; do
  base=$(peak "$L" recognize -q -j 2 --format tsv "$tmp/$one")
  [ "$(cat "$tmp/status")" = 0 ] || { echo "FAIL: $one: exit $(cat "$tmp/status")"; fail=1; }
  most=$(peak "$L" recognize -q -j 2 --format tsv "$tmp/$many")
  [ "$(cat "$tmp/status")" = 0 ] || {
    echo "FAIL: $many: exit $(cat "$tmp/status")"; sed 's/^/  stderr: /' "$tmp/err" | head -n 5; fail=1; }
  [ "$(pages "$tmp/out")" = "$count" ] || { echo "FAIL: $many: $(pages "$tmp/out") pages read, not $count"; fail=1; }
  if [ "$most" -gt $((3 * base)) ]; then
    echo "FAIL: $many took $most KB at its peak, more than 3 x one page's $base KB"; fail=1
  fi
done <<'TABLE'
fax1.tif fax40.tif 40
a4_1.pdf a4_1000.pdf 1000
TABLE

# A page that cannot be decoded is found when its turn comes: it keeps its
# place, named, and the pages after it are read as they read alone.
expect 2 "a TIFF whose second page is broken" -- "$L" recognize -q --format tsv "$tmp/three.tif"
same "$tmp/err" "lumiro recognize: $tmp/three.tif[page 2]: cannot be decoded as TIFF\n"
[ "$(pages "$tmp/out")" = 3 ] || { echo "FAIL: the broken page lost its place"; fail=1; }
expect 2 "the same as text" -- "$L" recognize -q "$tmp/three.tif"
cp "$tmp/out" "$tmp/three.txt"
expect 0 "its first page alone" -- "$L" recognize -q "$tmp/first.tif" "$tmp/third.tif"
cmp -s "$tmp/out" "$tmp/three.txt" || { echo "FAIL: pages 1 and 3 do not read as alone"; fail=1; }

# ---- Bombs: each bounded, its neighbours read --------------------------------
# Each is a bomb without the bound: the time bombs still render after 10 s,
# the JBIG2 page takes more than 1.5 GB.
for bomb in tiling forms; do
  timeout 10 "$L" recognize -q --pdf-time 0 "$tmp/$bomb.pdf" >/dev/null 2>&1
  [ $? = 124 ] || { echo "FAIL: $bomb.pdf is no bomb: rendered within 10 s unbounded"; fail=1; }
done
grown=$(peak "$L" recognize -q --pdf-memory 0 "$tmp/jbig2.pdf")
[ "$grown" -gt 1500000 ] || { echo "FAIL: jbig2.pdf is no bomb: $grown KB unbounded"; fail=1; }

expect 0 "the page alone" -- "$L" recognize -q "$tmp/page.pdf"
cp "$tmp/out" "$tmp/page.txt"
expect 0 "the other page alone" -- "$L" recognize -q "$tmp/other.pgm"
cp "$tmp/out" "$tmp/other.txt"
# bomb page | options | the bound its message names (a processor time's
# bound, or on a busy machine the clock's, three times as long)
while read -r bomb options bound; do
  python3 "$here/make_pdf.py" "$tmp/mixed.pdf" "$page" "$bomb" "$page"
  # shellcheck disable=SC2086
  expect 2 "$bomb between two pages" -- "$L" recognize -q -j 2 $options "$tmp/mixed.pdf" "$tmp/other.pgm"
  bounded "$tmp/mixed.pdf[page 2]" "$bound"
  cat "$tmp/page.txt" "$tmp/page.txt" "$tmp/other.txt" > "$tmp/expected.txt"
  cmp -s "$tmp/out" "$tmp/expected.txt" || { echo "FAIL: $bomb: the other pages' text is not theirs alone"; fail=1; }
  # A bomb that is the file's one page: the input is named, the others read.
  python3 "$here/make_pdf.py" "$tmp/alone.pdf" "$bomb"
  # shellcheck disable=SC2086
  expect 2 "$bomb alone" -- "$L" recognize -q --format tsv $options "$tmp/alone.pdf" "$tmp/page.pdf"
  bounded "$tmp/alone.pdf" "$bound"
  [ "$(pages "$tmp/out")" = 2 ] || { echo "FAIL: $bomb alone: the failed page lost its place"; fail=1; }
done <<'TABLE'
tiling:0.01:_ --pdf-time=2 2 s of processor time|6 s
forms:26:_ --pdf-time=2 2 s of processor time|6 s
jbig2:65536:262000 --pdf-memory=512 512 MiB of memory
TABLE

# A renderer that stops answering is killed at the bound by the clock (twice
# the processor time's), one that crashes is named; a new one renders the
# file's next page.
python3 "$here/make_pdf.py" "$tmp/first.pdf" forms:26:_ "$page"
# signal sent to the renderer while it renders the bomb | what the page says
while read -r signal message; do
  "$L" recognize -q --pdf-time 3 "$tmp/first.pdf" > "$tmp/out" 2> "$tmp/err" &
  pid=$!
  # The renderer, once lumiro has started it (polled, so that a slow start
  # is waited for), given a second to load the document and begin page 1.
  renderer=""
  for _ in $(seq 600); do
    renderer=$(pgrep -P "$pid") && break
    sleep 0.1
  done
  sleep 1
  [ -n "$renderer" ] && kill "-$signal" "$renderer"
  wait "$pid"
  status=$?
  [ "$status" = 2 ] || { echo "FAIL: $signal: exit $status"; fail=1; }
  same "$tmp/err" "lumiro recognize: $tmp/first.pdf[page 1]: $message\n"
  cmp -s "$tmp/out" "$tmp/page.txt" || { echo "FAIL: $signal: page 2 is not read as alone"; fail=1; }
done <<'TABLE'
STOP rendering stopped at its bound of 9 s
SEGV cannot be rendered: the renderer crashed (signal 11, Segmentation fault)
TABLE

# The defaults are documented where users look.
expect 0 "help" -- "$L" recognize --help
for default in 'pdf-time SECONDS.*=60' 'pdf-memory MIB.*=1024'; do
  grep -qE -- "--$default" "$tmp/out" || { echo "FAIL: --help lacks --$default"; fail=1; }
done

# ---- Shared libraries a page does not need -----------------------------------
# Poppler, qpdf and NSS are the renderer's alone: lumiro neither links them
# nor loads them for a PNG or a BMP (the loader lists every object it maps).
renderer=$(dirname "$L")/../libexec/lumiro/lumiro-pdf-render
ldd "$L" | grep -Ei 'poppler|qpdf|nss' && { echo "FAIL: lumiro links the PDF libraries"; fail=1; }
ldd "$renderer" | grep -q poppler || { echo "FAIL: the renderer does not link Poppler"; fail=1; }
for input in "$DATA/example.bmp" "$tmp/page.png"; do
  LD_DEBUG=files "$L" recognize -q "$input" > /dev/null 2> "$tmp/loaded"
  grep -q 'calling init:' "$tmp/loaded" || { echo "FAIL: LD_DEBUG lists nothing"; fail=1; }
  grep -Ei 'file=[^ ]*(poppler|qpdf|nss)' "$tmp/loaded" | head -n 3 |
    sed "s|^|FAIL: $(basename "$input") maps |" | grep . && fail=1
done

exit $fail
