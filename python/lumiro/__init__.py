"""Lumiro: optical character recognition of printed pages, from Python.

Read a page::

    import lumiro

    result = lumiro.recognize("page.bmp")
    print(result.text)
    for line in result.lines:
        for word in line.words:
            print(word.text, word.box, word.confidence)

A source is a file path (str or os.PathLike), the bytes of an image file, a
file object opened for reading bytes (``open(path, "rb")``, io.BytesIO,
anything whose .read() gives bytes), a numpy array of pixels or a PIL image.
Files may be PNG, TIFF (every page), JPEG, PNM, GIF, WebP, BMP of any depth or
PDF (every page: one that is a scanned image at the image's own resolution,
others at 300 dpi, or every page at ``dpi=``); an 8-bit BMP keeps the
byte-exact import of the command line.  An array is rows x columns of grey
levels (0 black to 255 white) or rows x columns x 1, 2, 3 or 4 samples
(grey, grey and alpha, RGB, RGBA), of uint8 (uint16 for 16-bit grey); a PIL
image may be of any mode, and is one page (its current frame).  Colour is
turned to grey as the command turns a colour file to grey: by luminance
(0.299 R + 0.587 G + 0.114 B), alpha laid on white paper, CMYK inks as a
CMYK JPEG's, 16-bit grey by its high byte (PIL's "I" taken as 16-bit grey,
"F" as levels 0 to 255).
The result is exactly what ``lumiro recognize`` gives for the same page and
reading: ``.text`` is its text, ``.to_tsv()``, ``.to_hocr()`` and
``.to_alto()`` what ``--format tsv``, ``hocr`` and ``alto`` write;
``.to_text_pdf()`` is the words alone as a PDF text layer.  OCRmyPDF reads
scanned PDFs with Lumiro through the plugin lumiro.ocrmypdf
(``ocrmypdf --plugin lumiro.ocrmypdf in.pdf out.pdf``).

Pages are read with the best reading Lumiro has unless told otherwise:
DEFAULT_READING, today "adaptive", which measures each page (the size of
its print, its spacing, its lines) and reads scans of other sizes, spacings
and slants that the fixed rules misread.  reading="exact" is the described
system byte for byte: the fixed rules, set in pixels for 12 pt print at
300 dpi, the desktop application's reading, whose text and outputs are
reproducible to the byte from one version to the next::

    text = lumiro.recognize("scan.png").text                    # the best reading
    exact = lumiro.recognize("page.bmp", reading="exact").text  # the fixed rules

To read many pages, make a Reader once: it loads the network once, and its
reads release the interpreter lock, so threads read pages in parallel::

    reader = lumiro.Reader()
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        texts = [r.text for r in pool.map(reader.recognize, paths)]

Failures raise lumiro.DecodeError (the source, or every one of its pages,
cannot be read or decoded), lumiro.RecognitionError (no page could be read)
or lumiro.WeightsError (the weights file cannot be loaded), each with
``.file`` and ``.reason``.  A page of a multi-page source that fails alone
keeps its place with ``page.error`` set; a page decoded only in part (a
file cut short) is read as far as it goes, ``page.damaged`` and
``page.damage`` saying so.  Nothing is ever shown or printed, and the
process never ends.

Many pages on many machines: see lumiro.dask.

Boxes are (left, top, right, bottom) in the input image's pixels, right and
bottom one past the last column and row: ``page[top:bottom, left:right]`` is
the item.  Confidences run from 0 to 100: a character's is 100 x (the
network's greatest output - the next greatest, or 0 when that one is
negative); a word's is the least of its characters' (characters that the
size rules alone decide do not count).
"""

import os
import sys
import threading
from typing import List, NamedTuple, Optional, Tuple

from . import _lumiro

__version__ = _lumiro.__version__

__all__ = [
    "recognize", "Reader", "Result", "Page", "Block", "Paragraph", "Line", "Word", "Char",
    "Component", "Box",
    "LumiroError", "DecodeError", "RecognitionError", "WeightsError", "READINGS",
    "DEFAULT_READING", "MIN_DPI", "MAX_DPI", "DEFAULT_DPI", "DEFAULT_PDF_TIME",
    "DEFAULT_PDF_MEMORY", "default_weights", "Orientation",
    "orientation", "skew",
]

