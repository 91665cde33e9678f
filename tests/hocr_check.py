#!/usr/bin/env python3
"""Checks an hOCR file as a strict XML reader and an hOCR consumer see it.

Usage: hocr_check.py FILE

The file must parse as XML (xml.etree, which refuses any malformed markup),
be XHTML with the hOCR metadata (exactly one ocr-system and one
ocr-capabilities, every element class used listed there), and hold pages,
blocks (ocr_carea), paragraphs (ocr_par, a <p> with a lang), lines and
words nested as hOCR says, with well-formed title properties: bbox on every
element with x0 <= x1 and y0 <= y1, a page's bbox starting at 0 0, scan_res
two whole numbers, each element inside its parent, textangle a number, ids
unique, x_wconf a
whole number from 0 to 100, x_bboxes one box per code point of the word's
text, each inside the word's bbox, and together spanning it exactly.

On success prints one line per word, "PAGE LINE x0 y0 x1 y1 CONF TEXT" (PAGE
and LINE counted from 1 in document order), then exits 0; on the first fault
prints it on standard error and exits 1.
"""
import re
import sys
import xml.etree.ElementTree as ET

XHTML = "{http://www.w3.org/1999/xhtml}"


def fail(message):
    print("hocr_check: " + message, file=sys.stderr)
    sys.exit(1)


def properties(element):
    props = {}
    for part in element.get("title", "").split(";"):
        part = part.strip()
        if not part:
            fail("empty property in %r" % element.get("title"))
        name, _, value = part.partition(" ")
        if not re.fullmatch(r"[a-z0-9_]+", name) or name in props:
            fail("bad or repeated property %r" % name)
        props[name] = value
    return props


def box(value, what):
    numbers = value.split(" ")
    if len(numbers) != 4 or not all(re.fullmatch(r"\d+", n) for n in numbers):
        fail("%s: bbox %r is not four whole numbers" % (what, value))
    x0, y0, x1, y1 = map(int, numbers)
    if x0 > x1 or y0 > y1:
        fail("%s: bbox %r is upside down" % (what, value))
    return x0, y0, x1, y1


def inside(inner, outer):
    return (outer[0] <= inner[0] and outer[1] <= inner[1] and inner[2] <= outer[2]
            and inner[3] <= outer[3])


def ocr_class(element):
    classes = element.get("class", "").split()
    ours = [c for c in classes if c.startswith("ocr")]
    if len(ours) > 1:
        fail("element with several hOCR classes: %r" % classes)
    return ours[0] if ours else None


def element_box(element, expected, parent, parent_box):
    """Checks that `element` is of class `expected` with a bbox inside
    `parent_box` (when given); returns its properties and its box."""
    if ocr_class(element) != expected:
        fail("%s holds %s, not %s" % (parent, ocr_class(element), expected))
    props = properties(element)
    element_box = box(props.get("bbox", ""), element.get("id"))
    if parent_box is not None and not inside(element_box, parent_box):
        fail("%s outside its %s" % (element.get("id"), parent))
    return props, element_box


