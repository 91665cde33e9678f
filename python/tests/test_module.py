"""The lumiro module: the same page as the command line reads it, from every
kind of source (files, bytes, file objects, arrays and PIL images of every
kind); the default reading; threads; errors."""

import ast
import io
import os
import pathlib
import pickle
import pydoc
import subprocess
import sys
import threading

import numpy
import pytest
from PIL import Image

import lumiro
from conftest import grey_bmp_bytes, grey_png_bytes, grey_tiff_bytes, read_grey_bmp


@pytest.fixture(scope="module")
def reader():
    """The exact road, whose text the tests pin to the byte."""
    return lumiro.Reader(reading="exact")


class Stream:
    """A file object of the least kind: nothing but read()."""

    def __init__(self, data):
        self._data = data

    def read(self):
        return self._data


@pytest.mark.parametrize("kind", ["str", "pathlib", "bytes", "bytearray", "array",
                                  "fortran array", "open file", "BytesIO", "read()",
                                  "PIL image"])
def test_text_equals_the_command_for_every_kind_of_source(kind, example_bmp, command_output):
    sources = {
        "str": lambda: example_bmp,
        "pathlib": lambda: pathlib.Path(example_bmp),
        "bytes": lambda: open(example_bmp, "rb").read(),
        "bytearray": lambda: bytearray(open(example_bmp, "rb").read()),
        "array": lambda: read_grey_bmp(example_bmp),
        "fortran array": lambda: numpy.asfortranarray(read_grey_bmp(example_bmp)),
        "open file": lambda: open(example_bmp, "rb"),
        "BytesIO": lambda: io.BytesIO(open(example_bmp, "rb").read()),
        "read()": lambda: Stream(open(example_bmp, "rb").read()),
        "PIL image": lambda: Image.open(example_bmp),
    }
    source = sources[kind]()
    result = lumiro.recognize(source, reading="exact")
    assert result.text == command_output(example_bmp, reading="exact")
    assert [(p.width, p.height) for p in result.pages] == [(2000, 1445)]
    if hasattr(source, "close"):
        source.close()


def test_the_default_reading_is_the_best_one(example_bmp, command_output, tmp_path,
                                            command_readings):
    # Adaptive reading: the words of the example page whole, where the fixed
    # rules split them ("L umiro reads printed p ages").
    assert lumiro.DEFAULT_READING == "adaptive" and lumiro.DEFAULT_READING in lumiro.READINGS
    default = lumiro.recognize(example_bmp)
    assert default.text == lumiro.recognize(example_bmp, reading="adaptive").text
    assert default.text.startswith("Lumiro reads printed pages.")
    assert lumiro.recognize(example_bmp, reading="exact").text.startswith("L umiro")
    reader = lumiro.Reader()
    assert (reader.reading, os.path.basename(reader.weights)) == ("adaptive", "adaptive.nn")
    assert lumiro.default_weights() == lumiro.default_weights("adaptive")
    assert os.path.basename(lumiro.default_weights("exact")) == "weights.nn"
    if "adaptive" in command_readings:
        assert default.text == command_output(example_bmp, reading="adaptive")
    done = subprocess.run([sys.executable, "-m", "lumiro", example_bmp], capture_output=True,
                          text=True, check=True)
    assert done.stdout == default.text


def test_the_line_reading_reads_grey_levels_from_every_kind_of_source(example_bmp, tmp_path,
                                                                      command_output):
    # The line network reads the page's grey levels: a file, its bytes and
    # an array give the command's text, with boxes on the page for every
    # character and word.
    reader = lumiro.Reader(reading="lines")
    assert (reader.reading, os.path.basename(reader.weights)) == ("lines", "lines.lnn")
    assert os.path.basename(lumiro.default_weights("lines")) == "lines.lnn"
    page = read_grey_bmp(example_bmp)
    path = tmp_path / "example.png"
    path.write_bytes(grey_png_bytes(page))
    expected = command_output(path, reading="lines")
    assert expected.startswith("Lumiro reads")
    for source in (path, path.read_bytes(), page):
        assert reader.recognize(source).text == expected
    result = lumiro.recognize(path, reading="lines")
    (only,) = result.pages
    lines = only.lines
    assert lines and all(w.chars for line in lines for w in line.words)
    for line in lines:
        for word in line.words:
            assert 0 <= word.box.left < word.box.right <= only.width
            assert 0 <= word.box.top < word.box.bottom <= only.height
            assert 0 <= word.confidence <= 100
            assert all(word.box.left <= c.box.left and c.box.right <= word.box.right
                       for c in word.chars)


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
    expected = command_output(path, reading="exact")
    assert reader.recognize(page).text == expected
    assert reader.recognize(page[:, ::-1][:, ::-1]).text == expected
    assert reader.recognize(path).pages[0].components == reader.recognize(page).pages[0].components
    # A small page whose enlargement to 32 x 48 adds more white than it has
    # pixels: the white counts in the threshold, which decides the grey marks.
    small = numpy.full((17, 40), 200, numpy.uint8)
    small[3:14, 3:10], small[3:14, 14:20], small[3:14, 25:31] = 90, 150, 170
    from_file = reader.recognize(grey_bmp_bytes(small)).pages[0]
    assert reader.recognize(small).pages[0].components == from_file.components


