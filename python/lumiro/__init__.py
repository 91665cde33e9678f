"""Lumiro: optical character recognition of printed pages, from Python.

Read a page::

    import lumiro

    result = lumiro.recognize("page.bmp")
    print(result.text)
    for line in result.lines:
        for word in line.words:
            print(word.text, word.box, word.confidence)

A source is a file path (str or os.PathLike), the bytes of an image file, or a
2-D numpy array of uint8 grey levels, 0 black to 255 white (a PIL image
converts with numpy.asarray(image.convert("L"))).  Files may be PNG, TIFF
(every page), JPEG, PNM, GIF, WebP, BMP of any depth or PDF (every page,
rendered at 300 dpi or at ``dpi=``); an 8-bit BMP keeps the byte-exact import
of the command line.  The result is exactly what ``lumiro recognize`` gives
for the same page: ``.text`` is its text, ``.to_tsv()``, ``.to_hocr()`` and
``.to_alto()`` what ``--format tsv``, ``hocr`` and ``alto`` write;
``.to_text_pdf()`` is the words alone as a PDF text layer.  OCRmyPDF reads
scanned PDFs with Lumiro through the plugin lumiro.ocrmypdf
(``ocrmypdf --plugin lumiro.ocrmypdf in.pdf out.pdf``).

Pages are read with the fixed rules by default (reading="exact"), as the
command reads them; reading="adaptive" measures each page (its size,
spacing, lines) instead, for print of other sizes and spacings::

    text = lumiro.recognize("scan.png", reading="adaptive").text

To read many pages, make a Reader once: it loads the network once, and its
reads release the interpreter lock, so threads read pages in parallel::

    reader = lumiro.Reader()
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        texts = [r.text for r in pool.map(reader.recognize, paths)]

Failures raise lumiro.DecodeError (the source cannot be read or decoded),
lumiro.RecognitionError (the page cannot be read) or lumiro.WeightsError
(the weights file cannot be loaded), each with ``.file`` and ``.reason``.
Nothing is ever shown or printed, and the process never ends.

Many pages on many machines: see lumiro.dask.

Boxes are (left, top, right, bottom) in the input image's pixels, right and
bottom one past the last column and row: ``page[top:bottom, left:right]`` is
the item.  Confidences run from 0 to 100: a character's is 100 x (the
network's greatest output - the next greatest, or 0 when that one is
negative); a word's is the least of its characters' (characters that the
size rules alone decide do not count).
"""

import os
import threading
from typing import List, NamedTuple, Optional, Tuple

from . import _lumiro

__version__ = _lumiro.__version__

__all__ = [
    "recognize", "Reader", "Result", "Page", "Line", "Word", "Char", "Component", "Box",
    "LumiroError", "DecodeError", "RecognitionError", "WeightsError", "READINGS",
    "MIN_DPI", "MAX_DPI", "DEFAULT_DPI", "default_weights", "Orientation", "orientation",
]

#: The ways of reading a page: "exact" reads every page with the fixed rules,
#: as ``lumiro recognize`` does by default; "adaptive" with rules measured on
#: the page itself (``lumiro recognize --reading adaptive``).
READINGS = ("exact", "adaptive")

#: The resolutions PDF pages may be rendered at (dots per inch).
MIN_DPI, MAX_DPI = _lumiro.MIN_DPI, _lumiro.MAX_DPI
DEFAULT_DPI = 300


def default_weights(reading: str = "exact") -> str:
    """The network shipped with the package for a reading, beside its files:
    weights.nn for exact reading, adaptive.nn (adaptive reading's own
    network) for adaptive reading, as the engine chooses for `lumiro`."""
    return _lumiro.network_file(reading, os.path.dirname(os.path.abspath(__file__)))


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
    def text(self) -> str:
        """The page's text exactly as ``lumiro recognize`` prints it."""
        return self._core.text

    @property
    def lines(self) -> Tuple[Line, ...]:
        """The page's lines, each with its words and characters."""
        if self._lines is None:
            self._lines = tuple(_make_line(raw) for raw in self._core.lines())
        return self._lines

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
        return f"<lumiro.Page {self.name!r} {self.width}x{self.height}, {len(self.lines)} lines>"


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
    """How far a page is turned: the clockwise angle (0, 90, 180 or 270) that
    would set it upright, and the confidence of that measure (0: none)."""
    angle: int
    confidence: float


