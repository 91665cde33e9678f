"""lumiro.dask on a LocalCluster of two worker processes: the command line's
outputs, a job killed half-way and run again, a corrupt file in the batch,
outputs kept only when made with the same settings."""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

import distributed
import pytest

import lumiro.dask


@pytest.fixture(scope="module")
def client():
    cluster = lumiro.dask.local_cluster(2, dashboard_address=":0")
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def outputs_of(directory):
    """The outputs in `directory` (not the records beside them) and their text."""
    return {name: open(os.path.join(directory, name), encoding="utf-8").read()
            for name in os.listdir(directory) if not name.startswith(".")}


def stamps(directory):
    """Every file in `directory` (records included) and its inode and time."""
    return {name: (os.stat(os.path.join(directory, name)).st_ino,
                   os.stat(os.path.join(directory, name)).st_mtime_ns)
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
    expected = {os.path.basename(p)[:-4] + "." + extension:
                command_output(p, format, reading=lumiro.DEFAULT_READING) for p in example_pages}
    assert outputs_of(tmp_path) == expected
    # Both workers took part, each with one reader loaded once.
    counts = client.run(lambda: len(lumiro.dask._readers))
    assert sorted(counts.values()) == [1, 1]


@pytest.mark.parametrize("bad, bounds, reason", [
    ("a BMP cut short", {}, "truncated"),
    # A PDF page past its rendering's bound ends its renderer, not the job.
    ("a JBIG2 bomb", {}, "rendering stopped at its bound of 1024 MiB of memory"),
    ("a JBIG2 bomb", {"pdf_memory": 512}, "rendering stopped at its bound of 512 MiB of memory"),
])
def test_a_bad_file_is_reported_and_the_others_are_written(client, example_pages, pdfs, tmp_path,
                                                           command_output, bad, bounds, reason):
    corrupt = tmp_path / "in" / ("corrupt.bmp" if bad == "a BMP cut short" else "bomb.pdf")
    corrupt.parent.mkdir()
    corrupt.write_bytes(open(example_pages[0], "rb").read()[:3000] if corrupt.suffix == ".bmp"
                        else pdfs["bomb"].read_bytes())
    inputs = example_pages[:3] + [str(corrupt)] + example_pages[3:5]
    out = tmp_path / "out"
    reports = lumiro.dask.recognize_files(inputs, out, client=client, **bounds)
    assert [r.read for r in reports] == [True] * 3 + [False] + [True] * 2
    bad = reports[3]
    assert bad.path == str(corrupt) and reason in bad.reason
    assert sorted(outputs_of(out)) == sorted(f"page{k}.txt" for k in range(5))
    assert outputs_of(out)["page4.txt"] == command_output(example_pages[4],
                                                          reading=lumiro.DEFAULT_READING)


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
    assert finals == {os.path.basename(p)[:-4] + ".txt":
                      command_output(p, reading=lumiro.DEFAULT_READING) for p in example_pages}


def test_inputs_with_the_same_name_are_refused_not_overwritten(example_pages, tmp_path):
    other = tmp_path / "other"
    other.mkdir()
    twin = other / os.path.basename(example_pages[0])
    twin.write_bytes(b"BM")
    reports = lumiro.dask.recognize_files([example_pages[0], str(twin)], tmp_path / "out",
                                          client=None)
    assert reports[0].read
    assert not reports[1].read and "same output name" in reports[1].reason


@pytest.fixture()
def two_pages(example_pages, tmp_path):
    """Two of the pages copied where the tests may change them."""
    directory = tmp_path / "in"
    directory.mkdir()
    paths = []
    for p in example_pages[:2]:
        shutil.copy(p, directory)
        paths.append(str(directory / os.path.basename(p)))
    return paths


def shipped_weights_copy(tmp_path):
    copy = tmp_path / "copy.nn"
    shutil.copy(lumiro.default_weights(), copy)
    return {"weights": str(copy)}


def touched_input(paths):
    with open(paths[1], "ab") as f:  # the same page, one more byte after its pixels
        f.write(b"\0")
    return {}


# Each case: what the second run changes (its arguments, made by a function
# of tmp_path and the inputs), and what the refusal says differs.
CHANGES = {
    "reading": (lambda tmp, paths: {"reading": "exact"}, "reading 'adaptive', now 'exact'"),
    "weights at another path": (lambda tmp, paths: shipped_weights_copy(tmp),
                                "weights the shipped network, now '"),
    "dpi": (lambda tmp, paths: {"dpi": 200}, "dpi the default, now 200"),
    "skip_large": (lambda tmp, paths: {"skip_large": True}, "skip_large False, now True"),
    "an input changed": (lambda tmp, paths: touched_input(paths), "input size "),
}


@pytest.mark.parametrize("change", sorted(CHANGES))
def test_only_outputs_made_with_the_same_settings_are_kept(client, two_pages, tmp_path,
                                                           command_output, change):
    out = tmp_path / "out"
    first = lumiro.dask.recognize_files(two_pages, out, client=client)
    assert all(r.read and not r.skipped for r in first)
    before = stamps(out)
    assert sorted(before) == [".page0.txt.lumiro.json", ".page1.txt.lumiro.json",
                              "page0.txt", "page1.txt"]
    # The same settings: every output kept, nothing written.
    again = lumiro.dask.recognize_files(two_pages, out, client=client)
    assert [(r.read, r.skipped) for r in again] == [(True, True)] * 2
    assert stamps(out) == before

    make, difference = CHANGES[change]
    changed = make(tmp_path, two_pages)
    with pytest.raises(lumiro.dask.SettingsMismatchError) as refused:
        lumiro.dask.recognize_files(two_pages, out, client=client, **changed)
    assert refused.value.file == str(out)
    assert difference in refused.value.reason and "redo=True" in refused.value.reason
    mismatched = [os.path.basename(o) for o, _ in refused.value.outputs]
    assert mismatched == (["page1.txt"] if change == "an input changed"
                          else ["page0.txt", "page1.txt"])
    assert stamps(out) == before  # refused: nothing read, nothing written

    redone = lumiro.dask.recognize_files(two_pages, out, client=client, redo=True, **changed)
    assert [r.read for r in redone] == [True, True]
    assert [os.path.basename(r.output) for r in redone if not r.skipped] == mismatched
    reading = changed.get("reading", lumiro.DEFAULT_READING)
    options = ["--dpi", str(changed["dpi"])] if "dpi" in changed else []
    options += ["-w", changed["weights"]] if "weights" in changed else []
    options += ["--skip-large"] if "skip_large" in changed else []
    assert outputs_of(out) == {os.path.basename(p)[:-4] + ".txt":
                               command_output(p, reading=reading, options=options)
                               for p in two_pages}
    # Redone with the new settings, the outputs are now theirs.
    kept = lumiro.dask.recognize_files(two_pages, out, client=client, **changed)
    assert [(r.read, r.skipped) for r in kept] == [(True, True)] * 2


def test_another_format_writes_its_own_outputs_and_keeps_the_others(client, two_pages, tmp_path):
    out = tmp_path / "out"
    lumiro.dask.recognize_files(two_pages, out, client=client)
    texts = outputs_of(out)
    hocr = lumiro.dask.recognize_files(two_pages, out, client=client, format="hocr")
    assert [(r.read, r.skipped) for r in hocr] == [(True, False)] * 2
    assert sorted(outputs_of(out)) == ["page0.hocr", "page0.txt", "page1.hocr", "page1.txt"]
    assert {n: t for n, t in outputs_of(out).items() if n.endswith(".txt")} == texts
    record = json.load(open(out / ".page0.hocr.lumiro.json"))
    assert record["settings"]["format"] == "hocr"
    # A record that claims another format for an output is refused as well.
    record["settings"]["format"] = "tsv"
    (out / ".page0.hocr.lumiro.json").write_text(json.dumps(record))
    with pytest.raises(lumiro.dask.SettingsMismatchError, match="format 'tsv', now 'hocr'"):
        lumiro.dask.recognize_files(two_pages, out, client=client, format="hocr")


def drop_record(out):
    os.unlink(out / ".page0.txt.lumiro.json")


def cut_record(out):
    path = out / ".page0.txt.lumiro.json"
    path.write_text(path.read_text()[:40])


def record_of_another_version(out):
    path = out / ".page0.txt.lumiro.json"
    record = json.load(open(path))
    record["lumiro_dask_record"] = 99
    path.write_text(json.dumps(record))


def edit_output(out):
    (out / "page0.txt").write_text("not what was read\n")


def record_without_output(out):
    os.unlink(out / "page0.txt")


# Each case: what is done to a finished job's directory, and what the next
# run with the same settings says of page0.txt (None: it reads it again
# without asking).
DAMAGE = {
    "no record": (drop_record, "no record of the settings it was made with"),
    "a record cut short": (cut_record, "its record cannot be read"),
    "a record of another version": (record_of_another_version, "not one this version writes"),
    "an output changed after its record": (edit_output, "not the output its record describes"),
    "a record without its output": (record_without_output, None),
}


@pytest.mark.parametrize("damage", sorted(DAMAGE))
def test_an_output_its_record_does_not_vouch_for_is_not_kept(client, two_pages, tmp_path,
                                                             command_output, damage):
    out = tmp_path / "out"
    lumiro.dask.recognize_files(two_pages, out, client=client)
    expected = outputs_of(out)
    do, message = DAMAGE[damage]
    do(out)
    if message is not None:
        with pytest.raises(lumiro.dask.SettingsMismatchError) as refused:
            lumiro.dask.recognize_files(two_pages, out, client=client)
        assert [(os.path.basename(o), message in why) for o, why in refused.value.outputs] == \
            [("page0.txt", True)]
        reports = lumiro.dask.recognize_files(two_pages, out, client=client, redo=True)
    else:
        reports = lumiro.dask.recognize_files(two_pages, out, client=client)
    assert [(r.read, r.skipped) for r in reports] == [(True, False), (True, True)]
    assert outputs_of(out) == expected
    record = json.load(open(out / ".page0.txt.lumiro.json"))
    assert record["input"]["path"] == two_pages[0]
    assert record["settings"]["reading"] == lumiro.DEFAULT_READING


def test_a_worker_whose_weights_are_not_the_job_s_reads_nothing(two_pages, tmp_path):
    settings = lumiro.dask.Settings.of()._replace(weights_sha256="0" * 64)
    output = str(tmp_path / "page0.txt")
    report = lumiro.dask.recognize_file(two_pages[0], output, settings)
    assert not report.read and "not the weights the job was started with" in report.reason
    assert not os.path.exists(output) and not os.path.exists(lumiro.dask.record_path(output))


def test_the_command_refuses_outputs_made_otherwise_and_redoes_them(two_pages, tmp_path,
                                                                    command_output):
    out = tmp_path / "out"
    command = [sys.executable, "-m", "lumiro.dask", "-q", "--workers", "1", "-o", str(out)]
    first = subprocess.run(command + two_pages, capture_output=True, text=True)
    assert first.returncode == 0, first.stderr
    before = stamps(out)
    refused = subprocess.run(command + ["--reading", "exact"] + two_pages, capture_output=True,
                             text=True)
    assert refused.returncode == 2
    assert refused.stderr.startswith(f"lumiro-dask: {out}: 2 output(s) here were not made with "
                                     "this run's settings")
    assert "page0.txt: made with reading 'adaptive', now 'exact'" in refused.stderr
    assert "lumiro-dask --redo" in refused.stderr
    assert stamps(out) == before
    redone = subprocess.run(command + ["--reading", "exact", "--redo"] + two_pages,
                            capture_output=True, text=True)
    assert redone.returncode == 0, redone.stderr
    assert outputs_of(out) == {os.path.basename(p)[:-4] + ".txt":
                               command_output(p, reading="exact") for p in two_pages}


def test_a_page_that_cannot_be_decoded_is_reported_and_the_others_written(client, pdfs,
                                                                          tmp_path, capsys,
                                                                          lumiro_command):
    out = tmp_path / "out"
    mixed = str(pdfs["mixed"])
    report, = lumiro.dask.recognize_files([mixed], out, client=client)
    assert report.read and report.reason is None and report.damaged_pages == ()
    page, = report.failed_pages
    assert page.startswith(f"{mixed}[2]: rendered at 300 dpi, a page too large")
    done = subprocess.run([lumiro_command, "recognize", mixed], capture_output=True, text=True)
    assert outputs_of(out) == {"mixed.txt": done.stdout}
    # The command lists the page and exits with 1, the input's output written.
    status = lumiro.dask.main(["-q", "--scheduler", client.scheduler.address, "--format", "tsv",
                               "-o", str(out), mixed])
    assert status == 1
    assert capsys.readouterr().err == f"lumiro-dask: {page}\n"
    tsv = subprocess.run([lumiro_command, "recognize", "--format", "tsv", mixed],
                         capture_output=True, text=True).stdout
    assert outputs_of(out)["mixed.tsv"] == tsv