def stacked(*planes):
    """Rows x columns x samples of the planes given (arrays or single levels)."""
    shape = next(p.shape for p in planes if isinstance(p, numpy.ndarray))
    return numpy.dstack([numpy.broadcast_to(numpy.asarray(p, numpy.uint8), shape)
                         for p in planes])


def levels_of(source):
    """The grey levels recognize() reads `source` as (arrays and PIL images)."""
    if isinstance(source, Image.Image):
        return lumiro._lumiro._array_levels(*lumiro._pil_pixels(source))
    return lumiro._lumiro._array_levels(lumiro._native(source), "auto")


def dithered(g):
    one = Image.fromarray(g).convert("1")
    return one, numpy.asarray(one.convert("L"))


# Each case: (the source made of a grey page g, the grey page it stands for).
GREY_EQUIVALENTS = {
    "rows x columns x 1": lambda g: (g[:, :, None], g),
    "grey and opaque alpha": lambda g: (stacked(g, 255), g),
    "RGB of equal samples": lambda g: (stacked(g, g, g), g),
    "RGB planes seen channel-last": lambda g: (numpy.moveaxis(numpy.stack([g, g, g]), 0, 2), g),
    "RGBA, opaque": lambda g: (stacked(g, g, g, 255), g),
    "rows and columns seen backwards": lambda g: (numpy.ascontiguousarray(g[::-1, ::-1])[::-1, ::-1],
                                                  g),
    "BGRA seen as RGBA": lambda g: (stacked(255, g, g, g)[:, :, ::-1], g),
    "RGBA, black ink through alpha": lambda g: (stacked(0, 0, 0, 255 - g), g),
    "uint16": lambda g: (g.astype(numpy.uint16) * 257, g),
    "uint16, big-endian": lambda g: ((g.astype(numpy.uint16) * 257).astype(">u2"), g),
    "PIL L": lambda g: (Image.fromarray(g), g),
    "PIL LA": lambda g: (Image.fromarray(g).convert("LA"), g),
    "PIL P": lambda g: (Image.fromarray(g).convert("P"), g),
    "PIL RGB": lambda g: (Image.fromarray(g).convert("RGB"), g),
    "PIL RGBA": lambda g: (Image.fromarray(g).convert("RGBA"), g),
    "PIL RGBX": lambda g: (Image.fromarray(g).convert("RGBX"), g),
    "PIL CMYK, black ink": lambda g: (Image.fromarray(stacked(0, 0, 0, 255 - g), "CMYK"), g),
    "PIL I;16": lambda g: (Image.fromarray(g.astype("<u2") * 257, "I;16"), g),
    "PIL I;16B": lambda g: (Image.frombytes("I;16B", g.shape[::-1],
                                            (g.astype(">u2") * 257).tobytes()), g),
    "PIL I": lambda g: (Image.fromarray(g.astype(numpy.int32) * 257, "I"), g),
    "PIL F": lambda g: (Image.fromarray(g.astype(numpy.float32), "F"), g),
    "PIL 1": dithered,
}


@pytest.fixture(scope="module")
def cut_page(example_bmp, tmp_path_factory):
    """The top of the example page, (levels, its 8-bit BMP)."""
    page = numpy.ascontiguousarray(read_grey_bmp(example_bmp)[:420])
    path = tmp_path_factory.mktemp("cut") / "top.bmp"
    path.write_bytes(grey_bmp_bytes(page))
    return page, path


@pytest.mark.parametrize("case", sorted(GREY_EQUIVALENTS))
def test_arrays_and_pil_images_read_as_their_grey_page(case, cut_page, reader):
    page, _ = cut_page
    source, grey = GREY_EQUIVALENTS[case](page)
    numpy.testing.assert_array_equal(levels_of(source), grey)
    got = reader.recognize(source).pages[0]
    assert got.components == reader.recognize(numpy.ascontiguousarray(grey)).pages[0].components
    assert (got.width, got.height) == (2000, 420)


def test_a_grey_page_s_equivalents_read_as_the_command_reads_it(cut_page, command_output):
    page, path = cut_page
    expected = command_output(path, reading="exact")
    for make in (GREY_EQUIVALENTS["PIL RGBA"], GREY_EQUIVALENTS["uint16"]):
        assert lumiro.recognize(make(page)[0], reading="exact").text == expected


