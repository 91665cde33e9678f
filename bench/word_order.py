#!/usr/bin/env python3
"""Words in order: 1 - (word edit distance / truth words) of texts against a truth.

    bench/word_order.py TRUTH TEXT...

The words are bench/word_f1.py's (lower case, end punctuation off); the edit
distance counts the words put in, left out and changed, so that lines read
across two columns, or a heading written at the page's end, cost what
order-free F1 does not see.  Prints one line a TEXT: "accuracy edits NAME".
"""
import sys

from word_f1 import tokens as sequence


def distance(a, b):
    ids = {}
    a = [ids.setdefault(w, len(ids)) for w in a]
    b = [ids.setdefault(w, len(ids)) for w in b]
    row = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        prev, row[0] = row[0], i
        for j, y in enumerate(b, 1):
            cur = row[j]
            row[j] = min(row[j] + 1, row[j - 1] + 1, prev + (x != y))
            prev = cur
    return row[-1]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    truth = sequence(sys.argv[1])
    for path in sys.argv[2:]:
        d = distance(truth, sequence(path))
        print(f"{1 - d / max(len(truth), 1):.3f} {d} {path}")


if __name__ == "__main__":
    main()
