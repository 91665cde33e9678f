"""Many pages over a Dask cluster: lumiro.dask.recognize_files and the
``lumiro-dask`` command (also ``python3 -m lumiro.dask``).

recognize_files maps the inputs over the workers of a distributed.Client
(a local cluster when none is given).  Each worker process loads the network
once and reads one input per task; its output, ``out_dir/NAME.txt`` (``.tsv``,
``.hocr``) for the input NAME.EXT, is written whole into a temporary file
beside the others and renamed over its name, so an output is either absent or
complete.  Pages are read with lumiro.DEFAULT_READING (the best reading)
unless another reading is named.

Beside each output, a record of what it was made from is written first, in
the same way: ``out_dir/.NAME.EXT.lumiro.json`` holds the settings (the
reading, the format, the dpi, skip_large, the weights file's path and
SHA-256, the Lumiro version), the input (its path, size and modification
time) and the output's own SHA-256.  Running the same job again resumes it:
an output whose record matches this run is kept (``skipped``), a missing one
is read.  An output made otherwise (another reading, weights, format, dpi or
version, an input changed since) or that cannot be vouched for (no record,
a record that cannot be read, an output that is not the one its record
describes) is refused before anything is read: recognize_files raises
SettingsMismatchError naming the outputs and what differs, unless
``redo=True`` (``lumiro-dask --redo``), which reads those inputs again and
replaces their outputs; the matching outputs are still kept.

An input that fails is reported with its reason and the others go on; a
page of an input that cannot be decoded or read is listed in the report's
``failed_pages`` (its place kept in the output, the input's other pages
written), a page read only in part in its ``damaged_pages``.  The
workers read the inputs and write the outputs themselves: on several
machines, inputs and out_dir must be on storage they all share, at the same
paths; each worker checks that the weights it loads are the client's (by
their SHA-256).

The output of an input is what ``lumiro recognize --reading READING --format
FORMAT INPUT`` prints for it (every page of a multi-page input, one after the
other).
"""

import argparse
import hashlib
import json
import os
import sys
import tempfile
import threading
from typing import Iterable, List, NamedTuple, Optional, Tuple

import lumiro

__all__ = ["FileReport", "Settings", "SettingsMismatchError", "recognize_files",
           "recognize_file", "output_path", "record_path", "local_cluster", "main",
           "EXTENSIONS", "RECORD_VERSION"]

#: File name extension of each output format.
EXTENSIONS = {"text": "txt", "tsv": "tsv", "hocr": "hocr"}

#: The version of the records written beside the outputs.
RECORD_VERSION = 1


class Settings(NamedTuple):
    """Everything besides the input that an output depends on: the reading,
    the format, the dpi PDF pages are rendered at (None: the command's
    default, a scanned page's own, else lumiro.DEFAULT_DPI), skip_large, the weights
    file given (None: the network shipped with the package for the reading)
    with the SHA-256 of the weights read, and the Lumiro version."""
    reading: str
    format: str
    dpi: Optional[int]
    skip_large: bool
    weights: Optional[str]
    weights_sha256: str
    version: str

    @classmethod
    def of(cls, reading: str = lumiro.DEFAULT_READING, format: str = "text",
           dpi: Optional[int] = None, skip_large: bool = False,
           weights: Optional[str] = None) -> "Settings":
        """The settings of a run, the weights file hashed.  Raises
        lumiro.WeightsError when the weights file cannot be read."""
        weights = None if weights is None else os.path.abspath(os.fspath(weights))
        return cls(reading, format, dpi, bool(skip_large), weights,
                   _sha256_of_file(weights or lumiro.default_weights(reading)),
                   lumiro.__version__)


class SettingsMismatchError(lumiro.LumiroError):
    """Outputs in the output directory that were not made with a run's
    settings (or cannot be shown to have been): ``.file`` is the directory,
    ``.outputs`` lists (output, what differs) for each.  Nothing was read."""

    def __init__(self, file: str, reason: str, outputs=()):
        super().__init__(file, reason)
        self.outputs = list(outputs)

    def __reduce__(self):
        return (type(self), (self.file, self.reason, self.outputs))