def test_inverted_and_shaded_pages_read_as_the_command_reads_them(cut_page, command_output,
                                                                  tmp_path):
    """The adaptive reading binarises a page itself, in Python as in the
    command: printed white on black or in a shadow, the page reads as the
    command reads it, with every word of the upright page, from a file and
    from an array alike."""
    page, path = cut_page
    upright = command_output(path)
    assert upright.split()
    cols = numpy.arange(page.shape[1])
    shadow = (235 - 175 * cols / (page.shape[1] - 1))[None, :]
    kinds = {"inverted": 255 - page,
             "shaded": numpy.rint(shadow * (0.25 + 0.75 * page / 255)).astype(numpy.uint8)}
    for kind, levels in kinds.items():
        levels = numpy.ascontiguousarray(levels)
        file = tmp_path / (kind + ".bmp")
        file.write_bytes(grey_bmp_bytes(levels))
        command = command_output(file)
        assert set(upright.split()) <= set(command.split()), kind
        assert lumiro.recognize(file).text == command, kind
        assert lumiro.recognize(levels).text == command, kind


def colour_page(g):
    """A colour page of g: blue-grey ink through a varying alpha on a tinted
    ground, every sample and alpha level used."""
    ink = 255 - g.astype(numpy.int32)
    rows, cols = numpy.indices(g.shape)
    red = numpy.clip(255 - ink, 0, 255)
    green = numpy.clip(250 - ink * 9 // 10, 0, 255)
    blue = (240 - ink // 2 + cols % 16)
    alpha = 255 - (rows * 7 + cols * 3) % 96
    return numpy.dstack([red, green, blue, alpha]).astype(numpy.uint8)


# Each case: a PIL image made of a colour page, and the format it is saved
# in for the decoders to read.
SAVED_MODES = {
    "L as PNG": (lambda c: Image.fromarray(c).convert("L"), "PNG"),
    "LA as PNG": (lambda c: Image.fromarray(c).convert("LA"), "PNG"),
    "LA as TIFF": (lambda c: Image.fromarray(c).convert("LA"), "TIFF"),
    "RGB as PNG": (lambda c: Image.fromarray(c[:, :, :3]), "PNG"),
    "RGB as TIFF": (lambda c: Image.fromarray(c[:, :, :3]), "TIFF"),
    "RGBA as PNG": (lambda c: Image.fromarray(c), "PNG"),
    "P as PNG": (lambda c: Image.fromarray(c[:, :, :3]).quantize(200), "PNG"),
    "P with a transparent entry as PNG": (lambda c: transparent_entry(
        Image.fromarray(c[:, :, :3]).quantize(40)), "PNG"),
    "1 as PNG": (lambda c: Image.fromarray(c).convert("1", dither=Image.Dither.NONE), "PNG"),
    "CMYK as TIFF": (lambda c: Image.fromarray(255 - c, "CMYK"), "TIFF"),
    "I;16 as TIFF": (lambda c: Image.fromarray(c[:, :, 0].astype("<u2") * 251 + c[:, :, 3],
                                               "I;16"), "TIFF"),
}


def transparent_entry(image):
    image.info["transparency"] = int(numpy.asarray(image)[40, 300])
    return image


def test_colour_seen_through_strides_is_the_same_colour(cut_page):
    colour = colour_page(cut_page[0])
    expected = levels_of(colour)
    for view in (numpy.ascontiguousarray(colour[::-1, :, ::-1])[::-1, :, ::-1],
                 numpy.asfortranarray(colour), numpy.moveaxis(colour.transpose(2, 0, 1).copy(),
                                                              0, 2)):
        numpy.testing.assert_array_equal(levels_of(view), expected)
    # Each sample has its own weight: red, green and blue told apart.
    assert not numpy.array_equal(levels_of(numpy.ascontiguousarray(colour[:, :, [2, 1, 0, 3]])),
                                 expected)


@pytest.mark.parametrize("case", sorted(SAVED_MODES))
def test_pil_images_turn_grey_as_the_command_turns_their_files(case, cut_page, reader):
    # The oracle is the decoders themselves, reading the same pixels from a
    # file: every pixel's level must agree, so the texts do too.
    make, file_format = SAVED_MODES[case]
    image = make(colour_page(cut_page[0]))
    saved = io.BytesIO()
    image.save(saved, file_format, **({"transparency": image.info["transparency"]}
                                       if "transparency" in image.info else {}))
    decoded, = lumiro._lumiro._decoded_levels(saved.getvalue())
    reopened = Image.open(io.BytesIO(saved.getvalue()))
    numpy.testing.assert_array_equal(levels_of(reopened), decoded)
    assert len(numpy.unique(decoded)) > 1  # the page is not one flat level
    from_image = reader.recognize(reopened).pages[0]
    assert from_image.components == reader.recognize(saved.getvalue()).pages[0].components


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
    result = lumiro.recognize(str(path), reading="exact")
    assert result.to_tsv() == command_output(path, "tsv", reading="exact")
    assert result.to_hocr() == command_output(path, "hocr", reading="exact")
    assert result.pages[0].to_tsv() == result.to_tsv()
    # An array is the same page: only the hOCR names its image.
    assert lumiro.recognize(page, reading="exact").to_tsv() == result.to_tsv()
    # The default reading's formats are the command's too.
    default = lumiro.recognize(str(path))
    assert default.to_tsv() == command_output(path, "tsv", reading=lumiro.DEFAULT_READING)
    assert default.to_hocr() == command_output(path, "hocr", reading=lumiro.DEFAULT_READING)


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


def truncated_pil_image(example_bmp):
    saved = io.BytesIO()
    Image.open(example_bmp).save(saved, "PNG")
    return Image.open(io.BytesIO(saved.getvalue()[:3000]))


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
    # Sides whose product, once enlarged, would pass 2^63: too large, not
    # "not enough memory".
    (lambda: numpy.broadcast_to(numpy.uint8(0), ((1 << 32) - 1, (1 << 31) - 1)),
     lumiro.DecodeError, "<array>", "too large: 2147483647 x 4294967295 pixels"),
    # The command's refusals: what is no regular file is never opened for
    # long nor read (a FIFO would block, /dev/zero never end), a name the
    # system would cut at a NUL is refused.
    ("/dev/zero", lumiro.DecodeError, "/dev/zero", "not a regular file"),
    ("missing\0.bmp", lumiro.DecodeError, "missing\\0.bmp", "NUL character"),
    (black_square, lumiro.RecognitionError, "<array>", "Character 1 too big"),
    (truncated_pil_image, lumiro.DecodeError, "<image>", "PIL cannot load its pixels"),
])
def test_bad_sources_raise_the_package_s_errors(reader, example_bmp, source, error, file, reason):
    if callable(source):
        source = source(example_bmp) if source in (truncated_bmp, truncated_pil_image) \
            else source()
    with pytest.raises(error) as raised:
        reader.recognize(source)
    assert raised.value.file == file
    assert reason in raised.value.reason
    assert str(raised.value) == f"{file}: {raised.value.reason}"
    copy = pickle.loads(pickle.dumps(raised.value))
    assert (type(copy), copy.file, copy.reason) == (error, file, raised.value.reason)


