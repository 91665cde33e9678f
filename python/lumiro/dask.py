"""Many pages over a Dask cluster: lumiro.dask.recognize_files and the
``lumiro-dask`` command (also ``python3 -m lumiro.dask``).

recognize_files maps the inputs over the workers of a distributed.Client
(a local cluster when none is given).  Each worker process loads the network
once and reads one input per task; its output, ``out_dir/NAME.txt`` (``.tsv``,
``.hocr``) for the input NAME.EXT, is written whole into a temporary file
beside the others and renamed over its name, so an output is either absent or
complete.  An input whose output exists already is skipped, so a job that
died is resumed by running it again; an input that fails is reported with its
reason and the others go on.  The workers read the inputs and write the
outputs themselves: on several machines, inputs and out_dir must be on
storage they all share, at the same paths.

The output of an input is what ``lumiro recognize --format FORMAT INPUT``
prints for it (every page of a multi-page input, one after the other).
"""

import argparse
import os
import sys
import tempfile
import threading
from typing import Iterable, List, NamedTuple, Optional

import lumiro

__all__ = ["FileReport", "recognize_files", "output_path", "local_cluster", "main"]

#: File name extension of each output format.
EXTENSIONS = {"text": "txt", "tsv": "tsv", "hocr": "hocr"}


class FileReport(NamedTuple):
    """What became of one input: whether it was read (``read``), and when not,
    why (``reason``); ``output`` is where its output is (or would be);
    ``skipped`` is true when the output was there already and nothing was read."""
    path: str
    read: bool
    reason: Optional[str]
    output: str
    skipped: bool = False


def output_path(path: str, out_dir: str, format: str = "text") -> str:
    """Where the output of input `path` goes: out_dir/NAME.EXT, NAME the input's
    file name without its extension."""
    stem = os.path.splitext(os.path.basename(path))[0] or "page"
    return os.path.join(out_dir, stem + "." + EXTENSIONS[format])


# One reader per worker process and settings: the network is loaded by the
# first task a worker runs and kept for the others.
_readers = {}
_readers_lock = threading.Lock()


def local_cluster(n_workers: Optional[int] = None, **kwargs):
    """A distributed.LocalCluster for reading pages: `n_workers` worker
    processes (default: one a core) of one thread each, with the workers'
    statistical profiler off (it samples every thread's stack every 10 ms,
    time taken from the reads).  Other keyword arguments go to LocalCluster."""
    import dask
    import distributed

    with dask.config.set({"distributed.worker.profile.enabled": False}):
        return distributed.LocalCluster(n_workers=n_workers or os.cpu_count() or 1,
                                        threads_per_worker=1, processes=True, **kwargs)


def _reader(weights, reading, skip_large) -> lumiro.Reader:
    key = (weights, reading, skip_large)
    with _readers_lock:
        if key not in _readers:
            _readers[key] = lumiro.Reader(weights, reading, skip_large)
        return _readers[key]


def _write_atomically(path: str, text: str) -> None:
    """Writes `text` to a new file beside `path` and renames it over `path`."""
    directory, base = os.path.split(path)
    fd, temporary = tempfile.mkstemp(prefix="." + base + ".", suffix=".part", dir=directory)
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise


def _render(result: lumiro.Result, format: str) -> str:
    if format == "tsv":
        return result.to_tsv()
    if format == "hocr":
        return result.to_hocr()
    return result.text


def recognize_file(path: str, output: str, reading: str = "exact", format: str = "text",
                   weights: Optional[str] = None, skip_large: bool = False) -> FileReport:
    """One task: reads the input at `path` and writes `output` atomically,
    unless `output` exists already.  Never raises for a bad input, a failed
    read or an output that cannot be written: the report says what happened."""
    if os.path.exists(output):
        return FileReport(path, True, None, output, skipped=True)
    try:
        result = _reader(weights, reading, skip_large).recognize(path)
        _write_atomically(output, _render(result, format))
    except lumiro.LumiroError as e:
        return FileReport(path, False, e.reason, output)
    except OSError as e:
        return FileReport(path, False, f"{output}: cannot be written: {e.strerror or e}", output)
    return FileReport(path, True, None, output)


def _duplicate_outputs(paths: List[str], outputs: List[str]):
    """The reports of inputs whose output name an earlier input has already."""
    first = {}
    duplicates = {}
    for i, (path, output) in enumerate(zip(paths, outputs)):
        if output in first:
            duplicates[i] = FileReport(path, False, f"same output name as {paths[first[output]]}; "
                                       "give the inputs different names", output)
        else:
            first[output] = i
    return duplicates


