"""lumiro.dask on a LocalCluster of two worker processes: the command line's
outputs, a job killed half-way and run again, a corrupt file in the batch."""

import os
import signal
import subprocess
import sys
import time

import pytest

distributed = pytest.importorskip("distributed")

import lumiro.dask  # noqa: E402


@pytest.fixture(scope="module")
def client():
    cluster = lumiro.dask.local_cluster(2, dashboard_address=":0")
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def outputs_of(directory):
    return {name: open(os.path.join(directory, name), encoding="utf-8").read()
            for name in os.listdir(directory)}


@pytest.mark.parametrize("format", ["text", "hocr"])
def test_eight_pages_give_the_command_s_outputs(client, example_pages, command_output, tmp_path,
                                                format, command_formats):
    if format not in command_formats:
        pytest.skip(f"this lumiro command does not write {format}")
    reports = lumiro.dask.recognize_files(example_pages, tmp_path, client=client, format=format)
    extension = lumiro.dask.EXTENSIONS[format]
    assert [(r.path, r.read, r.reason, r.skipped) for r in reports] == \
        [(p, True, None, False) for p in example_pages]
    expected = {os.path.basename(p)[:-4] + "." + extension: command_output(p, format)
                for p in example_pages}
    assert outputs_of(tmp_path) == expected
    # Both workers took part, each with one reader loaded once.
    counts = client.run(lambda: len(lumiro.dask._readers))
    assert sorted(counts.values()) == [1, 1]


def test_a_corrupt_file_is_reported_and_the_others_are_written(client, example_pages, tmp_path,
                                                              command_output):
    corrupt = tmp_path / "in" / "corrupt.bmp"
    corrupt.parent.mkdir()
    corrupt.write_bytes(open(example_pages[0], "rb").read()[:3000])
    inputs = example_pages[:3] + [str(corrupt)] + example_pages[3:5]
    out = tmp_path / "out"
    reports = lumiro.dask.recognize_files(inputs, out, client=client)
    assert [r.read for r in reports] == [True] * 3 + [False] + [True] * 2
    bad = reports[3]
    assert bad.path == str(corrupt) and "truncated" in bad.reason
    assert sorted(outputs_of(out)) == sorted(f"page{k}.txt" for k in range(5))
    assert outputs_of(out)["page4.txt"] == command_output(example_pages[4])


def test_a_job_killed_half_way_finishes_when_run_again(client, example_pages, command_output,
                                                       tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    job = subprocess.Popen([sys.executable, "-m", "lumiro.dask", "-q", "--workers", "2",
                            "-o", str(out)] + example_pages,
                           start_new_session=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 120
        while not any(n.endswith(".txt") for n in os.listdir(out)):
            assert job.poll() is None and time.monotonic() < deadline, "the job never wrote"
            time.sleep(0.002)
    finally:
        os.killpg(job.pid, signal.SIGKILL)
        job.wait()
    first = {n: os.stat(out / n) for n in os.listdir(out) if n.endswith(".txt")}
    assert 0 < len(first) < len(example_pages), "the job was not stopped half-way"

    reports = lumiro.dask.recognize_files(example_pages, out, client=client)
    assert all(r.read for r in reports)
    skipped = {os.path.basename(r.output) for r in reports if r.skipped}
    assert skipped == set(first)
    for name, stat in first.items():  # written once: by the killed job, never again
        again = os.stat(out / name)
        assert (again.st_ino, again.st_mtime_ns) == (stat.st_ino, stat.st_mtime_ns)
    finals = {n: t for n, t in outputs_of(out).items() if n.endswith(".txt")}
    assert finals == {os.path.basename(p)[:-4] + ".txt": command_output(p) for p in example_pages}


def test_inputs_with_the_same_name_are_refused_not_overwritten(example_pages, tmp_path):
    other = tmp_path / "other"
    other.mkdir()
    twin = other / os.path.basename(example_pages[0])
    twin.write_bytes(b"BM")
    reports = lumiro.dask.recognize_files([example_pages[0], str(twin)], tmp_path / "out",
                                          client=None)
    assert reports[0].read
    assert not reports[1].read and "same output name" in reports[1].reason