def test_a_fifo_is_refused_without_blocking(reader, tmp_path):
    """Nobody writes to the FIFO: opening it to read would wait for ever
    (the test's time limit ends such a run)."""
    fifo = tmp_path / "scan.png"
    os.mkfifo(fifo)
    with pytest.raises(lumiro.DecodeError) as raised:
        reader.recognize(str(fifo))
    assert raised.value.reason == "not a regular file"


@pytest.mark.parametrize("source, error, message", [
    (numpy.zeros((4, 4, 5), numpy.uint8), ValueError, "this one is 4 x 4 x 5"),
    (numpy.zeros((4, 4, 0), numpy.uint8), ValueError, "this one is 4 x 4 x 0"),
    (numpy.zeros(16, numpy.uint8), ValueError, "this one is 16$"),
    (numpy.zeros((2, 4, 4, 3), numpy.uint8), ValueError, "this one is 2 x 4 x 4 x 3"),
    (numpy.zeros((4, 4), numpy.float32), TypeError, "this one holds float32"),
    (numpy.zeros((4, 4, 3), numpy.float64), TypeError, "this one holds float64"),
    (numpy.zeros((4, 4), numpy.int64), TypeError, "this one holds int64"),
    (numpy.zeros((4, 4), bool), TypeError, "this one holds bool"),
    (numpy.zeros((4, 4, 3), numpy.uint16), TypeError, "4 x 4 x 3 of uint16"),
    (Image.new("CMYK", (4, 4)).crop((0, 0, 4, 4)), None, None),  # a CMYK image is taken
    (io.StringIO("P2 1 1 255 0"), TypeError, "read\\(\\) gave str"),
    (42, TypeError, "not int"),
])
def test_sources_of_the_wrong_kind_or_shape_are_refused(reader, source, error, message):
    if error is None:
        reader.recognize(source)
        return
    with pytest.raises(error, match=message):
        reader.recognize(source)


def test_skip_large_leaves_large_components_out():
    page = black_square()
    page[270:290, 10:20] = 0  # a small mark, read
    result = lumiro.Reader(reading="exact", skip_large=True).recognize(page)
    assert result.pages[0].skipped == (lumiro.Box(100, 50, 300, 250),)
    assert len(result.pages[0].components) == 1


