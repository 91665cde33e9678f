"""Tests of train_lines.py: a run resumed from its checkpoint ends exactly
where one run without a stop ends (with the lines rescaled and moved by
the jitter too), a checkpoint of other settings is not resumed, and the
exported file records the data and settings and holds the values in the
order the C++ loader reads them, batch normalisation folded into the
convolutions; a run started from an exported file computes what that file
computes; the jitter's rescaling keeps the image at scale 1.

Needs PyTorch (Debian's python3-torch) and lumiro-lines, named by the
LUMIRO_LINES environment variable.
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import train_lines  # noqa: E402

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "train_lines.py")


def run(*args):
    return subprocess.run([sys.executable, TOOL, *args], check=True, capture_output=True, text=True)


class TrainLinesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.pack = os.path.join(cls.dir.name, "lines.pack")
        subprocess.run([os.environ["LUMIRO_LINES"], "render", "-o", cls.pack, "--pages", "4",
                        "--seed", "5", "--max-size", "12"], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def train(self, out, *extra):
        return run("train", "--data", self.pack, "--out", out, "--arch", "tiny", "--steps", "6",
                   "--batch", "4", "--threads", "1", "--report", "2", "--checkpoint-every", "2",
                   "--jitter", "0.1", *extra)

    def test_pack_holds_lines_of_the_network_height_with_texts(self):
        height, lines = train_lines.read_pack(self.pack)
        self.assertEqual(height, train_lines.SHAPE["height"])
        self.assertGreater(len(lines), 4)
        for image, text in lines:
            self.assertEqual(image.shape[0], height)
            self.assertTrue(text and text == " ".join(text.split()))
            self.assertTrue(train_lines.encode(text))
            self.assertLess(image.min(), 100)  # ink
            self.assertGreater(image[:, :2].mean(), 200)  # the margin is paper

    def test_resumed_run_ends_where_an_unbroken_one_ends(self):
        whole = os.path.join(self.dir.name, "whole")
        broken = os.path.join(self.dir.name, "broken")
        self.train(whole)
        self.train(broken, "--stop-after", "3")
        self.assertEqual(torch.load(os.path.join(broken, "checkpoint.pt"))["step"], 3)
        out = self.train(broken).stdout
        self.assertIn("resuming at step 3", out)
        a = torch.load(os.path.join(whole, "checkpoint.pt"))
        b = torch.load(os.path.join(broken, "checkpoint.pt"))
        self.assertEqual(a["step"], 6)
        self.assertEqual(b["step"], 6)
        for key in a["model"]:
            self.assertTrue(torch.equal(a["model"][key], b["model"][key]), key)
        self.assertEqual([h["loss"] for h in a["history"]], [h["loss"] for h in b["history"]])

        # Other settings do not resume that checkpoint.
        with self.assertRaises(subprocess.CalledProcessError) as refused:
            run("train", "--data", self.pack, "--out", whole, "--arch", "tiny", "--steps", "7",
                "--batch", "4", "--threads", "1")
        self.assertIn("other settings or data", refused.exception.stderr)

        # The exported file: its data and settings, then the values in the loader's order.
        model = os.path.join(self.dir.name, "tiny.lnn")
        run("export", "--checkpoint", os.path.join(whole, "checkpoint.pt"), "--out", model)
        data = open(model, "rb").read()
        end = data.index(b"\n", data.index(b"\nvalues ") + 1) + 1
        header = data[:end].decode().splitlines()
        info = {l.split(" ", 2)[1]: l.split(" ", 2)[2] for l in header if l.startswith("info ")}
        self.assertEqual(json.loads(info["data"])[0]["sha256"], train_lines.describe_pack(self.pack)["sha256"])
        self.assertEqual(json.loads(info["settings"])["seed"], 1)
        count = int(header[-1].split()[1])
        self.assertEqual(len(data) - end, 4 * count)
        # The first convolution with the batch normalisation after it folded in.
        m = a["model"]
        scale = (m["1.weight"] / (m["1.running_var"] + 1e-5).sqrt()).numpy()
        first = (m["0.weight"].numpy() * scale[:, None, None, None]).ravel().astype(np.float32)
        got = np.array(struct.unpack_from("<%df" % first.size, data, end), np.float32)
        np.testing.assert_allclose(got, first, rtol=1e-6, atol=1e-7)
        self.assertNotIn("layer bnorm", "\n".join(header))
        lstm = [k for k in a["model"] if k.endswith("bias_ih_l0")][0]
        bias = (a["model"][lstm] + a["model"][lstm.replace("ih", "hh")]).numpy()
        self.assertIn(bias.astype("<f4").tobytes(), data[end:])  # the two biases as one

    def test_a_run_started_from_an_exported_model_starts_where_it_ended(self):
        first = os.path.join(self.dir.name, "first")
        self.train(first)
        exported = os.path.join(self.dir.name, "first.lnn")
        run("export", "--checkpoint", os.path.join(first, "checkpoint.pt"), "--out", exported)
        second = os.path.join(self.dir.name, "second")
        run("train", "--data", self.pack, "--out", second, "--arch", "tiny", "--steps", "0",
            "--batch", "4", "--threads", "1", "--start-from", exported)
        again = os.path.join(self.dir.name, "second.lnn")
        run("export", "--checkpoint", os.path.join(second, "checkpoint.pt"), "--out", again)
        layers, values = train_lines.read_model(exported)
        layers2, values2 = train_lines.read_model(again)
        self.assertEqual(layers, layers2)
        np.testing.assert_allclose(values2, values, rtol=1e-5, atol=1e-6)
        settings = torch.load(os.path.join(second, "checkpoint.pt"))["settings"]
        self.assertEqual(settings["start_from"]["sha256"], train_lines.describe_pack(exported)["sha256"])
        # A file of other layers is refused.
        fixture = os.path.join(self.dir.name, "fixture")
        run("fixture", "--out", fixture)
        with self.assertRaises(subprocess.CalledProcessError) as refused:
            run("train", "--data", self.pack, "--out", os.path.join(self.dir.name, "third"),
                "--arch", "c16-32-48-l64-s4-bn", "--steps", "0", "--batch", "4", "--threads", "1",
                "--start-from", os.path.join(fixture, "tiny.lnn"))
        self.assertIn("do not match", refused.exception.stderr)

    def test_rescaling_keeps_an_image_at_scale_one_and_scales_about_the_baseline(self):
        _, lines = train_lines.read_pack(self.pack)
        image = lines[0][0]
        np.testing.assert_array_equal(train_lines.rescaled(image, 1.0, 0.0), image)
        wide = train_lines.rescaled(image, 1.25, 0.0)
        self.assertEqual(wide.shape, (image.shape[0], round(image.shape[1] * 1.25)))
        # Scaled about the baseline: the ink above it grows upwards.
        ink_rows = lambda im: np.nonzero(im.min(axis=1) < 128)[0]
        self.assertLessEqual(ink_rows(wide)[0], ink_rows(image)[0])
        down = train_lines.rescaled(image, 1.0, 2.0)
        np.testing.assert_array_equal(down[2:], image[:-2])


if __name__ == "__main__":
    unittest.main()