class FileReport(NamedTuple):
    """What became of one input: whether it was read (``read``), and when not,
    why (``reason``); ``output`` is where its output is (or would be);
    ``skipped`` is true when the output was there already and nothing was read.
    ``failed_pages`` lists the pages of a multi-page input that could not be
    decoded or read, each "NAME[N]: REASON" (their places are kept in the
    output, the input's other pages read); ``damaged_pages`` the pages read
    only in part, each "NAME: damaged, read in part: WHAT IS MISSING"."""
    path: str
    read: bool
    reason: Optional[str]
    output: str
    skipped: bool = False
    failed_pages: Tuple[str, ...] = ()
    damaged_pages: Tuple[str, ...] = ()


def output_path(path: str, out_dir: str, format: str = "text") -> str:
    """Where the output of input `path` goes: out_dir/NAME.EXT, NAME the input's
    file name without its extension."""
    stem = os.path.splitext(os.path.basename(path))[0] or "page"
    return os.path.join(out_dir, stem + "." + EXTENSIONS[format])


def record_path(output: str) -> str:
    """Where the record of `output` goes: beside it, .NAME.EXT.lumiro.json."""
    directory, base = os.path.split(output)
    return os.path.join(directory, "." + base + ".lumiro.json")


def _sha256_of_file(path: str) -> str:
    try:
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()
    except OSError as e:
        raise lumiro.WeightsError(path, f"cannot be read: {e.strerror or e}") from None


def _input_identity(path: str) -> dict:
    """The input as a record holds it: its path, size and modification time."""
    try:
        st = os.stat(path)
    except OSError:
        return {"path": path, "size": None, "mtime_ns": None}
    return {"path": path, "size": st.st_size, "mtime_ns": st.st_mtime_ns}


def _record(settings: Settings, path: str, text: str) -> dict:
    return {"lumiro_dask_record": RECORD_VERSION, "settings": settings._asdict(),
            "input": _input_identity(path),
            "output_sha256": hashlib.sha256(text.encode("utf-8")).hexdigest()}


def _shown(key: str, value) -> str:
    if key == "weights" and value is None:
        return "the shipped network"
    if key == "dpi" and value is None:
        return "the default"
    if key.endswith("sha256") and isinstance(value, str):
        return value[:12]
    return repr(value)


def _differences(recorded: dict, wanted: dict) -> List[str]:
    """What differs between two dicts, key by key, as "KEY THEN, now NOW"."""
    return [f"{key} {_shown(key, recorded.get(key))}, now {_shown(key, wanted[key])}"
            for key in wanted if recorded.get(key) != wanted[key]]