def test_adaptive_reading_keeps_words_whole_at_the_font_s_own_spacing(tight_page,
                                                                     command_output,
                                                                     command_readings):
    page, truth = tight_page
    exact = lumiro.recognize(page, reading="exact")
    adaptive = lumiro.recognize(page, reading="adaptive")
    reader = lumiro.Reader(reading="adaptive")
    assert (reader.reading, lumiro.Reader(reading="exact").reading) == ("adaptive", "exact")
    assert reader.recognize(page).text == adaptive.text
    # The fixed rules split words at the wide gaps after some letters
    # ("librarie s"); adaptive reading measures the line's gaps and does not.
    assert exact.text == command_output(page, reading="exact")
    assert len(exact.text.split()) > len(truth.split())
    assert adaptive.text.split() == truth.split()
    assert [w.text for w in adaptive.lines[0].words][:3] == ["Public", "libraries", "offer"]
    if "adaptive" in command_readings:
        assert adaptive.text == command_output(page, reading="adaptive")


PDF_PAGE = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data", "decode_page.pdf")


def test_pdf_pages_are_rendered_at_the_dpi_given(reader, command_output):
    # The test page is 28.8 x 21.6 pt: 120 x 90 pixels at 300 dpi.
    sizes = {}
    for dpi in (150, 300, 600):
        result = reader.recognize(PDF_PAGE, dpi=dpi)
        sizes[dpi] = (result.pages[0].width, result.pages[0].height)
        assert result.text == command_output(PDF_PAGE, reading="exact",
                                             options=["--dpi", str(dpi)])
        assert lumiro.Reader(reading="exact", dpi=dpi).recognize(PDF_PAGE).text == result.text
        assert reader.recognize(open(PDF_PAGE, "rb").read(), dpi=dpi).text == result.text
    assert sizes == {150: (60, 45), 300: (120, 90), 600: (240, 180)}
    assert lumiro.recognize(PDF_PAGE).pages[0].width == 120  # the default, as the command's
    done = subprocess.run([sys.executable, "-m", "lumiro", "--reading", "exact", "--dpi", "600",
                           "--format", "tsv", PDF_PAGE], capture_output=True, text=True,
                          check=True)
    assert done.stdout == reader.recognize(PDF_PAGE, dpi=600).to_tsv()
    # The blocks' boxes follow the resolution.
    at300 = reader.recognize(PDF_PAGE).pages[0].components
    at600 = reader.recognize(PDF_PAGE, dpi=600).pages[0].components
    assert [c.box.width * 2 for c in at300] == pytest.approx([c.box.width for c in at600], abs=2)


def test_a_pdf_page_that_is_one_scan_is_rendered_at_the_scan_s_resolution(pdfs,
                                                                          command_output):
    path = pdfs["scan at 150 dpi"]
    result = lumiro.recognize(path)
    assert [(p.width, p.height) for p in result.pages] == [(2000, 1445)]
    assert result.text == command_output(path, reading=lumiro.DEFAULT_READING)
    assert lumiro.Reader(dpi=100).recognize(path).pages[0].width == 1333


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
    assert result.text == command_output(path, reading="exact")
    if "tsv" in command_formats:
        assert result.to_tsv() == command_output(path, "tsv", reading="exact")
        assert result.to_hocr() == command_output(path, "hocr", reading="exact")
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
    for bound, value in (("pdf_time", -1), ("pdf_time", "60"), ("pdf_memory", 1.5),
                         ("pdf_memory", (1 << 20) + 1), ("pdf_memory", True)):
        with pytest.raises(ValueError, match=f"{bound} must be"):
            lumiro.Reader(**{bound: value})


def test_the_shipped_weights_are_the_package_s_own(reader, example_bmp, tmp_path,
                                                   command_output, lumiro_command):
    assert reader.weights == os.path.join(os.path.dirname(lumiro.__file__), "weights.nn")
    assert lumiro.Reader().weights == os.path.join(os.path.dirname(lumiro.__file__),
                                                   "adaptive.nn")
    # Weights in the current directory are never taken, for either reading.
    for name in ("weights.nn", "adaptive.nn"):
        (tmp_path / name).write_text("336 205 75\n")
    for reading in lumiro.READINGS:
        done = subprocess.run([sys.executable, "-c", "import lumiro; print(lumiro.recognize("
                               f"{example_bmp!r}, reading={reading!r}).text, end='')"],
                              cwd=tmp_path, capture_output=True, text=True, check=True)
        assert done.stdout == command_output(example_bmp, reading=reading)


