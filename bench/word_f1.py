#!/usr/bin/env python3
"""Bag-of-words precision, recall and F1 of texts against a truth.

    bench/word_f1.py TRUTH TEXT...

Words are runs between white space, with the punctuation at their ends taken
off and compared in lower case (curly quotes and dashes as ASCII), so that a
searchable PDF is scored by the words a search finds.  Prints one line a
TEXT: "F1 precision recall words NAME".
"""
import collections
import re
import sys

FOLD = str.maketrans({"\u2018": "'", "\u2019": "'", "\u201c": '"', "\u201d": '"',
                      "\u2013": "-", "\u2014": "-", "\ufb01": "fi", "\ufb02": "fl"})


def tokens(path):
    """The words of a file in their order."""
    text = open(path, encoding="utf-8", errors="replace").read().translate(FOLD).lower()
    out = []
    for w in text.split():
        w = re.sub(r"^[^\w]+|[^\w]+$", "", w)
        if w:
            out.append(w)
    return out


def words(path):
    return collections.Counter(tokens(path))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    truth = words(sys.argv[1])
    for path in sys.argv[2:]:
        found = words(path)
        common = sum((found & truth).values())
        p = common / max(sum(found.values()), 1)
        r = common / max(sum(truth.values()), 1)
        f1 = 2 * p * r / (p + r) if p + r else 0.0
        print(f"{f1:.3f} {p:.3f} {r:.3f} {sum(found.values())} {path}")


if __name__ == "__main__":
    main()