def orientation(source, name: Optional[str] = None) -> Orientation:
    """How far `source` (as Reader.recognize takes it) is turned.

    Lumiro does not measure a page's orientation yet: this says angle 0 with
    confidence 0 for every source, so that callers (the OCRmyPDF plugin)
    leave pages as they are; a Lumiro that measures it will answer here."""
    return Orientation(0, 0.0)


def _checked_dpi(dpi) -> int:
    if isinstance(dpi, bool) or not isinstance(dpi, int) or not MIN_DPI <= dpi <= MAX_DPI:
        raise ValueError(f"dpi must be a whole number from {MIN_DPI} to {MAX_DPI}, not {dpi!r}")
    return dpi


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
    reading: how pages are read; one of READINGS.
    skip_large: leave components larger than any character (an underline, a
        rule line, a logo) out of the text, listed in Page.skipped, instead of
        failing the page (adaptive reading never fails on them).
    dpi: the resolution PDF pages are rendered at (MIN_DPI .. MAX_DPI), as
        ``lumiro recognize --dpi``; recognize() may give another per call.

    A reader may be shared by any number of threads: recognize() releases the
    interpreter lock while it decodes and reads.
    Raises WeightsError when the weights file cannot be loaded, ValueError for
    a reading or a dpi that is not available.
    """

    def __init__(self, weights: Optional[str] = None, reading: str = "exact",
                 skip_large: bool = False, dpi: int = DEFAULT_DPI):
        if reading not in READINGS:
            raise ValueError(f"reading {reading!r} is not available; this build reads "
                             + ", ".join(repr(r) for r in READINGS))
        self.dpi = _checked_dpi(dpi)
        path = default_weights(reading) if weights is None else os.fspath(weights)
        self._core = _lumiro.Reader(path, bool(skip_large), reading == "adaptive")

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
        return "adaptive" if self._core.adaptive else "exact"

    def recognize(self, source, name: Optional[str] = None, dpi: Optional[int] = None) -> Result:
        """Reads the page (or every page) of `source`: a path, the bytes of an
        image file, or a 2-D uint8 array of grey levels.  `name` names bytes
        and arrays in errors and outputs (default "<bytes>", "<array>").
        `dpi`: the resolution a PDF's pages are rendered at (default: the
        reader's).

        Raises DecodeError when the source cannot be read or decoded,
        RecognitionError when a page cannot be read, TypeError for a source
        of another kind (or an array that is not 2-D uint8), ValueError for a
        dpi out of range."""
        dpi = self.dpi if dpi is None else _checked_dpi(dpi)
        if isinstance(source, (str, os.PathLike)):
            path = os.fsdecode(os.fspath(source))
            return Result(path, self._core.read_file(path, dpi))
        if isinstance(source, (bytes, bytearray, memoryview)):
            name = "<bytes>" if name is None else name
            return Result(name, self._core.read_bytes(bytes(source), name, dpi))
        if hasattr(source, "__array_interface__") or hasattr(source, "__array__"):
            import numpy
            name = "<array>" if name is None else name
            return Result(name, self._core.read_array(numpy.asarray(source), name))
        raise TypeError("a source is a path, the bytes of an image file or a 2-D uint8 array, "
                        f"not {type(source).__name__}")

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


def recognize(source, reading: str = "exact", weights: Optional[str] = None,
              skip_large: bool = False, name: Optional[str] = None,
              dpi: int = DEFAULT_DPI) -> Result:
    """Reads `source` (a path, the bytes of an image file, or a 2-D uint8
    array) and returns its Result.  The network for each weights file is
    loaded on first use and kept: later calls (from any thread) reuse it.
    See Reader for the arguments and the errors raised."""
    return _shared_reader(weights, reading, skip_large).recognize(source, name, dpi)