#: The ways of reading a page: "exact" reads every page with the fixed rules,
#: byte for byte the described system and the desktop application's text
#: (``lumiro recognize --reading exact``); "adaptive" with rules measured on
#: the page itself (``lumiro recognize --reading adaptive``); "lines" lays the
#: page out as "adaptive" does and reads each line whole from its grey levels
#: with the line network (``lumiro recognize --reading lines``; not yet as
#: accurate as "adaptive" on real scans).
READINGS = ("exact", "adaptive", "lines")

#: The reading used when none is named: the best one Lumiro has.  On real
#: scanned pages the fixed rules of "exact" fail on most pages (a component
#: they take for too large, print of another size) and find few words where
#: "adaptive" reads nearly all of them; "exact" stays for the byte-exact,
#: reproducible reading of the described system.
DEFAULT_READING = "adaptive"

#: The resolutions PDF pages may be rendered at (dots per inch), and the one
#: a page that is not one scanned image is rendered at when none is given
#: (a page that is one scanned image is then rendered at the image's own).
MIN_DPI, MAX_DPI = _lumiro.MIN_DPI, _lumiro.MAX_DPI
#: The bounds of a PDF page's rendering by default, as ``lumiro recognize``'s:
#: processor seconds (three times that by the clock) and MiB of memory.
DEFAULT_PDF_TIME, DEFAULT_PDF_MEMORY = _lumiro.DEFAULT_PDF_TIME, _lumiro.DEFAULT_PDF_MEMORY
DEFAULT_DPI = _lumiro.DEFAULT_DPI


def default_weights(reading: str = DEFAULT_READING) -> str:
    """The network shipped with the package for a reading (by default
    DEFAULT_READING's), beside its files, as the engine chooses it for
    `lumiro`: weights.nn for exact reading, adaptive.nn (adaptive reading's
    own network) for adaptive reading, lines.lnn (the line network) for the
    line reading.  Raises ValueError for a reading that
    is not available."""
    return _lumiro.network_file(_checked_reading(reading),
                                os.path.dirname(os.path.abspath(__file__)))


def _checked_reading(reading) -> str:
    if reading not in READINGS:
        raise ValueError(f"reading {reading!r} is not available; this build reads "
                         + ", ".join(repr(r) for r in READINGS))
    return reading


class LumiroError(Exception):
    """A file Lumiro could not use: ``.file`` names it, ``.reason`` says why."""

    def __init__(self, file: str, reason: str):
        super().__init__(f"{file}: {reason}")
        self.file = file
        self.reason = reason

    def __reduce__(self):
        # Picklable, so that it crosses process boundaries (Dask workers).
        return (type(self), (self.file, self.reason))


class DecodeError(LumiroError):
    """The source cannot be read or is no image this build decodes."""


class RecognitionError(LumiroError):
    """The page was decoded but cannot be read (a component too large to be a
    character, more components than a page may hold, ...)."""


class WeightsError(LumiroError):
    """The weights file cannot be loaded."""


class Box(NamedTuple):
    """A rectangle in the input image's pixels; right and bottom are one past
    the last column and row."""
    left: int
    top: int
    right: int
    bottom: int

    @property
    def width(self) -> int:
        return self.right - self.left

    @property
    def height(self) -> int:
        return self.bottom - self.top


class Char(NamedTuple):
    """One written character: its text, box (joined with the parts merged into
    it, such as the dot of an i) and confidence (0 .. 100)."""
    text: str
    box: Box
    confidence: float


class Word(NamedTuple):
    """A run of characters between spaces and line breaks."""
    text: str
    box: Box
    confidence: float
    chars: Tuple[Char, ...]


class Line(NamedTuple):
    """A line of words, top line first."""
    text: str
    box: Box
    words: Tuple[Word, ...]

    @property
    def chars(self) -> Tuple[Char, ...]:
        """Every character of the line, word by word."""
        return tuple(c for w in self.words for c in w.chars)

    @property
    def confidence(self) -> float:
        """The least confidence of the line's words."""
        return min(w.confidence for w in self.words)


