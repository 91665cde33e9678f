# make_pdf.py OUT PAGE...: a PDF of pages for the tests, each PAGE "pgm:FILE:DPI" (a grey
# image filling a page of its size at DPI, Flate) or "blank:WIN:HIN" (a page
# of WIN x HIN inches holding a line of vector art, no image), or a letter page
# that is a bomb for a renderer, a few hundred bytes costing minutes or
# gigabytes: "tiling:STEP:_" (a page filled with a tiling pattern whose cell is
# STEP points, a square inside it), "forms:DEPTH:_" (a form that draws the
# next form twice, DEPTH deep: 2^DEPTH squares) or "jbig2:W:H" (a 1 x 1 image
# whose JBIG2 data declares a W x H page, which the decoder allocates whole).
import struct, sys, zlib
def pgm(path):
    d = open(path, 'rb').read()
    parts = d.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return w, h, parts[4][:w * h]
objs = []
def add(body):
    objs.append(body); return len(objs)
pages = []
for page in sys.argv[2:]:
    kind, a, b = page.split(':')
    if kind == 'pgm':
        w, h, pixels = pgm(a)
        dpi = float(b)
        pw, ph = w * 72 / dpi, h * 72 / dpi
        data = zlib.compress(pixels)
        img = add(b'<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray '
                  b'/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n' % (w, h, len(data))
                  + data + b'\nendstream')
        content = b'q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q' % (pw, ph)
        res = b'<< /XObject << /Im0 %d 0 R >> >>' % img
    elif kind == 'tiling':
        pw, ph, step = 612, 792, float(a)
        cell = b'0 g 0 0 %.4f %.4f re f' % (step / 2, step / 2)
        pat = add(b'<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 %.4f %.4f] '
                  b'/XStep %.4f /YStep %.4f /Resources << >> /Length %d >>\nstream\n'
                  % (step, step, step, step, len(cell)) + cell + b'\nendstream')
        content = b'/Pattern cs /P0 scn 0 0 612 792 re f'
        res = b'<< /Pattern << /P0 %d 0 R >> >>' % pat
    elif kind == 'forms':
        pw, ph, depth = 612, 792, int(a)
        inner = b'0 g 100 100 400 400 re f'
        form = add(b'<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << >> '
                   b'/Length %d >>\nstream\n' % len(inner) + inner + b'\nendstream')
        for _ in range(depth):
            twice = b'/F0 Do /F0 Do'
            form = add(b'<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] '
                       b'/Resources << /XObject << /F0 %d 0 R >> >> /Length %d >>\nstream\n'
                       % (form, len(twice)) + twice + b'\nendstream')
        content = b'/F0 Do'
        res = b'<< /XObject << /F0 %d 0 R >> >>' % form
    elif kind == 'jbig2':
        pw, ph = 612, 792
        info = struct.pack('>IIIIBH', int(a), int(b), 0, 0, 0, 0)
        data = (struct.pack('>IBBBI', 0, 48, 0, 1, len(info)) + info
                + struct.pack('>IBBBI', 1, 49, 0, 1, 0))
        img = add(b'<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray '
                  b'/BitsPerComponent 1 /Filter /JBIG2Decode /Length %d >>\nstream\n' % len(data)
                  + data + b'\nendstream')
        content = b'q 100 0 0 100 100 100 cm /Im0 Do Q'
        res = b'<< /XObject << /Im0 %d 0 R >> >>' % img
    else:
        pw, ph = float(a) * 72, float(b) * 72
        content = b'0 g 72 72 m 144 72 l S'
        res = b'<< >>'
    c = add(b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream')
    pages.append((pw, ph, c, res))
kids_at = len(objs) + 1 + len(pages)
page_ids = []
for pw, ph, c, res in pages:
    page_ids.append(add(b'<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %.4f %.4f] /Contents %d 0 R /Resources %s >>'
                        % (kids_at, pw, ph, c, res)))
assert add(b'<< /Type /Pages /Kids [%s] /Count %d >>' % (b' '.join(b'%d 0 R' % i for i in page_ids), len(page_ids))) == kids_at
cat = add(b'<< /Type /Catalog /Pages %d 0 R >>' % kids_at)
out = bytearray(b'%PDF-1.4\n')
offsets = []
for i, body in enumerate(objs, 1):
    offsets.append(len(out))
    out += b'%d 0 obj\n' % i + body + b'\nendobj\n'
xref = len(out)
out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objs) + 1)
out += b''.join(b'%010d 00000 n \n' % o for o in offsets)
out += b'trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objs) + 1, cat, xref)
open(sys.argv[1], 'wb').write(out)
