#!/usr/bin/env python3
"""check_includes.py SOURCE_DIR: the include rules of the tree.

Fails (exit status 1, each fault on standard error) when

  * a file includes a folder above its own: platform/ is the lowest, then
    image/ and nn/, then io/ (bytes to pages and files), then engine/, then
    output/, then the front ends and tools; within engine/, core/ is below
    exact/ and adaptive/, which do not include each other, lines/ (the
    reader of whole lines) may take the page layout of adaptive/, and they
    are all below the files of engine/ itself;
  * the includes run in a circle: a header and its source are one unit
    (engine/recognizer.h and engine/recognizer.cc), and no unit may reach
    itself again through the units it includes.

Only quoted includes of the project's own files count."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = ('.h', '.cc', '.cpp')
SKIPPED = ('build', '.git', '.base', 'corpus', 'regressions')

# Folder of a unit -> its level.  A file may include a file of a lower
# level, or of its own level when it is the same folder.
LEVELS = [
    ('platform/', 0),
    ('image/', 1),
    ('nn/', 1),
    ('io/', 2),
    ('engine/core/', 3),
    ('engine/exact/', 4),
    ('engine/adaptive/', 4),
    ('engine/lines/', 5),
    ('engine/', 6),
    ('output/', 7),
]
TOP = 8  # cli/, app/, python/, tools/, tests/, bench/, fuzz/


def folder_of(path):
    for prefix, level in LEVELS:
        if path.startswith(prefix):
            return prefix, level
    return path.split('/', 1)[0] + '/', TOP


def unit_of(path):
    return os.path.splitext(path)[0]


def sources(root):
    for base, dirs, files in os.walk(root):
        rel = os.path.relpath(base, root)
        dirs[:] = [d for d in dirs if not d.startswith(SKIPPED)]
        for name in files:
            if name.endswith(SOURCES):
                yield os.path.normpath(os.path.join(rel, name)).replace(os.sep, '/')


def cycles(graph):
    """The strongly connected components of more than one unit (Tarjan)."""
    index, low, stack, on, out = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                out.append(sorted(part))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return out


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..')
    faults = []
    graph = {}
    files = set(sources(root))
    for path in sorted(files):
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            text = f.read()
        src_folder, src_level = folder_of(path)
        for target in INCLUDE.findall(text):
            if target not in files:
                continue  # generated, or beside the file
            dst_folder, dst_level = folder_of(target)
            upward = dst_level > src_level or (dst_level == src_level and dst_folder != src_folder
                                                and src_level != TOP)
            if upward:
                faults.append(f'{path}: includes {target}, of {dst_folder}, which is above '
                              f'{src_folder}')
            if unit_of(target) != unit_of(path):
                graph.setdefault(unit_of(path), set()).add(unit_of(target))
    for part in cycles(graph):
        faults.append('includes in a circle: ' + ' -> '.join(part))
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