class Paragraph(NamedTuple):
    """A paragraph of a block: its box and its lines."""
    box: Box
    lines: Tuple[Line, ...]

    @property
    def text(self) -> str:
        """The paragraph's lines, one a line."""
        return "\n".join(line.text for line in self.lines)


class Block(NamedTuple):
    """A block of text (a column, a heading, a caption) in reading order: its
    box and its paragraphs.  The exact reading gives one block of one
    paragraph of all the page's lines."""
    box: Box
    paragraphs: Tuple[Paragraph, ...]

    @property
    def lines(self) -> Tuple[Line, ...]:
        """Every line of the block, paragraph by paragraph."""
        return tuple(line for p in self.paragraphs for line in p.lines)


class Component(NamedTuple):
    """One connected patch of ink as the engine read it, in writing order:
    the text written for it (with the space and line break that follow it;
    empty when merged into the component before it), the character after the
    rules, its box, its line (from 0), the network's winner and runner-up
    with their output values, and the rule that changed the network's answer
    ("none" when none did)."""
    text: str
    character: str
    box: Box
    line: int
    winner: str
    winner_value: float
    runner_up: str
    runner_up_value: float
    rule: str
    merged: bool


class Page:
    """One page and what was read on it."""

    def __init__(self, core: "_lumiro.Page"):
        self._core = core
        self._lines: Optional[Tuple[Line, ...]] = None
        kind = core.failure
        self._error = None if not kind else \
            (DecodeError if kind == "decode" else RecognitionError)(core.name, core.reason)

    @property
    def name(self) -> str:
        """The source's name; "NAME[N]" for page N of a multi-page file."""
        return self._core.name

    @property
    def number(self) -> int:
        """The page's number within its source, from 1."""
        return self._core.number

    @property
    def width(self) -> int:
        """The input image's width in pixels."""
        return self._core.width

    @property
    def height(self) -> int:
        """The input image's height in pixels."""
        return self._core.height

    @property
    def dpi(self) -> int:
        """The resolution the page's file states (a PDF page's: the one it was
        rendered at), in dots per inch; 0 when unknown."""
        return self._core.dpi

    @property
    def orientation(self) -> "Orientation":
        """How far the page's text stood turned, as lumiro.orientation says:
        the adaptive reading measures it and reads a page turned at least 14
        confident turned upright (its boxes stay the input image's); the
        exact reading measures nothing (Orientation(0, 0.0))."""
        return Orientation(*self._core.orientation)

    @property
    def text(self) -> str:
        """The page's text exactly as ``lumiro recognize`` prints it (empty
        for a page that failed)."""
        return self._core.text

    @property
    def error(self) -> Optional[LumiroError]:
        """Why nothing was read on this page, or None: a DecodeError for a
        page of a multi-page source that could not be decoded (its size is
        then 0 x 0), a RecognitionError for a page that could not be read.
        Such a page has no lines and keeps its place in to_tsv(), to_hocr()
        and to_alto() as an empty page, as the command keeps it."""
        return self._error

    @property
    def damaged(self) -> bool:
        """Whether the page could be decoded only in part (a file cut short,
        corrupt data): what could be decoded was read, and ``damage`` says
        what is missing; its hOCR page carries x_damaged."""
        return bool(self._core.damage)

    @property
    def damage(self) -> Optional[str]:
        """What is missing from a damaged page, e.g. "the JPEG data ends
        early: rows 290 to 1445 of 1445 are missing (left white)"; None for a whole
        page."""
        return self._core.damage or None

    @property
    def lines(self) -> Tuple[Line, ...]:
        """The page's lines, each with its words and characters."""
        if self._lines is None:
            self._lines = tuple(_make_line(raw) for raw in self._core.lines())
        return self._lines

    @property
    def blocks(self) -> Tuple[Block, ...]:
        """The page's blocks of text in reading order, each with its
        paragraphs (the blocks and paragraphs of to_hocr() and to_tsv())."""
        lines = self.lines
        return tuple(
            Block(Box(*box), tuple(Paragraph(Box(*pbox), tuple(lines[i] for i in ids))
                                   for (pbox, ids) in paragraphs))
            for (box, paragraphs) in self._core.blocks())

    @property
    def components(self) -> Tuple[Component, ...]:
        """Every component as the engine read it (see Component)."""
        return tuple(Component(t, ch, Box(*b), ln, w, wv, r, rv, rule, merged)
                     for (t, ch, b, ln, w, wv, r, rv, rule, merged) in self._core.components())

    @property
    def skipped(self) -> Tuple[Box, ...]:
        """Components left out as larger than any character (Reader(skip_large=True))."""
        return tuple(Box(*b) for b in self._core.skipped())

    def to_tsv(self) -> str:
        """The page as ``lumiro recognize --format tsv`` writes it alone."""
        return _lumiro.tsv_header() + self._core.tsv(1)

    def to_hocr(self) -> str:
        """The page as ``lumiro recognize --format hocr`` writes it alone."""
        return _lumiro.hocr_document([self._core])

    def to_alto(self) -> str:
        """The page as ``lumiro recognize --format alto`` writes it alone."""
        return _lumiro.alto_document([self._core])

    def __repr__(self) -> str:
        state = (f"failed: {self._core.reason}" if self._core.failure else
                 f"{len(self.lines)} lines" + (", damaged" if self.damaged else ""))
        return f"<lumiro.Page {self.name!r} {self.width}x{self.height}, {state}>"


