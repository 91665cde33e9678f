"""The lumiro module: the same page as the command line reads it, from every
kind of source; threads; errors."""

import os
import pathlib
import pickle
import pydoc
import subprocess
import sys
import threading

import numpy
import pytest

import lumiro
from conftest import grey_bmp_bytes, grey_png_bytes, grey_tiff_bytes, read_grey_bmp


@pytest.fixture(scope="module")
def reader():
    return lumiro.Reader()


@pytest.mark.parametrize("kind", ["str", "pathlib", "bytes", "bytearray", "array",
                                  "fortran array"])
def test_text_equals_the_command_for_every_kind_of_source(kind, example_bmp, command_output):
    sources = {
        "str": lambda: example_bmp,
        "pathlib": lambda: pathlib.Path(example_bmp),
        "bytes": lambda: open(example_bmp, "rb").read(),
        "bytearray": lambda: bytearray(open(example_bmp, "rb").read()),
        "array": lambda: read_grey_bmp(example_bmp),
        "fortran array": lambda: numpy.asfortranarray(read_grey_bmp(example_bmp)),
    }
    result = lumiro.recognize(sources[kind]())
    assert result.text == command_output(example_bmp)
    assert [(p.width, p.height) for p in result.pages] == [(2000, 1445)]


def test_a_png_page_reads_as_the_same_page_in_bmp(reader, example_bmp, tmp_path):
    page = read_grey_bmp(example_bmp)
    path = tmp_path / "example.png"
    path.write_bytes(grey_png_bytes(page))
    from_png = reader.recognize(path)
    from_bmp = reader.recognize(example_bmp)
    assert from_png.text == from_bmp.text
    assert from_png.pages[0].components == from_bmp.pages[0].components
    assert reader.recognize(path.read_bytes()).text == from_bmp.text


def test_an_array_is_enlarged_and_thresholded_as_the_import_does(tmp_path, example_bmp,
                                                                command_output, reader):
    # Neither side a multiple of 16, and a view with strides of its own: the
    # enlargement with white and the threshold over the enlarged page must be
    # the import's for the texts to agree.
    page = read_grey_bmp(example_bmp)[3:1400:, 5:1990]
    path = tmp_path / "cut.bmp"
    path.write_bytes(grey_bmp_bytes(page))
    expected = command_output(path)
    assert reader.recognize(page).text == expected
    assert reader.recognize(page[:, ::-1][:, ::-1]).text == expected
    assert reader.recognize(path).pages[0].components == reader.recognize(page).pages[0].components
    # A small page whose enlargement to 32 x 48 adds more white than it has
    # pixels: the white counts in the threshold, which decides the grey marks.
    small = numpy.full((17, 40), 200, numpy.uint8)
    small[3:14, 3:10], small[3:14, 14:20], small[3:14, 25:31] = 90, 150, 170
    from_file = reader.recognize(grey_bmp_bytes(small)).pages[0]
    assert reader.recognize(small).pages[0].components == from_file.components


def test_components_are_the_engine_s(reader, example_bmp):
    page = reader.recognize(example_bmp).pages[0]
    components = page.components
    assert "".join(c.text for c in components) + "\n\n\n" == page.text
    first = components[0]
    assert (first.text, first.character, first.winner, first.rule) == ("L ", "L", "L", "none")
    # The "L" covers columns 152 .. 177 and rows 163 .. 195 of the page.
    assert first.box == lumiro.Box(152, 163, 178, 196)
    assert first.winner_value > 0.99 > first.runner_up_value
    merged = [c for c in components if c.merged]
    assert merged and all(c.text == "" for c in merged)
    assert max(c.line for c in components) == 15