def _mismatch(path: str, output: str, settings: Settings) -> Optional[str]:
    """Why the existing `output` of input `path` is not one this run would
    make, or None when its record vouches for it."""
    try:
        with open(record_path(output), encoding="utf-8") as f:
            record = json.load(f)
    except FileNotFoundError:
        return "no record of the settings it was made with"
    except (OSError, ValueError) as e:
        return f"its record cannot be read ({e})"
    if not isinstance(record, dict) or record.get("lumiro_dask_record") != RECORD_VERSION \
            or not isinstance(record.get("settings"), dict) \
            or not isinstance(record.get("input"), dict):
        return "its record is not one this version writes"
    differences = _differences(record["settings"], settings._asdict())
    differences += ["input " + d for d in _differences(record["input"], _input_identity(path))]
    if differences:
        return "made with " + "; ".join(differences)
    try:
        with open(output, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
    except OSError as e:
        return f"cannot be read ({e.strerror or e})"
    if digest != record.get("output_sha256"):
        return "not the output its record describes (changed since, or a run stopped " \
               "while replacing it)"
    return None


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


def _reader(settings: Settings, bounds=(None, None)) -> lumiro.Reader:
    """This process's reader for `settings` and the bounds of a PDF page's
    rendering (pdf_time, pdf_memory: a page past them fails alone; they are
    not recorded, as they change no output of a page that renders), its
    weights checked against the client's."""
    key = (settings.weights, settings.reading, settings.skip_large, settings.weights_sha256,
           tuple(bounds))
    with _readers_lock:
        if key not in _readers:
            reader = lumiro.Reader(settings.weights, settings.reading, settings.skip_large,
                                   settings.dpi, *bounds)
            digest = _sha256_of_file(reader.weights)
            if digest != settings.weights_sha256:
                raise lumiro.WeightsError(reader.weights, f"not the weights the job was started "
                                          f"with (SHA-256 {digest[:12]}, the job's "
                                          f"{settings.weights_sha256[:12]})")
            _readers[key] = reader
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


def recognize_file(path: str, output: str, settings: Settings,
                   bounds=(None, None)) -> FileReport:
    """One task: reads the input at `path` with `settings` (and the bounds
    of a PDF page's rendering, as for _reader) and writes its
    record (record_path(output)), then `output`, each atomically.  Never
    raises for a bad input, a failed read or an output that cannot be
    written: the report says what happened."""
    try:
        result = _reader(settings, bounds).recognize(path)
        text = _render(result, settings.format)
        _write_atomically(record_path(output), json.dumps(_record(settings, path, text),
                                                           indent=1) + "\n")
        _write_atomically(output, text)
        failed = tuple(str(e) for e in result.errors)
        damaged = tuple(f"{p.name}: damaged, read in part: {p.damage}"
                        for p in result.pages if p.damaged)
    except lumiro.WeightsError as e:
        return FileReport(path, False, str(e), output)
    except lumiro.LumiroError as e:
        return FileReport(path, False, e.reason, output)
    except OSError as e:
        return FileReport(path, False, f"{output}: cannot be written: {e.strerror or e}", output)
    return FileReport(path, True, None, output, failed_pages=failed, damaged_pages=damaged)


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


def _refusal(out_dir: str, mismatched) -> SettingsMismatchError:
    shown = "; ".join(f"{os.path.basename(output)}: {why}" for output, why in mismatched[:3])
    more = f" (and {len(mismatched) - 3} more)" if len(mismatched) > 3 else ""
    return SettingsMismatchError(
        out_dir, f"{len(mismatched)} output(s) here were not made with this run's settings, "
        f"so they are not kept: {shown}{more}; read them again with redo=True "
        "(lumiro-dask --redo), or write to another directory", mismatched)


def recognize_files(paths: Iterable, out_dir, client=None,
                    reading: str = lumiro.DEFAULT_READING, format: str = "text",
                    weights: Optional[str] = None, skip_large: bool = False,
                    progress: bool = False, dpi: Optional[int] = None,
                    redo: bool = False, pdf_time: Optional[float] = None,
                    pdf_memory: Optional[int] = None) -> List[FileReport]:
    """Reads every input of `paths` on the workers of `client` (a
    distributed.Client; by default a local cluster of one single-threaded
    worker process per core, closed again at the end) and writes
    out_dir/NAME.txt (or .tsv, .hocr, after `format`) for each, with its
    record beside it (see the module's help).

    Returns one FileReport per input, in the order of `paths`.  Outputs
    made with the same settings from the same inputs are kept, not read
    again (``skipped``).  Outputs made otherwise, or whose record is missing
    or cannot be read, raise SettingsMismatchError before anything is read
    (naming them and what differs), unless `redo` is true: then their
    inputs are read again and the outputs replaced.  An input that fails (it
    cannot be decoded or read, its output cannot be written, its worker
    died) is reported with its reason and does not stop the others.
    `progress` shows Dask's progress bar on a terminal; the cluster's
    dashboard (client.dashboard_link) shows the work as well.

    `reading` (default lumiro.DEFAULT_READING, the best reading; "exact" for
    the fixed rules, byte for byte the desktop application's text),
    `weights` (default: the weights installed with the package on each
    worker), `skip_large`, `dpi`, `pdf_time` and `pdf_memory` are as for
    lumiro.Reader (a PDF page past its rendering's bounds fails alone, the
    input's other pages and the other inputs read); a weights file
    must be at the same path on every worker.  Raises ValueError for a
    format, reading or dpi that is not available, lumiro.WeightsError when
    the weights file cannot be read."""
    plan = _plan(paths, out_dir, Settings.of(_checked(reading, format), format,
                                             lumiro._checked_dpi(dpi), skip_large, weights),
                 redo)
    lumiro.Reader.checked_bounds(pdf_time, pdf_memory)
    return _run(plan, client, progress, (pdf_time, pdf_memory))


def _checked(reading: str, format: str) -> str:
    if format not in EXTENSIONS:
        raise ValueError(f"format {format!r}: one of " + ", ".join(EXTENSIONS))
    return lumiro._checked_reading(reading)


class _Plan(NamedTuple):
    settings: Settings
    paths: List[str]
    outputs: List[str]
    reports: dict  # index: the report of an input not to be read (kept, or refused)
    todo: List[int]


def _plan(paths: Iterable, out_dir, settings: Settings, redo: bool) -> _Plan:
    """What a run does: which outputs it keeps and which inputs it reads.
    Raises SettingsMismatchError for outputs made otherwise, unless `redo`."""
    out_dir = os.path.abspath(os.fspath(out_dir))
    os.makedirs(out_dir, exist_ok=True)
    paths = [os.path.abspath(os.fsdecode(os.fspath(p))) for p in paths]
    outputs = [output_path(p, out_dir, settings.format) for p in paths]
    reports = _duplicate_outputs(paths, outputs)
    mismatched = []
    for i in range(len(paths)):
        if i in reports or not os.path.lexists(outputs[i]):
            continue
        why = _mismatch(paths[i], outputs[i], settings)
        if why is None:
            reports[i] = FileReport(paths[i], True, None, outputs[i], skipped=True)
        else:
            mismatched.append((outputs[i], why))
    if mismatched and not redo:
        raise _refusal(out_dir, mismatched)
    return _Plan(settings, paths, outputs, reports,
                 [i for i in range(len(paths)) if i not in reports])


def _run(plan: _Plan, client, progress: bool, bounds=(None, None)) -> List[FileReport]:
    paths, outputs, reports, todo = plan.paths, plan.outputs, dict(plan.reports), plan.todo
    if not todo:
        return [reports[i] for i in range(len(paths))]

    import distributed

    own_cluster = None
    if client is None:
        own_cluster = local_cluster()
        client = distributed.Client(own_cluster)
    try:
        futures = client.map(recognize_file, [paths[i] for i in todo], [outputs[i] for i in todo],
                             settings=plan.settings, bounds=bounds, pure=False)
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
                    "for each input NAME.EXT, with a record of how it was made beside it "
                    "(OUT_DIR/.NAME.txt.lumiro.json).  Outputs made with the same settings "
                    "from the same inputs are kept, so running the same command again "
                    "resumes a job that died; outputs made otherwise (another reading, "
                    "weights, format, dpi or version, a changed input, no record) are "
                    "refused, and nothing is read, unless --redo is given.",
        epilog="examples:\n"
               "  lumiro-dask -o out scans/                  a local cluster, one worker a core\n"
               "  lumiro-dask --scheduler tcp://host:8786 -o /shared/out /shared/scans\n"
               "  lumiro-dask --reading exact --redo -o out scans/   the fixed rules, "
               "replacing\n"
               "                                             outputs made otherwise\n"
               "\nexit status: 0 every input read (a damaged page read in part included),\n"
               "1 an input or a page of one failed, 2 usage error or outputs made with\n"
               "other settings (nothing read)",
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("inputs", nargs="+", metavar="INPUT",
                        help="image files, or directories of them")
    parser.add_argument("-o", "--out-dir", required=True, help="where the outputs are written")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running scheduler (tcp://host:8786); default: a local cluster")
    parser.add_argument("--workers", type=int, default=None,
                        help="worker processes of the local cluster (default: one a core)")
    parser.add_argument("--format", choices=sorted(EXTENSIONS), default="text")
    parser.add_argument("--reading", choices=lumiro.READINGS, default=lumiro.DEFAULT_READING,
                        help=f"how pages are read (default: {lumiro.DEFAULT_READING}, the best "
                             "reading; exact: the fixed rules, byte for byte the desktop "
                             "application's text)")
    parser.add_argument("-w", "--weights", help="weights file (default: the shipped weights)")
    parser.add_argument("--skip-large", action="store_true",
                        help="leave components larger than any character out of the text")
    parser.add_argument("--dpi", type=int, default=None,
                        help=f"the resolution every PDF page is rendered at "
                             f"({lumiro.MIN_DPI} to {lumiro.MAX_DPI}; default: a page that is "
                             f"one scanned image at the image's own, any other at "
                             f"{lumiro.DEFAULT_DPI})")
    parser.add_argument("--pdf-time", type=float, default=None, metavar="SECONDS",
                        help=f"the processor seconds a PDF page's rendering may take, three "
                             f"times that by the clock (default {lumiro.DEFAULT_PDF_TIME:g}; "
                             f"0: no bound)")
    parser.add_argument("--pdf-memory", type=int, default=None, metavar="MIB",
                        help=f"the memory in MiB a PDF page's rendering may take (default "
                             f"{lumiro.DEFAULT_PDF_MEMORY}; 0: no bound)")
    parser.add_argument("--redo", action="store_true",
                        help="read again the inputs whose outputs were made with other "
                             "settings or have no record, replacing them (default: refuse)")
    parser.add_argument("-q", "--quiet", action="store_true", help="no progress bar")
    args = parser.parse_args(argv)
    if args.workers is not None and (args.workers < 1 or args.scheduler):
        parser.error("--workers takes a positive number, and only for a local cluster")
    if args.dpi is not None and not lumiro.MIN_DPI <= args.dpi <= lumiro.MAX_DPI:
        parser.error(f"--dpi must be from {lumiro.MIN_DPI} to {lumiro.MAX_DPI}")
    try:
        lumiro.Reader.checked_bounds(args.pdf_time, args.pdf_memory)
    except ValueError as e:
        parser.error(str(e).replace("pdf_", "--pdf-"))

    inputs = _inputs(args.inputs)
    if not inputs:
        parser.error("no input files")

    try:  # before any cluster is started
        plan = _plan(inputs, args.out_dir, Settings.of(args.reading, args.format, args.dpi,
                                                       args.skip_large, args.weights), args.redo)
    except lumiro.LumiroError as e:  # outputs made otherwise, weights that cannot be read
        print(f"lumiro-dask: {e}", file=sys.stderr)
        return 2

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
        reports = _run(plan, client, progress=not args.quiet and sys.stderr.isatty(),
                       bounds=(args.pdf_time, args.pdf_memory))
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    failed = [r for r in reports if not r.read]
    for r in reports:
        if not r.read:
            print(f"lumiro-dask: {r.path}: {r.reason}", file=sys.stderr)
        for page in r.failed_pages:
            print(f"lumiro-dask: {page}", file=sys.stderr)
        for page in r.damaged_pages:
            print(f"lumiro-dask: {page}", file=sys.stderr)
    in_part = sum(1 for r in reports if r.failed_pages)
    if not args.quiet:
        done = sum(1 for r in reports if r.skipped)
        print(f"lumiro-dask: {len(reports) - len(failed) - done} read, {done} done already, "
              f"{len(failed)} failed" + (f", {in_part} with pages that failed" if in_part else ""),
              file=sys.stderr)
    return 1 if failed or in_part else 0


if __name__ == "__main__":
    # Run from the package's own module, so that the tasks the workers get
    # refer to lumiro.dask (and its per-process readers), not to __main__.
    from lumiro.dask import main as _main
    sys.exit(_main())