class Result:
    """What was read in one source: its pages (one for most images), and
    their text, lines and formats taken together, as ``lumiro recognize``
    gives them for that source."""

    def __init__(self, name: str, pages: List["_lumiro.Page"]):
        self._name = name
        self._pages = tuple(Page(p) for p in pages)

    @property
    def name(self) -> str:
        """The source's name: its path, or the name given for bytes and arrays."""
        return self._name

    @property
    def pages(self) -> Tuple[Page, ...]:
        """The source's pages, in order."""
        return self._pages

    @property
    def text(self) -> str:
        """The pages' texts, one after the other."""
        return "".join(p.text for p in self._pages)

    @property
    def lines(self) -> Tuple[Line, ...]:
        """The lines of every page, page after page."""
        return tuple(line for p in self._pages for line in p.lines)

    @property
    def errors(self) -> Tuple[LumiroError, ...]:
        """The errors of the pages that failed (see Page.error), in order."""
        return tuple(p.error for p in self._pages if p.error is not None)

    @property
    def damaged(self) -> bool:
        """Whether a page was decoded only in part (see Page.damaged)."""
        return any(p.damaged for p in self._pages)

    def to_tsv(self) -> str:
        """Tesseract's TSV columns: the header, then every page's rows."""
        return _lumiro.tsv_header() + "".join(
            p._core.tsv(i) for i, p in enumerate(self._pages, start=1))

    def to_hocr(self) -> str:
        """An hOCR 1.2 document of every page."""
        return _lumiro.hocr_document([p._core for p in self._pages])

    def to_alto(self) -> str:
        """An ALTO 4.4 document of every page."""
        return _lumiro.alto_document([p._core for p in self._pages])

    def to_text_pdf(self, dpi: Optional[int] = None) -> bytes:
        """A PDF of the words alone: each page the size of its image at `dpi`
        (default: the page's own resolution, else 300), its words laid
        invisibly where they stand, and no picture: the text layer that
        OCRmyPDF grafts onto its pages.  (``lumiro recognize --format pdf``
        makes whole searchable PDFs, each page its image and its words.)"""
        dpi = 0 if dpi is None else _checked_dpi(dpi)
        return _lumiro.text_pdf([p._core for p in self._pages], dpi)

    def __repr__(self) -> str:
        return f"<lumiro.Result {self._name!r}, {len(self._pages)} page(s)>"


class Orientation(NamedTuple):
    """How far a page's text is turned: the clockwise angle (0, 90, 180 or
    270) from upright (turning the page as far anticlockwise sets it
    upright), and the confidence of that measure.

    The confidence is on the scale of OCRmyPDF's --rotate-pages-threshold
    (default 14, where Leptonica's own measure decides): 0 for a page without
    text to measure, or one that may or may not be turned a quarter (angle 0
    then); below 14 the angle is a guess not to act on."""
    angle: int
    confidence: float