def test_lines_words_and_chars_hold_the_text_with_boxes_and_confidences(reader, example_bmp):
    page = reader.recognize(example_bmp).pages[0]
    lines = page.lines
    assert [line.text for line in lines] == [" ".join(t.split()) for t in page.text.splitlines()
                                             if t.strip()]
    inside = lambda a, b: (b.left <= a.left and a.right <= b.right and b.top <= a.top
                           and a.bottom <= b.bottom)
    for line in lines:
        assert line.text == " ".join(w.text for w in line.words)
        for word in line.words:
            assert inside(word.box, line.box)
            assert "".join(c.text for c in word.chars) == word.text
            assert all(inside(c.box, word.box) for c in word.chars)
            assert word.confidence in [c.confidence for c in word.chars]
    # Each glyph carries the confidence of the component that wrote it: the
    # margin of the network's two greatest outputs.
    written = [c for c in page.components if not c.merged and c.text.strip()]
    chars = [c for line in lines for c in line.chars]
    assert [c.text for c in chars] == [c.text.strip() for c in written]
    margin = [min(100.0, max(0.0, 100 * (c.winner_value - max(c.runner_up_value, 0.0))))
              for c in written]
    assert [c.confidence for c in chars] == pytest.approx(margin)
    assert chars[0].box == written[0].box
    # The dot of an i is inside the i's box.
    dot = next(c for c in page.components if c.merged)
    assert any(inside(dot.box, c.box) for c in chars if c.text in "ij")


def test_tsv_and_hocr_are_what_the_command_writes(example_bmp, command_output, command_formats,
                                                   tmp_path):
    if "tsv" not in command_formats:
        pytest.skip("this lumiro command writes text only")
    page = read_grey_bmp(example_bmp)[:, 7:]
    path = tmp_path / "cut.bmp"
    path.write_bytes(grey_bmp_bytes(page))
    result = lumiro.recognize(str(path))
    assert result.to_tsv() == command_output(path, "tsv")
    assert result.to_hocr() == command_output(path, "hocr")
    assert result.pages[0].to_tsv() == result.to_tsv()
    # An array is the same page: only the hOCR names its image.
    assert lumiro.recognize(page).to_tsv() == result.to_tsv()


def test_hocr_holds_the_words_and_their_boxes(reader, example_bmp):
    import xml.etree.ElementTree as ET
    result = reader.recognize(example_bmp)
    root = ET.fromstring(result.to_hocr())
    spans = [e for e in root.iter() if e.get("class") == "ocrx_word"]
    words = [w for line in result.lines for w in line.words]
    assert ["".join(e.itertext()) for e in spans] == [w.text for w in words]
    first = spans[0].get("title").split(";")[0]
    assert first == "bbox " + " ".join(map(str, words[0].box))


