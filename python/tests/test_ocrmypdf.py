"""The document formats from Python (ALTO, the text-only PDF) and Lumiro as
OCRmyPDF's engine: Debian's ocrmypdf run on a scanned PDF of three pages
made here from the bundled example page (a grey JPEG, a bilevel page, and a
page scanned upside down that the PDF turns upright), its text read back
with pdftotext."""

import os
import re
import subprocess
import sys
from collections import Counter

import img2pdf  # python3-img2pdf, pikepdf and PIL: ocrmypdf's dependencies
import pikepdf
import pytest

import lumiro
from conftest import read_grey_bmp


def words(text):
    return text.split()


def f1(found, truth):
    """Bag-of-words F1 of `found` against `truth`."""
    common = sum((Counter(found) & Counter(truth)).values())
    if not found or not truth or not common:
        return 0.0
    precision, recall = common / len(found), common / len(truth)
    return 2 * precision * recall / (precision + recall)


def pdftotext(path, page=None):
    pages = ["-f", str(page), "-l", str(page)] if page else []
    return subprocess.run(["pdftotext", *pages, str(path), "-"], capture_output=True, text=True,
                          check=True).stdout


@pytest.fixture(scope="module")
def truth():
    return words(open(os.path.join(os.environ["LUMIRO_DATA_DIR"], "example.txt")).read())


@pytest.fixture(scope="module")
def scanned_pdf(example_bmp, tmp_path_factory):
    """in.pdf: the example page three times, at 300 dpi: a grey JPEG, a
    bilevel page, and a page stored upside down with /Rotate 180."""
    from PIL import Image
    directory = tmp_path_factory.mktemp("scan")
    page = Image.open(example_bmp).convert("L")
    page.save(directory / "grey.jpg", quality=90, dpi=(300, 300))
    page.point(lambda v: 255 if v > 128 else 0).convert("1").save(directory / "bilevel.png",
                                                                  dpi=(300, 300))
    page.rotate(180).save(directory / "turned.png", dpi=(300, 300))
    path = directory / "in.pdf"
    path.write_bytes(img2pdf.convert([str(directory / n)
                                      for n in ("grey.jpg", "bilevel.png", "turned.png")]))
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        pdf.pages[2].Rotate = 180
        pdf.save(path)
    return path


def ocrmypdf(*args):
    return subprocess.run(["ocrmypdf", "--plugin", "lumiro.ocrmypdf", *map(str, args)],
                          capture_output=True, text=True)


@pytest.mark.parametrize("renderer", ["sandwich", "hocr"])
def test_ocrmypdf_makes_the_scan_searchable(scanned_pdf, truth, tmp_path, renderer):
    out, sidecar = tmp_path / "out.pdf", tmp_path / "out.txt"
    done = ocrmypdf("--lumiro-reading", "adaptive", "--pdf-renderer", renderer, "--sidecar",
                    sidecar, scanned_pdf, out)
    assert done.returncode == 0, done.stderr
    subprocess.run(["qpdf", "--check", str(out)], check=True, capture_output=True)
    # Every page carries the words Lumiro read on it (the sidecar holds the
    # same read's text, a form feed between pages), where pdftotext finds them.
    read = sidecar.read_text().split("\f")
    for number in (1, 2, 3):
        assert words(pdftotext(out, number)) == words(read[number - 1]), number
        assert f1(words(pdftotext(out, number)), truth) > 0.95, number
    # The creator names the engine.
    with pikepdf.open(out) as pdf:
        assert "Lumiro" in str(pdf.docinfo.get("/Creator", "")) + str(pdf.open_metadata())


def test_ocrmypdf_options_and_errors(scanned_pdf, tmp_path):
    out, sidecar = tmp_path / "out.pdf", tmp_path / "out.txt"
    # The exact reading is the fixed rules', with their spaces inside words
    # ("L umiro" on this page).
    done = ocrmypdf("--lumiro-reading", "exact", "--pages", "1", "--sidecar", sidecar,
                    scanned_pdf, out)
    assert done.returncode == 0, done.stderr
    found = words(pdftotext(out, 1))
    assert found == words(sidecar.read_text().split("\f")[0])
    assert "umiro" in found and "Lumiro" not in found
    # A weights file that cannot be loaded is a bad argument, before any page.
    bad = tmp_path / "bad.nn"
    bad.write_text("not weights\n")
    done = ocrmypdf("--lumiro-weights", bad, scanned_pdf, out)
    assert done.returncode == 1 and "--lumiro-weights" in done.stderr and str(bad) in done.stderr
    # A language Lumiro does not read.
    done = ocrmypdf("-l", "deu", scanned_pdf, out)
    assert done.returncode != 0 and "deu" in done.stderr
    # A page that cannot be read stops the run naming the page.
    ruled = tmp_path / "ruled.pdf"
    make_ruled_pdf(ruled, tmp_path)
    done = ocrmypdf("--lumiro-reading", "exact", ruled, out)
    assert done.returncode != 0
    assert re.search(r"Lumiro cannot read page 2 \(.*\): ", done.stderr), done.stderr