@pytest.mark.parametrize("module", ["lumiro", "lumiro.dask"])
def test_all_lists_every_public_name(module):
    # Every name the module's own file defines at its top level, not
    # starting with "_", is in __all__, and every name there exists.
    imported = __import__(module, fromlist=["_"])
    tree = ast.parse(open(imported.__file__, encoding="utf-8").read())
    defined = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            defined.add(node.name)
        elif isinstance(node, (ast.Assign, ast.AnnAssign)):
            targets = node.targets if isinstance(node, ast.Assign) else [node.target]
            for t in targets:
                for n in ast.walk(t):
                    if isinstance(n, ast.Name):
                        defined.add(n.id)
    public = {n for n in defined if not n.startswith("_")}
    assert public == set(imported.__all__)
    assert all(hasattr(imported, n) for n in imported.__all__)


@pytest.fixture(scope="module")
def rendered_prose(lumiro_dev_command, tmp_path_factory):
    """A page of prose rendered by `lumiro-dev render` in 10 pt FreeSerif
    at 200 dpi, a page unlike the example's (font, size, resolution)."""
    directory = tmp_path_factory.mktemp("prose")
    text = os.path.join(os.environ["LUMIRO_DATA_DIR"], "texts", "eval", "railway.txt")
    subprocess.run([lumiro_dev_command, "render", "-o", str(directory), "--fonts", "freeserif",
                    "--sizes", "10", "--variants", "clean", "--dpi", "200", text],
                   capture_output=True, check=True)
    bmp, = [p for p in os.listdir(directory) if p.endswith(".bmp")]
    return read_grey_bmp(str(directory / bmp))