def orientation(source, name: Optional[str] = None, dpi: Optional[int] = None) -> Orientation:
    """How far `source` (any source Reader.recognize takes) is turned: its
    first page's orientation, measured on the page binarised as it is read.
    `dpi`: the resolution a PDF's pages are rendered at (default: as
    recognize renders them).

    Raises DecodeError, TypeError and ValueError as Reader.recognize does."""
    return Orientation(*_measures(source, name, dpi)[:2])


def skew(source, name: Optional[str] = None, dpi: Optional[int] = None) -> float:
    """How far `source`'s first page stands askew, as the adaptive reading
    measures it before it reads: the angle in degrees, clockwise positive,
    that turns the page straight; 0.0 for a page askew by less than a
    quarter of a degree or not surely askew.  Sources, `dpi` and errors as
    for orientation()."""
    return _measures(source, name, dpi)[2]


def _measures(source, name, dpi):
    dpi = _checked_dpi(dpi)
    dpi = _lumiro.AUTO_DPI if dpi is None else dpi
    return _by_source(
        source, name, lambda path: _lumiro.orientation_file(path, dpi),
        lambda data, name: _lumiro.orientation_bytes(data, name, dpi),
        _lumiro.orientation_array)


def _by_source(source, name, of_path, of_bytes, of_array):
    """of_path(path), of_bytes(data, name) or of_array(array, model, name), as
    `source` is a path, the bytes of an image file (or a file object giving
    them), or pixels (a numpy array, a PIL image)."""
    if isinstance(source, (str, os.PathLike)):
        return of_path(os.fsdecode(os.fspath(source)))
    if isinstance(source, (bytes, bytearray, memoryview)):
        return of_bytes(bytes(source), "<bytes>" if name is None else name)
    if callable(getattr(source, "read", None)):
        data = source.read()
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError(f"a file object must give bytes; its read() gave "
                            f"{type(data).__name__} (open the file with \"rb\")")
        return of_bytes(bytes(data), _stream_name(source) if name is None else name)
    if _is_pil_image(source):
        name = (getattr(source, "filename", "") or "<image>") if name is None else name
        try:
            array, model = _pil_pixels(source)
        except OSError as e:  # PIL could not load the pixels: a damaged file
            raise DecodeError(name, f"PIL cannot load its pixels: {e}") from None
        return of_array(array, model, name)
    if hasattr(source, "__array_interface__") or hasattr(source, "__array__"):
        return of_array(_native(source), "auto", "<array>" if name is None else name)
    raise TypeError("a source is a path, the bytes of an image file, a file object, a numpy "
                    f"array or a PIL image, not {type(source).__name__}")


def _checked_dpi(dpi) -> Optional[int]:
    """`dpi`, checked; None (the default resolutions) stays None."""
    if dpi is None:
        return None
    if isinstance(dpi, bool) or not isinstance(dpi, int) or not MIN_DPI <= dpi <= MAX_DPI:
        raise ValueError(f"dpi must be None or a whole number from {MIN_DPI} to {MAX_DPI}, "
                         f"not {dpi!r}")
    return dpi


def _checked_bound(name: str, value, kind):
    """A bound of a PDF page's rendering, checked: a number of `kind` from 0
    (no bound) to the command's largest."""
    most = 86400 if kind is float else 1 << 20
    if isinstance(value, bool) or not isinstance(value, (int, float) if kind is float else int) \
            or not 0 <= value <= most:
        raise ValueError(f"{name} must be None or a number from 0 to {most}, not {value!r}")
    return kind(value)


def _stream_name(stream) -> str:
    """A file object's name: the path it was opened with, else "<stream>"."""
    name = getattr(stream, "name", None)
    return os.fsdecode(name) if isinstance(name, (str, bytes)) else "<stream>"


def _is_pil_image(source) -> bool:
    # Only PIL itself makes PIL images: none exists unless PIL was imported.
    pil = sys.modules.get("PIL.Image")
    return pil is not None and isinstance(source, pil.Image)


