"""python3 -m lumiro: recognise pages and print their text, TSV, hOCR or ALTO, as
``lumiro recognize`` prints them (with the inputs this build of the module
reads).  Exit status 0 every input read, 1 an input failed, 2 usage error."""

import argparse
import sys

import lumiro
from lumiro import _lumiro


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m lumiro",
                                     description="Recognise pages and print what was read.")
    parser.add_argument("inputs", nargs="+", metavar="INPUT", help="image files")
    parser.add_argument("--format", choices=("text", "tsv", "hocr", "alto"),
                        default="text")
    parser.add_argument("--reading", choices=lumiro.READINGS, default="exact")
    parser.add_argument("-w", "--weights", help="weights file (default: the shipped weights)")
    parser.add_argument("--skip-large", action="store_true",
                        help="leave components larger than any character out of the text")
    parser.add_argument("--dpi", type=int, default=lumiro.DEFAULT_DPI,
                        help="the resolution PDF pages are rendered at")
    args = parser.parse_args(argv)
    if not lumiro.MIN_DPI <= args.dpi <= lumiro.MAX_DPI:
        parser.error(f"--dpi must be from {lumiro.MIN_DPI} to {lumiro.MAX_DPI}")
    try:
        reader = lumiro.Reader(args.weights, args.reading, args.skip_large, args.dpi)
    except lumiro.LumiroError as e:
        print(f"lumiro: {e}", file=sys.stderr)
        return 2
    pages = []
    status = 0
    for path in args.inputs:
        try:
            pages.extend(reader.recognize(path).pages)
        except lumiro.DecodeError as e:
            print(f"lumiro: {e}", file=sys.stderr)
            status = max(status, 2)
        except lumiro.RecognitionError as e:
            print(f"lumiro: {e}", file=sys.stderr)
            status = max(status, 1)
    if args.format == "text":
        out = "".join(p.text for p in pages)
    elif args.format == "tsv":
        out = _lumiro.tsv_header() + "".join(
            p._core.tsv(n) for n, p in enumerate(pages, start=1))
    elif args.format == "alto":
        out = _lumiro.alto_document([p._core for p in pages]) if pages else ""
    else:
        out = _lumiro.hocr_document([p._core for p in pages])
    sys.stdout.write(out)
    return status


if __name__ == "__main__":
    sys.exit(main())
