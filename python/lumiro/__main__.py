"""python3 -m lumiro: recognise pages and print their text, TSV, hOCR or ALTO, as
``lumiro recognize`` prints them (with the inputs this build of the module
reads): a page that fails keeps its place in TSV and hOCR, a damaged page is
read in part and named on standard error.  Exit status 0 every page read, 1
a page failed to be recognised, 2 usage error or an input or a page that
cannot be read or decoded."""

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
    parser.add_argument("--reading", choices=lumiro.READINGS, default=lumiro.DEFAULT_READING,
                        help=f"how pages are read (default: {lumiro.DEFAULT_READING}, the best "
                             "reading; exact: the fixed rules, byte for byte the desktop "
                             "application's text)")
    parser.add_argument("-w", "--weights", help="weights file (default: the shipped weights)")
    parser.add_argument("--skip-large", action="store_true",
                        help="leave components larger than any character out of the text")
    parser.add_argument("--dpi", type=int, default=None,
                        help="the resolution every PDF page is rendered at (default: a page "
                             "that is one scanned image at the image's own, any other at "
                             f"{lumiro.DEFAULT_DPI})")
    args = parser.parse_args(argv)
    if args.dpi is not None and not lumiro.MIN_DPI <= args.dpi <= lumiro.MAX_DPI:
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
            result = reader._read(path, None, None, strict=False)
        except lumiro.DecodeError as e:
            print(f"lumiro: {e}", file=sys.stderr)
            status = max(status, 2)
            continue
        for page in result.pages:
            if page.error is not None:
                print(f"lumiro: {page.error}", file=sys.stderr)
                status = max(status, 2 if isinstance(page.error, lumiro.DecodeError) else 1)
            elif page.damaged:
                print(f"lumiro: {page.name}: damaged, read in part: {page.damage}",
                      file=sys.stderr)
        pages.extend(result.pages)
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