def _native(source):
    """A numpy array of `source`, a 16-bit one in the machine's byte order."""
    import numpy
    array = numpy.asarray(source)
    if array.dtype.kind == "u" and array.dtype.itemsize == 2 and not array.dtype.isnative:
        array = array.astype(array.dtype.newbyteorder("="))
    return array


def _pil_pixels(image):
    """The pixels of a PIL image as (array, model) for the core: its own
    samples where the core turns them to grey as the decoders do (L, LA,
    RGB, RGBA, CMYK, 16-bit grey), else PIL's own conversion first."""
    import numpy
    mode = image.mode
    if mode in ("L", "LA", "RGB", "RGBA"):
        return numpy.asarray(image), "auto"
    if mode == "CMYK":
        return numpy.asarray(image), "cmyk"
    if mode == "1":  # 1-bit: ink 0, paper 255, as a 1-bit file's pixels
        return numpy.asarray(image.convert("L")), "auto"
    if mode.startswith("I;16"):
        return _native(image), "auto"
    if mode == "I":  # 32-bit integers: 16-bit grey (as PIL opens 16-bit files), clipped
        return numpy.clip(numpy.asarray(image), 0, 65535).astype(numpy.uint16), "auto"
    if mode == "F":  # floating point: levels 0 .. 255 as in "L", rounded and clipped
        return numpy.clip(numpy.rint(numpy.asarray(image)), 0, 255).astype(numpy.uint8), "auto"
    # P, PA, La, RGBa, RGBX, YCbCr, LAB, HSV: colour (with alpha where the
    # image has any) by PIL's own conversion, then to grey.
    bands = image.getbands()
    alpha = ("A" in bands or "a" in bands or "transparency" in image.info
             or getattr(getattr(image, "palette", None), "mode", "") == "RGBA")
    return numpy.asarray(image.convert("RGBA" if alpha else "RGB")), "auto"


def _make_line(raw) -> Line:
    text, box, words = raw
    return Line(text, Box(*box), tuple(
        Word(wt, Box(*wb), wc, tuple(Char(ct, Box(*cb), cc) for (ct, cb, cc) in chars))
        for (wt, wb, wc, chars) in words))


