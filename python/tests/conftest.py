"""Shared fixtures of the Python tests: the `lumiro` command to compare with,
the bundled example page, small 8-bit BMP pages made from it, and PDFs with
pages too large to read."""

import os
import struct
import subprocess
import sys

import numpy
import pytest

MAKE_PDF = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "make_pdf.py")


def read_grey_bmp(path) -> numpy.ndarray:
    """The grey levels of an 8-bit BMP with a grey colour table (rows top first)."""
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    info, width, height, _, bits = struct.unpack_from("<IiiHH", data, 14)
    assert bits == 8
    palette = numpy.frombuffer(data, numpy.uint8, 4 * 256, 14 + info).reshape(256, 4)[:, 0]
    stride = (width + 3) // 4 * 4
    rows = numpy.frombuffer(data, numpy.uint8, stride * abs(height), offset)
    rows = rows.reshape(abs(height), stride)[:, :width]
    if height > 0:
        rows = rows[::-1]
    return palette[rows]


def grey_bmp_bytes(page: numpy.ndarray) -> bytes:
    """An 8-bit bottom-up BMP of `page` with a grey colour table."""
    height, width = page.shape
    stride = (width + 3) // 4 * 4
    rows = numpy.full((height, stride), 0, numpy.uint8)
    rows[:, :width] = page
    pixels = rows[::-1].tobytes()
    palette = numpy.repeat(numpy.arange(256, dtype=numpy.uint8), 4).reshape(256, 4)
    palette[:, 3] = 0
    offset = 14 + 40 + 1024
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 11811, 11811,
                       256, 0)
    return header + info + palette.tobytes() + pixels


def grey_png_bytes(page: numpy.ndarray) -> bytes:
    """An 8-bit grey PNG of `page`."""
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + \
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    height, width = page.shape
    rows = numpy.zeros((height, width + 1), numpy.uint8)  # filter byte 0 per row
    rows[:, 1:] = page
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows.tobytes())) + chunk(b"IEND", b""))


def grey_tiff_bytes(pages) -> bytes:
    """An uncompressed little-endian TIFF of 8-bit grey `pages` (0 black), one
    directory a page, each page in one strip."""
    out = bytearray(b"II*\0\0\0\0\0")
    link = 4  # where the offset of the next directory goes
    for page in pages:
        height, width = page.shape
        strip = len(out)
        out += numpy.ascontiguousarray(page, numpy.uint8).tobytes()
        if len(out) % 2:
            out += b"\0"
        directory = len(out)
        struct.pack_into("<I", out, link, directory)
        entries = [(256, 4, width), (257, 4, height), (258, 3, 8), (259, 3, 1), (262, 3, 1),
                   (273, 4, strip), (277, 3, 1), (278, 4, height), (279, 4, width * height)]
        out += struct.pack("<H", len(entries))
        for tag, kind, value in entries:
            out += struct.pack("<HHI", tag, kind, 1)
            out += struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)
        link = len(out)
        out += b"\0\0\0\0"
    return bytes(out)


@pytest.fixture(scope="session")
def lumiro_command() -> str:
    command = os.environ.get("LUMIRO")
    assert command and os.access(command, os.X_OK), "LUMIRO must name the built lumiro command"
    return command


@pytest.fixture(scope="session")
def lumiro_dev_command() -> str:
    """The developer tool lumiro-dev, which renders the tests' pages."""
    command = os.environ.get("LUMIRO_DEV")
    assert command and os.access(command, os.X_OK), "LUMIRO_DEV must name the built lumiro-dev"
    return command


@pytest.fixture(scope="session")
def example_bmp() -> str:
    return os.path.join(os.environ["LUMIRO_DATA_DIR"], "example.bmp")


