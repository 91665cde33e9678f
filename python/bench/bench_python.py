#!/usr/bin/python3
"""Benchmarks of the Python module and of the Dask road, against the command.

    PYTHONPATH=build/python python3 python/bench/bench_python.py [RUNS]

1. One A4 page (2480 x 3508 at 300 dpi, 12 pt, a light scan, rendered with
   `lumiro-dev render` as bench/compare.sh renders it): `lumiro recognize PAGE`
   timed by hyperfine (whole process), against the module timed in one
   process: a fresh Reader and its read (the same work as the command:
   weights loaded, page decoded and read), and a read with the network
   loaded already (what every page after the first costs).  The medians of
   RUNS runs (default 15), run interleaved.
2. 40 A4 pages (the evaluation texts in three faces and three scan
   variants): a LocalCluster of two single-threaded worker processes
   (started before the clock runs) against `lumiro recognize -j 2` on the
   same pages, or, when the command has no -j, two `lumiro recognize`
   processes at a time (xargs -P 2, one process a page).
   Every read, the command's and the module's, with the same reading,
   READING (default: lumiro.DEFAULT_READING; the environment's LUMIRO_READING
   names another, e.g. exact).  Five runs each,
   alternated so that both see the same load: the best, the medians, and the
   median of the five runs' ratios.
   Beside it, 8 of the pages read by one thread and by two threads sharing
   one Reader (the reads release the interpreter lock).
"""

import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import lumiro
import lumiro.dask

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BATCH_RUNS = 5
READING = os.environ.get("LUMIRO_READING", lumiro.DEFAULT_READING)
LUMIRO = os.environ.get("LUMIRO", os.path.join(ROOT, "build", "cli", "lumiro"))
LUMIRO_DEV = os.environ.get("LUMIRO_DEV", os.path.join(ROOT, "build", "tools", "lumiro-dev"))


def render_pages(work):
    """The A4 page of bench/compare.sh and 40 A4 pages (page 1 among them)."""
    texts = sorted(glob.glob(os.path.join(ROOT, "data", "texts", "eval", "*.txt")))
    words = " ".join(open(t).read() for t in texts).split()
    lines, line = [], ""
    for w in words:  # refilled to lines of at most 95 characters, as compare.sh does
        if line and len(line) + 1 + len(w) > 95:
            lines.append(line)
            line = w
        else:
            line = f"{line} {w}" if line else w
    lines.append(line)
    chunks = []
    for k in range(0, len(lines), 44):
        path = os.path.join(work, f"a4-{k // 44}.txt")
        with open(path, "w") as f:
            f.write("\n".join(lines[k:k + 44]) + "\n")
        chunks.append(path)
    pages = []
    for seed in (1, 2, 3):
        out = os.path.join(work, f"seed{seed}")
        subprocess.run([LUMIRO_DEV, "render", "-o", out, "--width", "2480", "--height", "3508",
                        "--sizes", "12", "--variants", "light,clean,mild", "--seed", str(seed)]
                       + chunks, check=True, stdout=subprocess.DEVNULL)
        for page in sorted(glob.glob(os.path.join(out, "*.bmp"))):
            named = os.path.join(work, f"s{seed}-" + os.path.basename(page))
            os.rename(page, named)  # one name a page: the outputs are NAME.txt
            pages.append(named)
    pages = pages[:40]
    one = [p for p in pages if p.endswith("s1-liberation-12pt-light-a4-0.bmp")][0]
    return one, pages


def module_times(page, runs):
    fresh, loaded = [], []
    for _ in range(runs):
        start = time.perf_counter()
        reader = lumiro.Reader(reading=READING)
        reader.recognize(page)
        fresh.append(time.perf_counter() - start)
        start = time.perf_counter()
        reader.recognize(page)
        loaded.append(time.perf_counter() - start)
    return statistics.median(fresh), statistics.median(loaded)