def test_two_threads_read_what_one_reads(reader, example_pages):
    alone = [reader.recognize(p) for p in example_pages]
    results = [None] * len(example_pages)

    def read(indices):
        for i in indices:
            results[i] = reader.recognize(example_pages[i])

    threads = [threading.Thread(target=read, args=(range(k, len(example_pages), 2),))
               for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for one, two in zip(alone, results):
        assert two.text == one.text
        assert two.pages[0].components == one.pages[0].components
    # The pages differ (boxes shifted), so a mix-up between threads shows.
    assert alone[0].pages[0].components != alone[1].pages[0].components


def truncated_bmp(example_bmp):
    return open(example_bmp, "rb").read()[:5000]


def black_square():
    page = numpy.full((300, 400), 255, numpy.uint8)
    page[50:250, 100:300] = 0
    return page


@pytest.mark.parametrize("source, error, file, reason", [
    ("missing.bmp", lumiro.DecodeError, "missing.bmp", "No such file"),
    (".", lumiro.DecodeError, ".", "is a directory"),
    (truncated_bmp, lumiro.DecodeError, "<bytes>", "truncated"),
    (b"", lumiro.DecodeError, "<bytes>", "empty"),
    (b"hello, not an image", lumiro.DecodeError, "<bytes>", "unknown image format (supported: PNG"),
    (b"%PDF-1.4 not a document", lumiro.DecodeError, "<bytes>", "not a readable PDF"),
    (b"\x89PNG\r\n\x1a\n cut", lumiro.DecodeError, "<bytes>", "unreadable PNG header"),
    (numpy.zeros((0, 5), numpy.uint8), lumiro.DecodeError, "<array>", "empty page"),
    (numpy.zeros((1, 1 << 27), numpy.uint8), lumiro.DecodeError, "<array>", "too large"),
    (black_square, lumiro.RecognitionError, "<array>", "Character 1 too big"),
])
def test_bad_sources_raise_the_package_s_errors(reader, example_bmp, source, error, file, reason):
    if callable(source):
        source = source(example_bmp) if source is truncated_bmp else source()
    with pytest.raises(error) as raised:
        reader.recognize(source)
    assert raised.value.file == file
    assert reason in raised.value.reason
    assert str(raised.value) == f"{file}: {raised.value.reason}"
    copy = pickle.loads(pickle.dumps(raised.value))
    assert (type(copy), copy.file, copy.reason) == (error, file, raised.value.reason)


@pytest.mark.parametrize("source, message", [
    (numpy.zeros((4, 4, 3), numpy.uint8), "must be 2-D"),
    (numpy.zeros((4, 4), numpy.float32), "uint8"),
    (42, "not int"),
])
def test_sources_of_the_wrong_kind_raise_type_error(reader, source, message):
    with pytest.raises(TypeError, match=message):
        reader.recognize(source)


def test_skip_large_leaves_large_components_out():
    page = black_square()
    page[270:290, 10:20] = 0  # a small mark, read
    result = lumiro.Reader(skip_large=True).recognize(page)
    assert result.pages[0].skipped == (lumiro.Box(100, 50, 300, 250),)
    assert len(result.pages[0].components) == 1


def test_adaptive_reading_keeps_words_whole_at_the_font_s_own_spacing(tight_page,
                                                                     command_output,
                                                                     command_readings):
    page, truth = tight_page
    exact = lumiro.recognize(page)
    adaptive = lumiro.recognize(page, reading="adaptive")
    reader = lumiro.Reader(reading="adaptive")
    assert (reader.reading, lumiro.Reader().reading) == ("adaptive", "exact")
    assert reader.recognize(page).text == adaptive.text
    # The fixed rules split words at the wide gaps after some letters
    # ("librarie s"); adaptive reading measures the line's gaps and does not.
    assert exact.text == command_output(page)
    assert len(exact.text.split()) > len(truth.split())
    assert adaptive.text.split() == truth.split()
    assert [w.text for w in adaptive.lines[0].words][:3] == ["Public", "libraries", "offer"]
    if "adaptive" in command_readings:
        assert adaptive.text == command_output(page, options=["--reading", "adaptive"])
        assert exact.text == command_output(page, options=["--reading", "exact"])


PDF_PAGE = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data", "decode_page.pdf")


def test_pdf_pages_are_rendered_at_the_dpi_given(reader, command_output):
    # The test page is 28.8 x 21.6 pt: 120 x 90 pixels at 300 dpi.
    sizes = {}
    for dpi in (150, 300, 600):
        result = reader.recognize(PDF_PAGE, dpi=dpi)
        sizes[dpi] = (result.pages[0].width, result.pages[0].height)
        assert result.text == command_output(PDF_PAGE, options=["--dpi", str(dpi)])
        assert lumiro.Reader(dpi=dpi).recognize(PDF_PAGE).text == result.text
        assert reader.recognize(open(PDF_PAGE, "rb").read(), dpi=dpi).text == result.text
    assert sizes == {150: (60, 45), 300: (120, 90), 600: (240, 180)}
    assert lumiro.recognize(PDF_PAGE).pages[0].width == 120  # the default, as the command's
    done = subprocess.run([sys.executable, "-m", "lumiro", "--dpi", "600", "--format", "tsv",
                           PDF_PAGE], capture_output=True, text=True, check=True)
    assert done.stdout == reader.recognize(PDF_PAGE, dpi=600).to_tsv()
    # The blocks' boxes follow the resolution.
    at300 = reader.recognize(PDF_PAGE).pages[0].components
    at600 = reader.recognize(PDF_PAGE, dpi=600).pages[0].components
    assert [c.box.width * 2 for c in at300] == pytest.approx([c.box.width for c in at600], abs=2)


def test_every_page_of_a_multi_page_tiff_is_read(reader, example_bmp, command_output,
                                                 command_formats, tmp_path):
    page = read_grey_bmp(example_bmp)
    parts = [page[:500], page[500:1000, 100:], page[1000:, :1500]]
    path = tmp_path / "three.tif"
    path.write_bytes(grey_tiff_bytes(parts))
    result = reader.recognize(str(path))
    assert [(p.name, p.number) for p in result.pages] == [(f"{path}[{n}]", n) for n in (1, 2, 3)]
    assert [(p.width, p.height) for p in result.pages] == [(2000, 500), (1900, 500), (1500, 445)]
    # Each page reads as it does alone, and the whole as the command reads it.
    assert [p.text for p in result.pages] == [reader.recognize(part).text for part in parts]
    assert len({p.text for p in result.pages}) == 3
    assert result.text == command_output(path)
    if "tsv" in command_formats:
        assert result.to_tsv() == command_output(path, "tsv")
        assert result.to_hocr() == command_output(path, "hocr")
    assert reader.recognize(path.read_bytes()).text == result.text


def test_weights_and_readings_that_cannot_be_used(tmp_path, example_bmp):
    bad = tmp_path / "bad.nn"
    bad.write_text("336 205 75\n0.5 0.25\n")
    with pytest.raises(lumiro.WeightsError) as raised:
        lumiro.Reader(weights=bad)
    assert (raised.value.file, raised.value.reason) == (str(bad), "file cut short")
    with pytest.raises(lumiro.WeightsError, match="cannot be opened"):
        lumiro.recognize(example_bmp, weights=tmp_path / "none.nn")
    with pytest.raises(ValueError, match="'fuzzy' is not available"):
        lumiro.Reader(reading="fuzzy")
    for dpi in (lumiro.MIN_DPI - 1, lumiro.MAX_DPI + 1, "300", 300.0, True):
        with pytest.raises(ValueError, match="dpi must be"):
            lumiro.Reader(dpi=dpi)
        with pytest.raises(ValueError, match="dpi must be"):
            lumiro.recognize(example_bmp, dpi=dpi)


def test_the_shipped_weights_are_the_package_s_own(reader, example_bmp, tmp_path,
                                                   command_output, lumiro_command):
    assert reader.weights == os.path.join(os.path.dirname(lumiro.__file__), "weights.nn")
    # Weights in the current directory are never taken.
    (tmp_path / "weights.nn").write_text("336 205 75\n")
    done = subprocess.run([sys.executable, "-c",
                           f"import lumiro; print(lumiro.recognize({example_bmp!r}).text, end='')"],
                          cwd=tmp_path, capture_output=True, text=True, check=True)
    assert done.stdout == command_output(example_bmp)


def test_help_documents_every_public_name():
    for name in lumiro.__all__:
        item = getattr(lumiro, name)
        if callable(item):
            assert item.__doc__, name
    text = pydoc.render_doc(lumiro, renderer=pydoc.plaintext)
    for phrase in ("recognize(source", "class Reader", "DecodeError", "confidence"):
        assert phrase in text


def test_module_command_prints_what_the_command_prints(example_bmp, command_output):
    done = subprocess.run([sys.executable, "-m", "lumiro", example_bmp, "missing.bmp",
                           example_bmp], capture_output=True, text=True)
    assert done.stdout == 2 * command_output(example_bmp)
    assert done.stderr == "lumiro: missing.bmp: cannot open: No such file or directory\n"
    assert done.returncode == 2