@pytest.fixture(scope="session")
def command_output(lumiro_command):
    """command_output(path, format="text", options=(), reading=None): what
    `lumiro recognize` prints (with `--reading READING` when a reading is
    named)."""
    def run(path, format="text", options=(), reading=None):
        args = [lumiro_command, "recognize", *options, os.fspath(path)]
        if format != "text":
            args[2:2] = ["--format", format]
        if reading is not None:
            args[2:2] = ["--reading", reading]
        done = subprocess.run(args, capture_output=True, text=True, check=True)
        return done.stdout
    return run


@pytest.fixture(scope="session")
def command_formats(lumiro_command):
    """The output formats `lumiro recognize` writes."""
    usage = subprocess.run([lumiro_command, "recognize", "--help"], capture_output=True,
                           text=True).stdout
    return ("text", "tsv", "hocr") if "--format" in usage else ("text",)


@pytest.fixture(scope="session")
def command_readings(lumiro_command):
    """The readings `lumiro recognize --reading` offers; only "exact" (its
    default) when the command has no such option."""
    usage = subprocess.run([lumiro_command, "recognize", "--help"], capture_output=True,
                           text=True).stdout
    return ("exact", "adaptive") if "--reading" in usage else ("exact",)


@pytest.fixture(scope="session")
def tight_page(lumiro_dev_command, tmp_path_factory):
    """A 12 pt page rendered by `lumiro-dev render` at the font's own spacing
    (no pixel added between letters), and its text: (page path, truth)."""
    directory = tmp_path_factory.mktemp("tight")
    text = directory / "public.txt"
    text.write_text("Public libraries offer printed books\nand the reader brings them home.\n")
    subprocess.run([lumiro_dev_command, "render", "-o", str(directory / "out"), "--fonts",
                    "liberation", "--sizes", "12", "--variants", "clean", "--tracking", "0",
                    str(text)], capture_output=True, check=True)
    name = directory / "out" / "liberation-12pt-clean-public"
    return str(name) + ".bmp", open(str(name) + ".txt").read()


@pytest.fixture(scope="session")
def example_pages(example_bmp, tmp_path_factory):
    """Eight different pages: the example page with 0, 9, ... 63 columns cut
    off on the left (so no two are the same size), as 8-bit BMP files."""
    page = read_grey_bmp(example_bmp)
    directory = tmp_path_factory.mktemp("pages")
    paths = []
    for k in range(8):
        path = directory / f"page{k}.bmp"
        path.write_bytes(grey_bmp_bytes(page[:, 9 * k:]))
        paths.append(str(path))
    return paths


@pytest.fixture(scope="session")
def pdfs(example_bmp, tmp_path_factory):
    """PDFs of the example page at 300 dpi: "mixed" holds the page, a 30 x 40
    inch drawing (too large to read at 300 dpi) and the page again; "huge"
    only drawings too large; "scan at 150 dpi" the page as a scan of 150 dpi;
    "bomb" a 728-byte page whose JBIG2 image takes 2 GB to decode, past the
    renderer's memory bound; "bombed" the page, that page and the page."""
    directory = tmp_path_factory.mktemp("pdf")
    page = read_grey_bmp(example_bmp)
    pgm = directory / "page.pgm"
    pgm.write_bytes(b"P5\n%d %d\n255\n" % page.shape[::-1] + page.tobytes())
    made = {}
    for name, pages in {"mixed": [f"pgm:{pgm}:300", "blank:30:40", f"pgm:{pgm}:300"],
                        "huge": ["blank:30:40"], "two huge": ["blank:30:40", "blank:40:30"],
                        "scan at 150 dpi": [f"pgm:{pgm}:150"],
                        "bomb": ["jbig2:65536:262000"],
                        "bombed": [f"pgm:{pgm}:300", "jbig2:65536:262000", f"pgm:{pgm}:300"]}.items():
        made[name] = directory / (name.replace(" ", "-") + ".pdf")
        subprocess.run([sys.executable, MAKE_PDF, str(made[name]), *pages], check=True)
    return made