def command_time(page, runs, work):
    json_path = os.path.join(work, "hyperfine.json")
    subprocess.run(["hyperfine", "-N", "--warmup", "2", "--runs", str(runs), "--export-json",
                    json_path, f"{LUMIRO} recognize --reading {READING} {page}"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return statistics.median(json.load(open(json_path))["results"][0]["times"])


def thread_times(pages):
    """Seconds for `pages` read by one thread, then by two threads sharing a Reader."""
    from concurrent.futures import ThreadPoolExecutor
    reader = lumiro.Reader(reading=READING)
    reader.recognize(pages[0])
    times = []
    for threads in (1, 2):
        start = time.perf_counter()
        with ThreadPoolExecutor(threads) as pool:
            list(pool.map(reader.recognize, pages))
        times.append(time.perf_counter() - start)
    return times


def command_has_jobs():
    done = subprocess.run([LUMIRO, "recognize", "--help"], capture_output=True, text=True)
    return "-j" in done.stdout


def command_batch(pages, work):
    out = tempfile.mkdtemp(dir=work)
    start = time.perf_counter()
    if command_has_jobs():
        subprocess.run([LUMIRO, "recognize", "--reading", READING, "-q", "-j", "2",
                        "--outdir", out] + pages,
                       check=True, stdout=subprocess.DEVNULL)
    else:
        subprocess.run(["xargs", "-P", "2", "-n", "1", LUMIRO, "recognize", "--reading", READING],
                       input="\n".join(pages), text=True, check=True,
                       stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def dask_batch(client, pages, work):
    out = tempfile.mkdtemp(dir=work)
    start = time.perf_counter()
    reports = lumiro.dask.recognize_files(pages, out, client=client, reading=READING)
    elapsed = time.perf_counter() - start
    assert all(r.read and not r.skipped for r in reports), reports
    return elapsed


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    import distributed

    work = tempfile.mkdtemp(prefix="lumiro-bench-")
    try:
        one, pages = render_pages(work)
        print(f"Python {sys.version.split()[0]}, lumiro {lumiro.__version__}, "
              f"{len(pages)} A4 pages rendered, reading {READING}")
        command = command_time(one, runs, work)
        fresh, loaded = module_times(one, runs)
        print("\nOne A4 page, medians of", runs, "runs:")
        print(f"  lumiro recognize PAGE (whole process)     {command * 1e3:8.1f} ms")
        print(f"  lumiro.Reader() + recognize(PAGE)         {fresh * 1e3:8.1f} ms"
              f"   ratio {fresh / command:.3f}")
        print(f"  recognize(PAGE), network loaded           {loaded * 1e3:8.1f} ms"
              f"   ratio {loaded / command:.3f}")

        one_thread, two_threads = thread_times(pages[:8])
        print("\n8 A4 pages, one Reader in one process:")
        print(f"  one thread                                {one_thread:8.2f} s")
        print(f"  two threads sharing it                    {two_threads:8.2f} s"
              f"   speed-up {one_thread / two_threads:.2f}")

        road = "lumiro recognize -j 2" if command_has_jobs() else \
            "two lumiro recognize processes at a time (xargs -P 2)"
        cluster = lumiro.dask.local_cluster(2, dashboard_address=":0")
        client = distributed.Client(cluster)
        try:
            dask_batch(client, pages[:2], work)  # every worker has loaded its network
            cli_times, dask_times = [], []
            for _ in range(BATCH_RUNS):  # alternated, so both see the same load
                cli_times.append(command_batch(pages, work))
                dask_times.append(dask_batch(client, pages, work))
        finally:
            client.close()
            cluster.close()
        n = len(pages)
        best_cli, best_dask = min(cli_times), min(dask_times)
        print(f"\n{n} A4 pages on 2 cores, best of {BATCH_RUNS} (median):")
        med_cli, med_dask = statistics.median(cli_times), statistics.median(dask_times)
        print(f"  {road:52s} {best_cli:6.2f} s ({med_cli:.2f})  {n / best_cli:5.2f} pages/s "
              f"({n / best_cli / 2:.2f} per core)")
        print(f"  {'LocalCluster, 2 single-threaded workers':52s} {best_dask:6.2f} s ({med_dask:.2f})  "
              f"{n / best_dask:5.2f} pages/s ({n / best_dask / 2:.2f} per core)")
        ratios = [c / d for c, d in zip(cli_times, dask_times)]
        print(f"  Dask speed / command speed: best {best_cli / best_dask:.3f}, "
              f"median of the runs' ratios {statistics.median(ratios):.3f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