class Reader:
    """The engine with its network loaded once, to read many pages.

    weights: a weights file (default: the network shipped with the package
        for the reading, default_weights(reading)); adaptive reading takes
        either kind.
    reading: how pages are read, one of READINGS; by default DEFAULT_READING
        (the best reading, today "adaptive"); "exact" for the fixed rules,
        byte for byte the command's and the desktop application's text;
        "lines" for the line network, reading each line whole.
    skip_large: leave components larger than any character (an underline, a
        rule line, a logo) out of the text, listed in Page.skipped, instead of
        failing the page (adaptive reading never fails on them).
    dpi: the resolution every PDF page is rendered at (MIN_DPI .. MAX_DPI),
        as ``lumiro recognize --dpi``; by default (None) a page that is one
        scanned image at the image's own resolution and any other at
        DEFAULT_DPI, as the command.  recognize() may give another per call.
    pdf_time, pdf_memory: the bounds of a PDF page's rendering, done in a
        process of its own, as ``lumiro recognize --pdf-time --pdf-memory``:
        processor seconds (three times that by the clock) and MiB of memory, 0 for
        no bound; by default (None) DEFAULT_PDF_TIME and DEFAULT_PDF_MEMORY.
        A page past them (or that crashes the renderer) is a page that
        cannot be decoded, its error naming the bound.

    A reader may be shared by any number of threads: recognize() releases the
    interpreter lock while it decodes and reads.
    Raises WeightsError when the weights file cannot be loaded, ValueError for
    a reading, a dpi or a bound that is not available.
    """

    def __init__(self, weights: Optional[str] = None, reading: str = DEFAULT_READING,
                 skip_large: bool = False, dpi: Optional[int] = None,
                 pdf_time: Optional[float] = None, pdf_memory: Optional[int] = None):
        _checked_reading(reading)
        self.dpi = _checked_dpi(dpi)
        self.pdf_time, self.pdf_memory = self.checked_bounds(pdf_time, pdf_memory)
        path = default_weights(reading) if weights is None else os.fspath(weights)
        self._core = _lumiro.Reader(path, bool(skip_large), reading)

    @staticmethod
    def checked_bounds(pdf_time, pdf_memory) -> Tuple[float, int]:
        """The bounds of a PDF page's rendering, checked (ValueError), None
        standing for the defaults."""
        return (DEFAULT_PDF_TIME if pdf_time is None else _checked_bound("pdf_time", pdf_time, float),
                DEFAULT_PDF_MEMORY if pdf_memory is None else
                _checked_bound("pdf_memory", pdf_memory, int))

    @property
    def weights(self) -> str:
        """The weights file the network was loaded from."""
        return self._core.weights

    @property
    def skip_large(self) -> bool:
        return self._core.skip_large

    @property
    def reading(self) -> str:
        """How this reader reads pages: one of READINGS."""
        return self._core.reading

    def recognize(self, source, name: Optional[str] = None, dpi: Optional[int] = None) -> Result:
        """Reads the page (or every page) of `source`: a path, the bytes of an
        image file, a file object giving them (``open(path, "rb")``,
        io.BytesIO), a numpy array of pixels or a PIL image (see the
        package's help for the arrays and modes taken and how colour turns
        to grey).  `name` names the source in errors and outputs (default:
        a file object's name, a PIL image's file name, else "<bytes>",
        "<stream>", "<array>", "<image>").  `dpi`: the resolution a PDF's
        pages are rendered at (default: the reader's).

        A page of a multi-page source that cannot be decoded (a PDF page
        too large at the resolution) or read keeps its place in the Result
        with its ``error`` set and nothing read on it; a page that could be
        decoded only in part (a file cut short) is read as far as it goes
        and marked ``damaged`` with what is missing.

        Raises DecodeError when the source, or every one of its pages,
        cannot be read or decoded, RecognitionError when no page could be
        read for a page that was decoded but cannot be read, TypeError for a source
        of another kind, an array of another dtype or a file object opened
        in text mode, ValueError for an array of another shape or a dpi out
        of range."""
        return self._read(source, name, dpi, strict=True)

    def _read(self, source, name, dpi, strict: bool) -> Result:
        """recognize(); without `strict`, a source whose pages all failed to
        be read gives them rather than raising (decoding failures of the
        whole source still raise DecodeError)."""
        dpi = self.dpi if dpi is None else _checked_dpi(dpi)
        dpi = _lumiro.AUTO_DPI if dpi is None else dpi
        core, time, memory = self._core, self.pdf_time, self.pdf_memory
        return _by_source(
            source, name,
            lambda path: Result(path, core.read_file(path, dpi, strict, time, memory)),
            lambda data, name: Result(name, core.read_bytes(data, name, dpi, strict, time, memory)),
            lambda array, model, name: Result(name, core.read_array(array, model, name, strict)))

    def __repr__(self) -> str:
        return f"<lumiro.Reader weights={self.weights!r} reading={self.reading!r}>"


_readers = {}
_readers_lock = threading.Lock()


def _shared_reader(weights, reading, skip_large) -> Reader:
    key = (None if weights is None else os.path.abspath(os.fspath(weights)), reading,
           bool(skip_large))
    with _readers_lock:
        reader = _readers.get(key)
        if reader is None:
            reader = _readers[key] = Reader(weights, reading, skip_large)
        return reader


def recognize(source, reading: str = DEFAULT_READING, weights: Optional[str] = None,
              skip_large: bool = False, name: Optional[str] = None,
              dpi: Optional[int] = None) -> Result:
    """Reads `source` (a path, the bytes of an image file, a file object, a
    numpy array or a PIL image) and returns its Result, read with `reading`
    (DEFAULT_READING, the best reading, unless told otherwise; "exact" for
    the fixed rules, byte for byte the command's and the desktop
    application's text).  The network for each weights file is loaded on
    first use and kept: later calls (from any thread) reuse it.  See Reader
    for the arguments and the errors raised."""
    return _shared_reader(weights, reading, skip_large).recognize(source, name, dpi)