def test_orientation_of_a_turned_page(example_bmp, rendered_prose, tmp_path):
    threshold = 14  # OCRmyPDF's default --rotate-pages-threshold
    for name, page in (("example", read_grey_bmp(example_bmp)), ("prose", rendered_prose)):
        for angle in (0, 90, 180, 270):
            turned = numpy.ascontiguousarray(numpy.rot90(page, -angle // 90))  # clockwise
            measured = lumiro.orientation(turned)
            assert measured.angle == angle and measured.confidence >= threshold, (name, measured)
    # A path and the bytes of a file: the same measure as the array's.
    turned = numpy.ascontiguousarray(numpy.rot90(read_grey_bmp(example_bmp), -1))
    path = tmp_path / "turned.png"
    path.write_bytes(grey_png_bytes(turned))
    assert lumiro.orientation(path) == lumiro.orientation(path.read_bytes()) == \
        lumiro.orientation(turned)
    assert lumiro.orientation(str(example_bmp)).angle == 0


def test_adaptive_reading_reads_a_turned_page_upright(example_bmp):
    page = read_grey_bmp(example_bmp)
    upright = lumiro.recognize(page, reading="adaptive").pages[0]
    assert upright.orientation.angle == 0 and upright.orientation.confidence >= 14
    for quarters in (1, 2, 3):
        turned = numpy.ascontiguousarray(numpy.rot90(page, -quarters))
        read = lumiro.recognize(turned, reading="adaptive").pages[0]
        assert read.orientation.angle == 90 * quarters and read.text == upright.text
        assert read.orientation == lumiro.orientation(turned)
        # The boxes are the turned page's: each word's over its ink.
        for line, turned_line in zip(upright.lines, read.lines):
            for word, turned_word in zip(line.words, turned_line.words):
                b, t = word.box, turned_word.box
                assert (page[b.top:b.bottom, b.left:b.right] < 128).sum() == \
                    (turned[t.top:t.bottom, t.left:t.right] < 128).sum()
        # The exact reading measures nothing and reads the page as it stands.
        exact = lumiro.recognize(turned, reading="exact").pages[0]
        assert exact.orientation == lumiro.Orientation(0, 0.0) and exact.text != upright.text


def test_skew_is_the_clockwise_turn_that_straightens_the_page(example_bmp, tmp_path):
    page = Image.fromarray(read_grey_bmp(example_bmp))
    for anticlockwise in (0.0, 0.1, 1.5, -2.0, 4.0):
        askew = numpy.asarray(page.rotate(anticlockwise, expand=True, fillcolor=255))
        measured = lumiro.skew(askew)
        if abs(anticlockwise) < 0.25:  # too little to straighten
            assert measured == 0.0, (anticlockwise, measured)
        else:
            assert abs(measured - anticlockwise) < 0.15, (anticlockwise, measured)
    # OCRmyPDF turns a page anticlockwise by what the plugin's get_deskew
    # says: the page comes out straight.
    from lumiro.ocrmypdf import LumiroOcrEngine
    askew = page.rotate(1.5, expand=True, fillcolor=255)
    askew.save(tmp_path / "askew.png")
    turn = LumiroOcrEngine.get_deskew(tmp_path / "askew.png", None)
    assert abs(turn + 1.5) < 0.15
    straight = numpy.asarray(askew.rotate(turn, expand=True, fillcolor=255))
    assert lumiro.skew(straight) == 0.0


def test_orientation_of_a_page_without_text_has_no_confidence(example_bmp):
    blank = numpy.full((1200, 900), 250, numpy.uint8)
    assert lumiro.orientation(blank) == lumiro.Orientation(0, 0.0)
    specks = blank.copy()
    specks[100:1100:90, 100:800:60] = 0
    assert lumiro.orientation(specks) == lumiro.Orientation(0, 0.0)
    with pytest.raises(lumiro.DecodeError):
        lumiro.orientation(b"not an image")
    with pytest.raises(TypeError):
        lumiro.orientation(3)


def test_help_documents_every_public_name():
    for name in lumiro.__all__:
        item = getattr(lumiro, name)
        if callable(item):
            assert item.__doc__, name
    text = pydoc.render_doc(lumiro, renderer=pydoc.plaintext)
    for phrase in ("recognize(source", "class Reader", "DecodeError", "confidence"):
        assert phrase in text


def test_module_command_prints_what_the_command_prints(example_bmp, command_output):
    done = subprocess.run([sys.executable, "-m", "lumiro", "--reading", "exact", example_bmp,
                           "missing.bmp", example_bmp], capture_output=True, text=True)
    assert done.stdout == 2 * command_output(example_bmp, reading="exact")
    assert done.stderr == "lumiro: missing.bmp: cannot open: No such file or directory\n"
    assert done.returncode == 2


# ---- Pages that fail and pages read in part --------------------------------

def command_run(lumiro_command, path, *options):
    """`lumiro recognize` on `path`, whatever its exit status."""
    return subprocess.run([lumiro_command, "recognize", *options, os.fspath(path)],
                          capture_output=True, text=True)


def test_a_page_that_cannot_be_decoded_keeps_its_place(pdfs, lumiro_command):
    path = pdfs["mixed"]
    result = lumiro.recognize(path)
    assert [p.number for p in result.pages] == [1, 2, 3]
    good, bad, again = result.pages
    assert (good.error, again.error) == (None, None) and good.text == again.text != ""
    assert isinstance(bad.error, lumiro.DecodeError) and result.errors == (bad.error,)
    assert bad.error.file == f"{path}[2]"
    assert bad.error.reason.startswith("rendered at 300 dpi, a page too large: 9000 x 12000")
    assert (bad.text, bad.lines, bad.components, bad.width, bad.height) == ("", (), (), 0, 0)
    assert not result.damaged
    # Text, TSV and hOCR as the command writes them: the place of the page
    # kept in TSV and hOCR, nothing for it in the text.
    for format, ours in (("text", result.text), ("tsv", result.to_tsv()),
                         ("hocr", result.to_hocr()), ("alto", result.to_alto())):
        done = command_run(lumiro_command, path, "--reading", lumiro.DEFAULT_READING,
                           "--format", format)
        assert done.returncode == 2 and f"{path}[page 2]: rendered at 300" in done.stderr
        assert ours == done.stdout, format
    # The module's command says so as the command does, and exits with 2.
    done = subprocess.run([sys.executable, "-m", "lumiro", "--format", "tsv", str(path)],
                          capture_output=True, text=True)
    assert (done.returncode, done.stdout) == (2, result.to_tsv())
    assert done.stderr == f"lumiro: {bad.error}\n"


@pytest.mark.parametrize("bounds, bound", [
    ({}, "1024 MiB of memory"),
    ({"pdf_memory": 512}, "512 MiB of memory"),
])
def test_a_pdf_page_past_its_rendering_bound_keeps_its_place(pdfs, bounds, bound):
    # The renderer that decoded the JBIG2 bomb ended; the next page has its own.
    path = pdfs["bombed"]
    good, bad, again = lumiro.Reader(**bounds).recognize(path).pages
    assert (good.error, again.error) == (None, None)
    alone = lumiro.recognize(pdfs["mixed"]).pages[0].text
    assert good.text == again.text == alone != ""
    assert isinstance(bad.error, lumiro.DecodeError) and bad.error.file == f"{path}[2]"
    assert bad.error.reason == f"rendering stopped at its bound of {bound}"


@pytest.mark.parametrize("name, reason", [
    ("huge", "rendered at 300 dpi, a page too large: 9000 x 12000 pixels"),
    ("bomb", "rendering stopped at its bound of 1024 MiB of memory"),
    ("two huge", "none of its 2 pages can be decoded (page 1: rendered at 300 dpi, a page too "
                 "large: 9000 x 12000 pixels"),
])
def test_a_source_none_of_whose_pages_can_be_decoded_raises(pdfs, name, reason):
    with pytest.raises(lumiro.DecodeError) as raised:
        lumiro.recognize(pdfs[name])
    assert raised.value.file == str(pdfs[name])
    assert raised.value.reason.startswith(reason)


def test_a_page_that_cannot_be_read_keeps_its_place(reader, example_bmp, tmp_path,
                                                    lumiro_command):
    # The fixed rules fail on a component larger than any character: the
    # other pages of the TIFF are read all the same.
    page = read_grey_bmp(example_bmp)
    square = numpy.full((300, 400), 255, numpy.uint8)
    square[50:250, 100:300] = 0
    path = tmp_path / "three.tif"
    path.write_bytes(grey_tiff_bytes([page[:500], square, page[500:1000]]))
    result = reader.recognize(path)
    bad = result.pages[1]
    assert isinstance(bad.error, lumiro.RecognitionError) and bad.error.file == f"{path}[2]"
    assert "too big" in bad.error.reason and (bad.width, bad.height) == (400, 300)
    assert [p.text == reader.recognize(part).text for p, part in
            zip(result.pages[::2], [page[:500], page[500:1000]])] == [True, True]
    for format, ours in (("text", result.text), ("tsv", result.to_tsv()),
                         ("hocr", result.to_hocr())):
        done = command_run(lumiro_command, path, "--reading", "exact", "--format", format)
        assert done.returncode == 1 and ours == done.stdout, format
    # Every page failed: the first one's error is raised.
    path.write_bytes(grey_tiff_bytes([square, square]))
    with pytest.raises(lumiro.RecognitionError) as raised:
        reader.recognize(path)
    assert raised.value.file == f"{path}[1]"


@pytest.mark.parametrize("file_format", ["JPEG", "PNG"])
def test_a_file_cut_short_is_read_in_part_and_said_to_be_damaged(example_bmp, tmp_path,
                                                                 lumiro_command, file_format):
    whole = io.BytesIO()
    Image.open(example_bmp).save(whole, file_format, **({"quality": 95} if file_format == "JPEG"
                                                         else {}))
    path = tmp_path / f"cut.{file_format.lower()}"
    path.write_bytes(whole.getvalue()[:len(whole.getvalue()) // 5])
    result = lumiro.recognize(path)
    page = result.pages[0]
    assert result.damaged and page.damaged and page.error is None
    assert page.damage.startswith(f"the {file_format} data ends early: rows ")
    assert page.damage.endswith(" of 1445 are missing (left white)")
    full = lumiro.recognize(whole.getvalue())
    assert not full.damaged and full.pages[0].damage is None
    assert 0 < len(page.lines) < len(full.pages[0].lines)
    assert [line.text for line in page.lines[:-2]] == \
        [line.text for line in full.pages[0].lines[:len(page.lines) - 2]]
    for format, ours in (("text", result.text), ("hocr", result.to_hocr())):
        done = command_run(lumiro_command, path, "--reading", lumiro.DEFAULT_READING,
                           "--format", format)
        assert done.returncode == 0 and ours == done.stdout, format
        assert f"{path}: damaged, read in part: {page.damage}" in done.stderr
    assert f'x_damaged &quot;{page.damage}&quot;' in result.to_hocr()
    done = subprocess.run([sys.executable, "-m", "lumiro", str(path)], capture_output=True,
                          text=True)
    assert (done.returncode, done.stdout) == (0, result.text)
    assert done.stderr == f"lumiro: {path}: damaged, read in part: {page.damage}\n"


def test_blocks_and_paragraphs_hold_the_page_s_lines_in_order(rendered_prose):
    """Adaptive reading gives the rendered prose's paragraphs (set apart by a
    blank line) as blocks and paragraphs that hold every line once, in order,
    and the text has a blank line between paragraphs; the exact reading is
    one block of one paragraph."""
    page = lumiro.recognize(rendered_prose, reading="adaptive").pages[0]
    paragraphs = [p for b in page.blocks for p in b.paragraphs]
    assert len(paragraphs) > 1
    assert [line for b in page.blocks for line in b.lines] == list(page.lines)
    assert "\n\n".join(p.text for p in paragraphs) == page.text.strip("\n")
    inside = lambda a, b: (b.left <= a.left and a.right <= b.right and b.top <= a.top
                           and a.bottom <= b.bottom)
    for block in page.blocks:
        for p in block.paragraphs:
            assert inside(p.box, block.box)
            assert all(inside(line.box, p.box) for line in p.lines)
    # The formats nest the lines in the same blocks and paragraphs.
    rows = [r.split("\t") for r in page.to_tsv().splitlines()[1:]]
    assert sum(r[0] == "2" for r in rows) == len(page.blocks)
    assert sum(r[0] == "3" for r in rows) == len(paragraphs)
    hocr = page.to_hocr()
    assert hocr.count("class=\"ocr_carea\"") == len(page.blocks)
    assert hocr.count("class=\"ocr_par\"") == len(paragraphs)
    exact = lumiro.recognize(rendered_prose, reading="exact").pages[0]
    assert [len(b.paragraphs) for b in exact.blocks] == [1]
    assert exact.blocks[0].lines == exact.lines