def make_ruled_pdf(path, directory):
    """Two pages: the example page, then the example page under a rule line
    across it (a component larger than any character: the exact reading fails)."""
    from PIL import Image, ImageDraw
    page = Image.open(os.path.join(os.environ["LUMIRO_DATA_DIR"], "example.bmp")).convert("L")
    ruled = page.copy()
    ImageDraw.Draw(ruled).rectangle((100, 700, 1900, 706), fill=0)
    page.save(directory / "a.png", dpi=(300, 300))
    ruled.save(directory / "b.png", dpi=(300, 300))
    path.write_bytes(img2pdf.convert([str(directory / "a.png"), str(directory / "b.png")]))


def test_pages_scanned_turned_are_read_upright(truth, example_bmp, tmp_path):
    """A page whose pixels are turned a quarter clockwise (no /Rotate), and
    one turned three quarters: --rotate-pages has OCRmyPDF read them upright
    (Lumiro's orientation); without it the adaptive reading turns them itself
    and its text-only PDF lays the words turned; the exact reading reads them
    as they stand."""
    from PIL import Image
    page = Image.open(example_bmp).convert("L")
    page.rotate(-90, expand=True).save(tmp_path / "right.png", dpi=(300, 300))
    page.rotate(90, expand=True).save(tmp_path / "left.png", dpi=(300, 300))
    scan, out = tmp_path / "turned.pdf", tmp_path / "out.pdf"
    scan.write_bytes(img2pdf.convert([str(tmp_path / "right.png"), str(tmp_path / "left.png")]))
    # (OCRmyPDF's hOCR renderer lays every word level, whatever its line's
    # textangle: with it only --rotate-pages sets such pages right.)
    for options in (["--rotate-pages"], ["--rotate-pages", "--pdf-renderer", "hocr"], []):
        done = ocrmypdf("--lumiro-reading", "adaptive", *options, scan, out)
        assert done.returncode == 0, done.stderr
        for number in (1, 2):
            assert f1(words(pdftotext(out, number)), truth) > 0.95, (options, number)
    done = ocrmypdf("--lumiro-reading", "exact", scan, out)
    assert done.returncode == 0, done.stderr
    assert f1(words(pdftotext(out, 1)), truth) < 0.5


def test_plugin_engine_interface():
    from lumiro.ocrmypdf import LumiroOcrEngine

    class Options:
        lumiro_reading = "adaptive"
    engine = LumiroOcrEngine()
    assert engine.languages(Options) == {"eng"}
    assert lumiro.__version__ in engine.creator_tag(Options) and "Lumiro" in str(engine)
    # The orientation is lumiro.orientation's, on OCRmyPDF's scale.
    page = os.path.join(os.environ["LUMIRO_DATA_DIR"], "example.bmp")
    assert tuple(engine.get_orientation(page, Options)) == tuple(lumiro.orientation(page))


def test_alto_and_text_pdf_from_python(example_bmp, command_output, tmp_path):
    result = lumiro.recognize(example_bmp, reading="adaptive")
    assert result.pages[0].dpi == 300
    # ALTO: what the command writes; its Strings the text's words.
    assert result.to_alto() == command_output(example_bmp, "alto", ["--reading", "adaptive"])
    strings = re.findall(r'<String [^>]*? CONTENT="([^"]*)"', result.to_alto())
    assert strings == words(result.text)
    done = subprocess.run([sys.executable, "-m", "lumiro", "--format", "alto", "--reading",
                           "adaptive", example_bmp], capture_output=True, text=True)
    assert done.returncode == 0 and done.stdout == result.to_alto()
    # The text-only PDF: the image's size at the dpi asked for, no picture.
    pdf = tmp_path / "text.pdf"
    pdf.write_bytes(result.to_text_pdf(dpi=150))
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True).stdout
    assert "Page size:       960 x 693.6 pts" in info
    images = subprocess.run(["pdfimages", "-list", str(pdf)], capture_output=True,
                            text=True).stdout
    assert len(images.splitlines()) == 2  # the header alone
    assert words(pdftotext(pdf)) == words(result.text)
    with pytest.raises(ValueError):
        result.to_text_pdf(dpi=1)
    # A grey array states no resolution: 300 dpi.
    array = lumiro.recognize(read_grey_bmp(example_bmp))
    assert array.pages[0].dpi == 0
    pdf.write_bytes(array.to_text_pdf())
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True).stdout
    assert "Page size:       480 x 346.8 pts" in info