def recognize_files(paths: Iterable, out_dir, client=None, reading: str = "exact",
                    format: str = "text", weights: Optional[str] = None,
                    skip_large: bool = False, progress: bool = False) -> List[FileReport]:
    """Reads every input of `paths` on the workers of `client` (a
    distributed.Client; by default a local cluster of one single-threaded
    worker process per core, closed again at the end) and writes
    out_dir/NAME.txt (or .tsv, .hocr, after `format`) for each.

    Returns one FileReport per input, in the order of `paths`.  Inputs whose
    output exists already are not read again (``skipped``).  An input that
    fails (it cannot be decoded or read, its output cannot be written, its
    worker died) is reported with its reason and does not stop the others.
    `progress` shows Dask's progress bar on a terminal; the cluster's
    dashboard (client.dashboard_link) shows the work as well.

    `weights` (default: the weights installed with the package on each
    worker), `reading` and `skip_large` are as for lumiro.Reader; a weights
    file must be at the same path on every worker."""
    if format not in EXTENSIONS:
        raise ValueError(f"format {format!r}: one of " + ", ".join(EXTENSIONS))
    if reading not in lumiro.READINGS:
        raise ValueError(f"reading {reading!r} is not available; this build reads "
                         + ", ".join(repr(r) for r in lumiro.READINGS))
    out_dir = os.path.abspath(os.fspath(out_dir))
    os.makedirs(out_dir, exist_ok=True)
    paths = [os.path.abspath(os.fsdecode(os.fspath(p))) for p in paths]
    weights = None if weights is None else os.path.abspath(os.fspath(weights))
    outputs = [output_path(p, out_dir, format) for p in paths]
    reports = _duplicate_outputs(paths, outputs)
    todo = [i for i in range(len(paths)) if i not in reports]
    if not todo:
        return [reports[i] for i in range(len(paths))]

    import distributed

    own_cluster = None
    if client is None:
        own_cluster = local_cluster()
        client = distributed.Client(own_cluster)
    try:
        futures = client.map(recognize_file, [paths[i] for i in todo], [outputs[i] for i in todo],
                             reading=reading, format=format, weights=weights,
                             skip_large=skip_large, pure=False)
        if progress:
            distributed.progress(futures)
        index = {f.key: i for f, i in zip(futures, todo)}
        for future in distributed.as_completed(futures):
            i = index[future.key]
            try:
                reports[i] = future.result()
            except Exception as e:  # a worker died on it, or the task was lost
                reports[i] = FileReport(paths[i], False, f"the task failed: {e!r}", outputs[i])
    finally:
        if own_cluster is not None:
            client.close()
            own_cluster.close()
    return [reports[i] for i in range(len(paths))]


def _inputs(arguments: List[str]) -> List[str]:
    """The files named, a directory standing for the files in it (sorted,
    hidden files left out)."""
    files = []
    for a in arguments:
        if os.path.isdir(a):
            files.extend(os.path.join(a, n) for n in sorted(os.listdir(a))
                         if not n.startswith(".") and os.path.isfile(os.path.join(a, n)))
        else:
            files.append(a)
    return files


def main(argv: Optional[List[str]] = None) -> int:
    """The lumiro-dask command.  Exit status 0 when every input was read (or
    done already), 1 when one failed, 2 for a usage error."""
    parser = argparse.ArgumentParser(
        prog="lumiro-dask",
        description="Recognise many pages on a Dask cluster: OUT_DIR/NAME.txt (.tsv, .hocr) "
                    "for each input NAME.EXT.  Inputs already done are skipped, so running "
                    "the same command again resumes a job that died.",
        epilog="examples:\n"
               "  lumiro-dask -o out scans/                  a local cluster, one worker a core\n"
               "  lumiro-dask --scheduler tcp://host:8786 -o /shared/out /shared/scans\n"
               "\nexit status: 0 every input read, 1 an input failed, 2 usage error",
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("inputs", nargs="+", metavar="INPUT",
                        help="image files, or directories of them")
    parser.add_argument("-o", "--out-dir", required=True, help="where the outputs are written")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running scheduler (tcp://host:8786); default: a local cluster")
    parser.add_argument("--workers", type=int, default=None,
                        help="worker processes of the local cluster (default: one a core)")
    parser.add_argument("--format", choices=sorted(EXTENSIONS), default="text")
    parser.add_argument("--reading", choices=lumiro.READINGS, default="exact")
    parser.add_argument("-w", "--weights", help="weights file (default: the shipped weights)")
    parser.add_argument("--skip-large", action="store_true",
                        help="leave components larger than any character out of the text")
    parser.add_argument("-q", "--quiet", action="store_true", help="no progress bar")
    args = parser.parse_args(argv)
    if args.workers is not None and (args.workers < 1 or args.scheduler):
        parser.error("--workers takes a positive number, and only for a local cluster")

    inputs = _inputs(args.inputs)
    if not inputs:
        parser.error("no input files")

    import distributed

    if args.scheduler:
        client = distributed.Client(args.scheduler)
        cluster = None
    else:
        cluster = local_cluster(args.workers)
        client = distributed.Client(cluster)
    try:
        if not args.quiet and sys.stderr.isatty():
            print(f"lumiro-dask: dashboard {client.dashboard_link}", file=sys.stderr)
        reports = recognize_files(inputs, args.out_dir, client=client, reading=args.reading,
                                  format=args.format, weights=args.weights,
                                  skip_large=args.skip_large,
                                  progress=not args.quiet and sys.stderr.isatty())
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    failed = [r for r in reports if not r.read]
    for r in failed:
        print(f"lumiro-dask: {r.path}: {r.reason}", file=sys.stderr)
    if not args.quiet:
        done = sum(1 for r in reports if r.skipped)
        print(f"lumiro-dask: {len(reports) - len(failed) - done} read, {done} done already, "
              f"{len(failed)} failed", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    # Run from the package's own module, so that the tasks the workers get
    # refer to lumiro.dask (and its per-process readers), not to __main__.
    from lumiro.dask import main as _main
    sys.exit(_main())