def main():
    try:
        root = ET.parse(sys.argv[1]).getroot()
    except ET.ParseError as e:
        fail("not well-formed XML: %s" % e)
    if root.tag != XHTML + "html":
        fail("root is %s, not XHTML html" % root.tag)
    head = root.find(XHTML + "head")
    body = root.find(XHTML + "body")
    if head is None or body is None or head.find(XHTML + "title") is None:
        fail("no head, title or body")
    metas = {}
    for meta in head.iter(XHTML + "meta"):
        if meta.get("name"):
            metas.setdefault(meta.get("name"), []).append(meta.get("content", ""))
    for name in ("ocr-system", "ocr-capabilities"):
        if len(metas.get(name, [])) != 1:
            fail("%s must appear exactly once" % name)
    capabilities = set(metas["ocr-capabilities"][0].split())

    ids = set()
    pages = 0
    words_out = []
    line_count = 0
    for element in body.iter():
        cls = ocr_class(element)
        if cls is None:
            continue
        if cls not in capabilities:
            fail("class %s not in ocr-capabilities" % cls)
        ident = element.get("id")
        if not ident or ident in ids:
            fail("missing or repeated id %r" % ident)
        ids.add(ident)
    for page in body:
        page_props, page_box = element_box(page, "ocr_page", "body", None)
        pages += 1
        if page_box[:2] != (0, 0):
            fail("page bbox does not start at 0 0")
        if "ppageno" in page_props and not re.fullmatch(r"\d+", page_props["ppageno"]):
            fail("bad ppageno %r" % page_props["ppageno"])
        if "scan_res" in page_props and not re.fullmatch(r"\d+ \d+", page_props["scan_res"]):
            fail("bad scan_res %r" % page_props["scan_res"])
        lines = []
        for block in page:
            _, block_box = element_box(block, "ocr_carea", "page", page_box)
            if block.tag != XHTML + "div" or len(block) == 0:
                fail("%s is not a div holding paragraphs" % block.get("id"))
            for par in block:
                _, par_box = element_box(par, "ocr_par", "block", block_box)
                if par.tag != XHTML + "p" or not par.get("lang") or len(par) == 0:
                    fail("%s is not a p with a lang holding lines" % par.get("id"))
                lines += [(line, par_box) for line in par]
        for line, par_box in lines:
            line_props, line_box = element_box(line, "ocr_line", "paragraph", par_box)
            if "textangle" in line_props and not re.fullmatch(r"-?\d+(\.\d+)?",
                                                                line_props["textangle"]):
                fail("bad textangle %r" % line_props["textangle"])
            line_count += 1
            if "baseline" in line_props and not re.fullmatch(
                    r"-?\d+(\.\d+)? -?\d+(\.\d+)?", line_props["baseline"]):
                fail("bad baseline %r" % line_props["baseline"])
            if line.text and line.text.strip():
                fail("text outside words in %s" % line.get("id"))
            for word in line:
                props, word_box = element_box(word, "ocrx_word", "line", line_box)
                what = word.get("id")
                if len(word) != 0:
                    fail("%s holds markup" % what)
                if word.tail and word.tail.strip():
                    fail("text outside words in %s" % line.get("id"))
                conf = props.get("x_wconf", "")
                if not re.fullmatch(r"\d+", conf) or int(conf) > 100:
                    fail("%s: bad x_wconf %r" % (what, conf))
                text = word.text or ""
                if not text or any(c.isspace() for c in text):
                    fail("%s: empty text or white space in %r" % (what, text))
                numbers = props.get("x_bboxes", "").split(" ")
                if len(numbers) != 4 * len(text):
                    fail("%s: %d numbers in x_bboxes for %d code points"
                         % (what, len(numbers), len(text)))
                union = None
                for i in range(len(text)):
                    char_box = box(" ".join(numbers[4 * i:4 * i + 4]), what)
                    if not inside(char_box, word_box):
                        fail("%s: character box %r outside the word" % (what, char_box))
                    union = char_box if union is None else (
                        min(union[0], char_box[0]), min(union[1], char_box[1]),
                        max(union[2], char_box[2]), max(union[3], char_box[3]))
                if union != word_box:
                    fail("%s: character boxes span %r, not the word's bbox" % (what, union))
                words_out.append("%d %d %d %d %d %d %s %s"
                                 % ((pages, line_count) + word_box + (conf, text)))
    if "ocr-number-of-pages" in metas and metas["ocr-number-of-pages"] != [str(pages)]:
        fail("ocr-number-of-pages says %r, the file holds %d" % (metas["ocr-number-of-pages"], pages))
    sys.stdout.buffer.write("".join(w + "\n" for w in words_out).encode("utf-8"))


if __name__ == "__main__":
    main()
