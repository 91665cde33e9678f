"""Lumiro as the OCR engine of OCRmyPDF.

    ocrmypdf --plugin lumiro.ocrmypdf scan.pdf searchable.pdf

OCRmyPDF rasterises each page of the PDF, hands the page image to Lumiro and
lays the words Lumiro read invisibly over the page, keeping the page's own
image (see OCRmyPDF's documentation for its other options).  Each page is
read once, for its text layer (a text-only PDF, OCRmyPDF's default
"sandwich" renderer, or hOCR with ``--pdf-renderer hocr``) and the sidecar
text together.

Options:

``--lumiro-reading exact|adaptive``
    how the characters are read (default lumiro.DEFAULT_READING, today
    adaptive: sizes and spacing measured on the page, which suits real scans;
    exact: the fixed rules of ``lumiro recognize --reading exact``).
``--lumiro-weights FILE``
    the network to read with (default: the one shipped for the reading).

Lumiro reads English (``-l eng``, OCRmyPDF's default).  With
``--rotate-pages`` it measures how far each page is turned
(lumiro.orientation, Leptonica's measure, on the scale of
``--rotate-pages-threshold``: Leptonica's own threshold is the default 14)
and OCRmyPDF turns the pages upright before they are read.  With
``--deskew`` it measures how far each page stands askew (lumiro.skew, as
the adaptive reading measures it) and OCRmyPDF turns it straight.  A page Lumiro cannot read or decode
stops the run with OCRmyPDF's error naming the page and its image.
"""

import re
from pathlib import Path

from ocrmypdf import hookimpl
from ocrmypdf.exceptions import BadArgsError, SubprocessOutputError, UnsupportedImageFormatError
from ocrmypdf.pluginspec import OcrEngine, OrientationConfidence

import lumiro


@hookimpl
def add_options(parser):
    group = parser.add_argument_group("Lumiro", "Options of the Lumiro OCR engine")
    group.add_argument(
        "--lumiro-reading", choices=lumiro.READINGS, default=lumiro.DEFAULT_READING,
        help="how Lumiro reads the characters: adaptive (sizes and spacing measured on "
             "the page; the default) or exact (the fixed rules)")
    group.add_argument(
        "--lumiro-weights", metavar="FILE", default=None,
        help="the network Lumiro reads with (default: the one shipped for the reading)")


def _reader(options) -> lumiro.Reader:
    # One network a process, loaded on first use (OCRmyPDF's workers are
    # processes; lumiro.recognize keeps the reader for later pages).
    return lumiro._shared_reader(options.lumiro_weights, options.lumiro_reading, False)


@hookimpl
def check_options(options):
    # A bad weights file is the user's argument, said before any page is read.
    try:
        _reader(options)
    except lumiro.WeightsError as e:
        raise BadArgsError(f"--lumiro-weights: {e}") from e


def _page_number(input_file: Path) -> str:
    # OCRmyPDF names a page's files from its number: 000003_ocr.png.
    match = re.match(r"(\d+)_", Path(input_file).name)
    return str(int(match.group(1))) if match else "?"


def _read(input_file: Path, options) -> lumiro.Result:
    """The page image read once; Lumiro's errors as OCRmyPDF's, with the page."""
    where = f"page {_page_number(input_file)} ({input_file})"
    try:
        return _reader(options).recognize(Path(input_file))
    except lumiro.DecodeError as e:
        raise UnsupportedImageFormatError(f"Lumiro cannot decode {where}: {e.reason}") from e
    except lumiro.RecognitionError as e:
        raise SubprocessOutputError(f"Lumiro cannot read {where}: {e.reason}") from e
    except lumiro.WeightsError as e:
        raise BadArgsError(f"--lumiro-weights: {e}") from e


def _image_dpi(input_file: Path) -> int:
    """The resolution of OCRmyPDF's page image (it always states one)."""
    from PIL import Image
    with Image.open(input_file) as image:
        dpi = image.info.get("dpi", (0, 0))[0]
    dpi = int(round(float(dpi)))
    return dpi if lumiro.MIN_DPI <= dpi <= lumiro.MAX_DPI else lumiro.DEFAULT_DPI


class LumiroOcrEngine(OcrEngine):
    """OCRmyPDF's OCR engine interface over the lumiro package."""

    @staticmethod
    def version():
        return lumiro.__version__

    @staticmethod
    def creator_tag(options):
        return f"Lumiro {lumiro.__version__} ({options.lumiro_reading} reading)"

    def __str__(self):
        return f"Lumiro {lumiro.__version__}"

    @staticmethod
    def languages(options):
        return {"eng"}

    @staticmethod
    def get_orientation(input_file, options):
        measured = lumiro.orientation(Path(input_file))
        return OrientationConfidence(angle=measured.angle, confidence=measured.confidence)

    @staticmethod
    def get_deskew(input_file, options) -> float:
        # OCRmyPDF turns the page anticlockwise by this; Lumiro's skew is the
        # clockwise turn that straightens it.
        return -lumiro.skew(Path(input_file))

    @staticmethod
    def generate_hocr(input_file, output_hocr, output_text, options):
        result = _read(input_file, options)
        Path(output_hocr).write_text(result.to_hocr(), encoding="utf-8")
        Path(output_text).write_text(result.text, encoding="utf-8")

    @staticmethod
    def generate_pdf(input_file, output_pdf, output_text, options):
        result = _read(input_file, options)
        Path(output_pdf).write_bytes(result.to_text_pdf(dpi=_image_dpi(input_file)))
        Path(output_text).write_text(result.text, encoding="utf-8")


@hookimpl
def get_ocr_engine():
    return LumiroOcrEngine()
