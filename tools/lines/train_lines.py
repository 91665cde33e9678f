#!/usr/bin/python3
"""train_lines.py - trains Lumiro's line network (PyTorch, CPU) and exports it.

The network reads a line image (tools/lines/line_pack.h: 36 rows, the
x-height 12 rows, grey levels) column by column: convolutions over the image,
its columns as a sequence, a bidirectional LSTM, and per-frame scores for the
CTC blank, the space and the adaptive classes (engine/adaptive/adaptive_classes.h),
trained with CTC.  The product reads the exported file in C++
(nn/line_network.h); no Python runs at recognition time.

    train_lines.py train --data TRAIN.pack [--valid VALID.pack] --out DIR
                         [--steps N] [--threads T] [--seed S] [--arch ARCH]
    train_lines.py eval --checkpoint DIR/checkpoint.pt PACK...
    train_lines.py export --checkpoint DIR/checkpoint.pt --out MODEL.lnn
    train_lines.py fixture --out DIR     (the small model of the C++ tests)

`train` starts from nothing, or resumes from DIR/checkpoint.pt when it is
there; a run is a pure function of the data, the settings, the seed and the
thread count (the data's order comes from the seed and the step, not from
the run's history).  The checkpoint and the exported file record the data
(each pack's name, size and SHA-256) and the settings.  Checkpoints are
written under a temporary name and renamed, so an interrupted run leaves the
last one whole.
"""
import argparse
import hashlib
import json
import math
import os
import struct
import sys
import time

import numpy as np

PACK_MAGIC = b"LUMIRO-LINES\n"
MODEL_MAGIC = "lumiro-line-network"
MODEL_VERSION = 1

# The classes: CTC's blank, the space, then the adaptive classes in their
# order ("!" to "~", then the typographic and accented characters).
EXTRA_CLASSES = ("\u2018\u2019\u201C\u201D\u2013\u2014\u2022\u00A7\u00B6\u00A9\u00AE\u00B0"
                 "\u00E9\u00E8\u00EA\u00E0\u00E2\u00E7\u00F4\u00FC\u00F6\u00E4\u00F1\u00C9")
CLASSES = ["", " "] + [chr(c) for c in range(ord("!"), ord("~") + 1)] + list(EXTRA_CLASSES)
CLASS_INDEX = {c: i for i, c in enumerate(CLASSES) if i > 0}

# Architectures, as layer lists: conv IN OUT KH KW (same padding, stride 1),
# relu, maxpool KH KW (stride = kernel), columns (each column's channels x
# rows, channel-major, one frame), bilstm IN HIDDEN, linear IN OUT; and, in
# training only, bnorm CHANNELS (batch normalisation of the convolution
# before it, folded into that convolution's weights and bias when exported).
ARCHS = {
    # conv 16-32-48, frames every 2 columns, BiLSTM 96
    "c16-32-48-l96": [("conv", 1, 16, 3, 3), ("relu",), ("maxpool", 2, 2),
                      ("conv", 16, 32, 3, 3), ("relu",), ("maxpool", 2, 1),
                      ("conv", 32, 48, 3, 3), ("relu",), ("maxpool", 3, 1),
                      ("columns",), ("bilstm", 144, 96), ("linear", 192, len(CLASSES))],
    # the same with frames every 4 columns and a BiLSTM of 64: about a third of the work
    "c16-32-48-l64-s4": [("conv", 1, 16, 3, 3), ("relu",), ("maxpool", 2, 2),
                         ("conv", 16, 32, 3, 3), ("relu",), ("maxpool", 2, 2),
                         ("conv", 32, 48, 3, 3), ("relu",), ("maxpool", 3, 1),
                         ("columns",), ("bilstm", 144, 64), ("linear", 128, len(CLASSES))],
    # c16-32-48-l64-s4 with batch normalisation after every convolution
    # (folded into the convolution's weights when exported)
    "c16-32-48-l64-s4-bn": [("conv", 1, 16, 3, 3), ("bnorm", 16), ("relu",), ("maxpool", 2, 2),
                            ("conv", 16, 32, 3, 3), ("bnorm", 32), ("relu",), ("maxpool", 2, 2),
                            ("conv", 32, 48, 3, 3), ("bnorm", 48), ("relu",), ("maxpool", 3, 1),
                            ("columns",), ("bilstm", 144, 64), ("linear", 128, len(CLASSES))],
    # the same with frames every 2 columns (an "l" under three or four frames
    # instead of two): the same values, so either can start from the other
    "c16-32-48-l64-s2-bn": [("conv", 1, 16, 3, 3), ("bnorm", 16), ("relu",), ("maxpool", 2, 2),
                            ("conv", 16, 32, 3, 3), ("bnorm", 32), ("relu",), ("maxpool", 2, 1),
                            ("conv", 32, 48, 3, 3), ("bnorm", 48), ("relu",), ("maxpool", 3, 1),
                            ("columns",), ("bilstm", 144, 64), ("linear", 128, len(CLASSES))],
    # the C++ tests' small model (a batch normalisation to fold, too)
    "tiny": [("conv", 1, 3, 3, 3), ("bnorm", 3), ("relu",), ("maxpool", 2, 2),
             ("conv", 3, 4, 3, 3), ("relu",), ("maxpool", 3, 1),
             ("columns",), ("bilstm", 24, 5), ("linear", 10, len(CLASSES))],
}
SHAPE = {"height": 36, "x-height": 12.0, "baseline-row": 25.0, "margin": 0.5}


def read_pack(path):
    """The lines of a pack: (height, [(uint8 array height x width, text)])."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(PACK_MAGIC):
        raise SystemExit(f"{path}: not a line pack")
    pos = len(PACK_MAGIC)
    version, height, _, _ = struct.unpack_from("<4I", data, pos)
    pos += 16
    if version != 1 or not 8 <= height <= 256:
        raise SystemExit(f"{path}: pack version {version}, height {height} not understood")
    lines = []
    while pos < len(data):
        if pos + 8 > len(data):
            raise SystemExit(f"{path}: cut short")
        width, nbytes = struct.unpack_from("<2I", data, pos)
        pos += 8
        text = data[pos:pos + nbytes].decode("utf-8")
        pos += nbytes
        size = width * height
        if pos + size > len(data):
            raise SystemExit(f"{path}: cut short")
        image = np.frombuffer(data, np.uint8, size, pos).reshape(height, width) if width else None
        pos += size
        lines.append((image, text))
    return height, lines


def describe_pack(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return {"file": os.path.basename(path), "bytes": os.path.getsize(path), "sha256": h.hexdigest()}


def encode(text):
    return [CLASS_INDEX[c] for c in text if c in CLASS_INDEX]


def import_torch(threads):
    import torch
    torch.set_num_threads(threads)
    torch.set_num_interop_threads(1)
    torch.use_deterministic_algorithms(True)
    return torch


def build_model(torch, arch):
    nn = torch.nn

    class Columns(nn.Module):
        def forward(self, x):  # (N, C, H, W) -> (W, N, C * H), channel-major
            n, c, h, w = x.shape
            return x.reshape(n, c * h, w).permute(2, 0, 1)

    class BiLstm(nn.Module):
        def __init__(self, inputs, hidden):
            super().__init__()
            self.lstm = nn.LSTM(inputs, hidden, bidirectional=True)

        def forward(self, x):
            return self.lstm(x)[0]

    layers = []
    for part in arch:
        kind = part[0]
        if kind == "conv":
            layers.append(nn.Conv2d(part[1], part[2], (part[3], part[4]), padding=(part[3] // 2, part[4] // 2)))
        elif kind == "bnorm":
            layers.append(nn.BatchNorm2d(part[1]))
        elif kind == "relu":
            layers.append(nn.ReLU())
        elif kind == "maxpool":
            layers.append(nn.MaxPool2d((part[1], part[2])))
        elif kind == "columns":
            layers.append(Columns())
        elif kind == "bilstm":
            layers.append(BiLstm(part[1], part[2]))
        elif kind == "linear":
            layers.append(nn.Linear(part[1], part[2]))
        else:
            raise ValueError(kind)
    return nn.Sequential(*layers)


def column_stride(arch):
    stride = 1
    for part in arch:
        if part[0] == "maxpool":
            stride *= part[2]
    return stride


def to_input(image):
    """A line image as the network's input: ink 1, paper 0."""
    return (255.0 - image.astype(np.float32)) / 255.0


def make_batch(torch, lines, stride):
    width = max(im.shape[1] for im, _ in lines)
    width = (width + stride - 1) // stride * stride
    height = lines[0][0].shape[0]
    x = np.zeros((len(lines), 1, height, width), np.float32)
    targets, target_lengths, frames = [], [], []
    for i, (im, text) in enumerate(lines):
        x[i, 0, :, :im.shape[1]] = to_input(im)
        t = encode(text)
        targets += t
        target_lengths.append(len(t))
        frames.append(max(1, im.shape[1] // stride))
    return (torch.from_numpy(x), torch.tensor(targets, dtype=torch.long),
            torch.tensor(target_lengths, dtype=torch.long), torch.tensor(frames, dtype=torch.long))


def rescaled(image, scale, shift):
    """The line image scaled by `scale` about the baseline row's left end and
    moved down `shift` rows, bilinear, paper outside: a line as the layout
    cuts it when it measures the x-height `1 / scale` times too large (or
    the baseline `shift` rows off)."""
    height, width = image.shape
    out_width = max(1, int(round(width * scale)))
    base = SHAPE["baseline-row"]
    ys = (np.arange(height, dtype=np.float64) + 0.5 - shift - base) / scale + base - 0.5
    xs = (np.arange(out_width, dtype=np.float64) + 0.5) / scale - 0.5
    y0 = np.floor(ys).astype(np.int64)
    x0 = np.floor(xs).astype(np.int64)
    fy = (ys - y0)[:, None]
    fx = (xs - x0)[None, :]
    padded = np.full((height + 2, width + 2), 255.0)
    padded[1:-1, 1:-1] = image
    yi = np.clip(y0 + 1, 0, height)[:, None]
    xi = np.clip(x0 + 1, 0, width)[None, :]
    yj = np.clip(y0 + 2, 0, height + 1)[:, None]
    xj = np.clip(x0 + 2, 0, width + 1)[None, :]
    v = ((1 - fy) * ((1 - fx) * padded[yi, xi] + fx * padded[yi, xj]) +
         fy * ((1 - fx) * padded[yj, xi] + fx * padded[yj, xj]))
    return np.clip(np.rint(v), 0, 255).astype(np.uint8)


def jittered(lines, amount, rng):
    """Each line rescaled by a factor within exp(+-amount) and moved up or
    down by up to `amount` x-heights."""
    if amount <= 0:
        return lines
    out = []
    for image, text in lines:
        scale = math.exp(rng.uniform(-amount, amount))
        shift = rng.uniform(-amount, amount) * SHAPE["x-height"]
        out.append((rescaled(image, scale, shift), text))
    return out


def read_model(path):
    """An exported file's layers (training's names, bnorm absent) and values."""
    with open(path, "rb") as f:
        data = f.read()
    layers, pos = [], 0
    while True:
        end = data.index(b"\n", pos)
        line = data[pos:end].decode("utf-8")
        pos = end + 1
        if line.startswith("layer "):
            fields = line.split()[1:]
            layers.append((fields[0],) + tuple(int(v) for v in fields[1:]))
        elif line.startswith("values "):
            count = int(line.split()[1])
            break
    values = np.frombuffer(data, "<f4", count, pos).astype(np.float32)
    if pos + 4 * count != len(data):
        raise SystemExit(f"{path}: {len(data) - pos} bytes of values, the header says {count} values")
    return layers, values


def start_from_model(torch, model, arch, path, calibration):
    """Sets the model's values from an exported file of the same layers
    (poolings may differ: they hold no values).  The file's convolutions
    have their batch normalisation folded in; each batch normalisation here
    is set to give back what it is given on the calibration batch (its
    statistics measured there), so the model starts computing what the
    file computes."""
    file_layers, values = read_model(path)
    mine = [p for p in arch if p[0] in ("conv", "bilstm", "linear")]
    theirs = [p for p in file_layers if p[0] in ("conv", "bilstm", "linear")]
    if mine != theirs:
        raise SystemExit(f"{path}: layers {theirs} do not match the architecture's {mine}")
    pos = 0

    def take(shape):
        nonlocal pos
        n = int(np.prod(shape))
        t = torch.from_numpy(values[pos:pos + n].reshape(shape).copy())
        pos += n
        return t

    layers = list(zip(arch, model))
    with torch.no_grad():
        for part, layer in layers:
            if part[0] in ("conv", "linear"):
                layer.weight.copy_(take(tuple(layer.weight.shape)))
                layer.bias.copy_(take(tuple(layer.bias.shape)))
            elif part[0] == "bilstm":
                lstm = layer.lstm
                for suffix in ("", "_reverse"):
                    getattr(lstm, "weight_ih_l0" + suffix).copy_(take(tuple(lstm.weight_ih_l0.shape)))
                    getattr(lstm, "weight_hh_l0" + suffix).copy_(take(tuple(lstm.weight_hh_l0.shape)))
                    getattr(lstm, "bias_ih_l0" + suffix).copy_(take(tuple(lstm.bias_ih_l0.shape)))
                    getattr(lstm, "bias_hh_l0" + suffix).zero_()
        # Each batch normalisation the identity on the calibration batch.
        x = calibration
        for part, layer in layers:
            if part[0] == "bnorm":
                mean = x.mean(dim=(0, 2, 3))
                var = x.var(dim=(0, 2, 3), unbiased=False)
                layer.running_mean.copy_(mean)
                layer.running_var.copy_(var)
                layer.weight.copy_((var + layer.eps).sqrt())
                layer.bias.copy_(mean)
            if part[0] == "columns":
                break
            x = layer(x) if part[0] != "bnorm" else x
    if pos != values.size:
        raise SystemExit(f"{path}: {values.size} values, the architecture takes {pos}")


def batches_of_epoch(lines, batch, seed, epoch):
    """The epoch's batches: a shuffle, then within runs of 50 batches the lines
    sorted by width (little padding), the batches in shuffled order."""
    rng = np.random.default_rng([seed, epoch])
    order = rng.permutation(len(lines))
    chunk = batch * 50
    out = []
    for start in range(0, len(order), chunk):
        part = sorted(order[start:start + chunk], key=lambda i: lines[i][0].shape[1])
        out += [part[k:k + batch] for k in range(0, len(part), batch)]
    perm = rng.permutation(len(out))
    return [out[i] for i in perm]


def greedy(scores):
    """Best path: the classes of the frames, repeats merged, blanks dropped."""
    best = scores.argmax(axis=1)
    text, last = [], 0
    for k in best:
        if k != last and k != 0:
            text.append(CLASSES[k])
        last = k
    return "".join(text)


NORMALISE = str.maketrans({"\u2018": "'", "\u2019": "'", "\u201C": '"', "\u201D": '"',
                           "\u2013": "-", "\u2014": "-"})


def normalised(text):
    return " ".join(text.translate(NORMALISE).split())


def edit_distance(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def evaluate(torch, model, lines, stride, limit=None, batch=16):
    """Pooled character error (white space collapsed, curly quotes and dashes
    as ASCII) in percent, with the worst lines."""
    model.eval()
    edits = chars = 0
    worst = []
    items = lines[:limit] if limit else lines
    with torch.no_grad():
        for start in range(0, len(items), batch):
            group = items[start:start + batch]
            readable = [(im, t) for im, t in group if im is not None]
            outs = {}
            if readable:
                order = sorted(range(len(readable)), key=lambda i: readable[i][0].shape[1])
                for k in range(0, len(order), batch):
                    part = [readable[i] for i in order[k:k + batch]]
                    x, _, _, frames = make_batch(torch, part, stride)
                    y = model(x).numpy()
                    for j, i in enumerate(order[k:k + batch]):
                        outs[i] = greedy(y[:frames[j], j, :])
            r = 0
            for im, truth in group:
                got = ""
                if im is not None:
                    got = outs[r]
                    r += 1
                t, g = normalised(truth), normalised(got)
                e = edit_distance(t, g)
                edits += e
                chars += len(t)
                worst.append((e, t, g))
    model.train()
    worst.sort(key=lambda w: -w[0])
    return 100.0 * edits / max(1, chars), worst[:10]


def save_atomically(torch, obj, path):
    tmp = path + ".tmp"
    torch.save(obj, tmp)
    os.replace(tmp, path)


def train(args):
    torch = import_torch(args.threads)
    os.makedirs(args.out, exist_ok=True)
    ckpt_path = os.path.join(args.out, "checkpoint.pt")
    settings = {"arch": args.arch, "steps": args.steps, "batch": args.batch, "rate": args.rate,
                "final_rate": args.final_rate, "seed": args.seed, "threads": args.threads,
                "clip": args.clip, "shape": SHAPE}
    if args.jitter > 0:
        settings["jitter"] = args.jitter
    if args.start_from:
        settings["start_from"] = describe_pack(args.start_from)
    data = [describe_pack(p) for p in args.data]
    state = None
    if os.path.exists(ckpt_path):
        state = torch.load(ckpt_path)
        if state["settings"] != settings or state["data"] != data:
            raise SystemExit(f"{ckpt_path}: made with other settings or data; use another --out")
        print(f"resuming at step {state['step']}", flush=True)
    lines = []
    for p in args.data:
        height, ls = read_pack(p)
        if height != SHAPE["height"]:
            raise SystemExit(f"{p}: lines {height} rows high, the network reads {SHAPE['height']}")
        lines += [(im, t) for im, t in ls if im is not None and encode(t)]
    arch = ARCHS[args.arch]
    stride = column_stride(arch)
    # A line whose text needs more frames than it has cannot be learnt.
    lines = [(im, t) for im, t in lines if len(encode(t)) * 2 <= im.shape[1] // stride]
    valid = []
    for p in args.valid or []:
        valid += read_pack(p)[1]
    torch.manual_seed(args.seed)
    model = build_model(torch, arch)
    if args.start_from and not state:
        rng = np.random.default_rng([args.seed, 1 << 20])
        sample = [lines[i] for i in rng.permutation(len(lines))[:4 * args.batch]]
        x = make_batch(torch, sample, stride)[0]
        start_from_model(torch, model, arch, args.start_from, x)
    optimiser = torch.optim.Adam(model.parameters(), lr=args.rate)
    step = 0
    history = []
    losses = []  # of the steps since the last report
    if state:
        model.load_state_dict(state["model"])
        optimiser.load_state_dict(state["optimiser"])
        step = state["step"]
        history = state["history"]
        losses = state["losses"]
    ctc = torch.nn.CTCLoss(blank=0, zero_infinity=True)
    per_epoch = math.ceil(len(lines) / args.batch)
    print(f"{len(lines)} training lines, {per_epoch} batches an epoch, "
          f"{sum(p.numel() for p in model.parameters())} parameters", flush=True)
    started = time.time()

    def checkpoint():
        save_atomically(torch, {"settings": settings, "data": data, "step": step,
                                "model": model.state_dict(), "optimiser": optimiser.state_dict(),
                                "history": history, "losses": losses, "classes": CLASSES}, ckpt_path)

    stop = min(args.steps, step + args.stop_after) if args.stop_after > 0 else args.steps
    while step < stop:
        epoch, k = divmod(step, per_epoch)
        batch_ids = batches_of_epoch(lines, args.batch, args.seed, epoch)[k]
        # Cosine decay from rate to final_rate over the run.
        rate = args.final_rate + 0.5 * (args.rate - args.final_rate) * (1 + math.cos(math.pi * step / args.steps))
        for g in optimiser.param_groups:
            g["lr"] = rate
        batch_lines = jittered([lines[i] for i in batch_ids], args.jitter,
                               np.random.default_rng([args.seed, step, 2]))
        batch_lines = [(im, t) for im, t in batch_lines if len(encode(t)) * 2 <= im.shape[1] // stride]
        x, targets, target_lengths, frames = make_batch(torch, batch_lines, stride)
        logits = model(x)
        loss = ctc(logits.log_softmax(2), targets, frames, target_lengths)
        optimiser.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(model.parameters(), args.clip)
        optimiser.step()
        losses.append(loss.item())
        step += 1
        if step % args.report == 0 or step == args.steps:
            entry = {"step": step, "epoch": step / per_epoch, "loss": float(np.mean(losses)),
                     "rate": rate, "seconds": round(time.time() - started, 1)}
            if valid:
                entry["valid_cer"], _ = evaluate(torch, model, valid, stride, limit=args.valid_lines)
            history.append(entry)
            losses.clear()
            print(json.dumps(entry), flush=True)
        if step % args.checkpoint_every == 0 or step == args.steps:
            checkpoint()
    checkpoint()


def load_checkpoint(torch, path):
    state = torch.load(path)
    model = build_model(torch, ARCHS[state["settings"]["arch"]])
    model.load_state_dict(state["model"])
    model.eval()
    return state, model


def cmd_eval(args):
    torch = import_torch(args.threads)
    state, model = load_checkpoint(torch, args.checkpoint)
    stride = column_stride(ARCHS[state["settings"]["arch"]])
    for p in args.packs:
        _, lines = read_pack(p)
        t0 = time.time()
        cer, worst = evaluate(torch, model, lines, stride)
        print(f"{p}: {len(lines)} lines, character error {cer:.2f}% ({time.time() - t0:.1f} s)")
        for e, t, g in worst[:args.worst]:
            print(f"  {e:3d}  {t!r}\n       {g!r}")


def write_model(path, arch, tensors, info):
    """Lumiro's line network file (nn/line_network.h)."""
    arch = [part for part in arch if part[0] != "bnorm"]
    lines = [f"{MODEL_MAGIC} {MODEL_VERSION}",
             f"height {SHAPE['height']}", f"x-height {SHAPE['x-height']}",
             f"baseline-row {SHAPE['baseline-row']}", f"margin {SHAPE['margin']}",
             f"classes {len(CLASSES)}"]
    lines += ["class blank"] + [f"class {c.encode('utf-8').hex()}" for c in CLASSES[1:]]
    for part in arch:
        lines.append("layer " + " ".join(str(v) for v in part))
    for key, value in info:
        value = " ".join(str(value).split())[:900]
        lines.append(f"info {key} {value}")
    values = np.concatenate([np.asarray(t, np.float32).ravel() for t in tensors]) if tensors else np.zeros(0, np.float32)
    lines.append(f"values {values.size}")
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(("\n".join(lines) + "\n").encode("utf-8"))
        f.write(values.astype("<f4").tobytes())
    os.replace(tmp, path)


def torch_sqrt(t):
    return t.sqrt()


def model_tensors(model, arch):
    """The parameters in the file's order: conv weight [out][in][kh][kw] and
    bias; per LSTM direction W_ih [4H][in], W_hh [4H][H], b_ih + b_hh (gates
    i, f, g, o); linear weight [out][in] and bias."""
    tensors = []
    layers = list(zip(arch, model))
    for k, (part, layer) in enumerate(layers):
        if part[0] == "conv" and k + 1 < len(layers) and layers[k + 1][0][0] == "bnorm":
            # y = gamma (conv(x) - mean) / sqrt(var + eps) + beta, as one convolution
            bn = layers[k + 1][1]
            scale = (bn.weight / torch_sqrt(bn.running_var + bn.eps)).detach().numpy()
            weight = layer.weight.detach().numpy() * scale[:, None, None, None]
            bias = (layer.bias.detach().numpy() - bn.running_mean.numpy()) * scale + bn.bias.detach().numpy()
            tensors += [weight, bias]
        elif part[0] in ("conv", "linear"):
            tensors += [layer.weight.detach().numpy(), layer.bias.detach().numpy()]
        elif part[0] == "bilstm":
            lstm = layer.lstm
            for suffix in ("", "_reverse"):
                tensors += [getattr(lstm, "weight_ih_l0" + suffix).detach().numpy(),
                            getattr(lstm, "weight_hh_l0" + suffix).detach().numpy(),
                            (getattr(lstm, "bias_ih_l0" + suffix) + getattr(lstm, "bias_hh_l0" + suffix)).detach().numpy()]
    return tensors


def cmd_export(args):
    torch = import_torch(1)
    state, model = load_checkpoint(torch, args.checkpoint)
    arch = ARCHS[state["settings"]["arch"]]
    last = state["history"][-1] if state["history"] else {}
    info = [("arch", state["settings"]["arch"]), ("settings", json.dumps(state["settings"], sort_keys=True)),
            ("data", json.dumps(state["data"], sort_keys=True)), ("step", state["step"]),
            ("last", json.dumps(last, sort_keys=True)), ("torch", torch.__version__)]
    write_model(args.out, arch, model_tensors(model, arch), info)
    print(f"{args.out}: {os.path.getsize(args.out)} bytes")


def cmd_fixture(args):
    """A small random model, an input and the framework's outputs for it:
    the C++ forward pass must give the same (tests/data/lines/)."""
    torch = import_torch(1)
    torch.manual_seed(20270104)
    arch = ARCHS["tiny"]
    model = build_model(torch, arch)
    with torch.no_grad():  # weights large enough that every unit works
        for p in model.parameters():
            p.mul_(3.0)
        for m in model.modules():  # statistics of its own for the batch normalisation to fold
            if isinstance(m, torch.nn.BatchNorm2d):
                m.running_mean.uniform_(-0.5, 0.5)
                m.running_var.uniform_(0.5, 2.0)
                m.weight.uniform_(0.5, 1.5)
                m.bias.uniform_(-0.3, 0.3)
    model.eval()
    os.makedirs(args.out, exist_ok=True)
    rng = np.random.default_rng(7)
    height, width = SHAPE["height"], 23  # odd: the pooling drops a column
    image = np.full((height, width), 255, np.uint8)
    image[8:30, 3:6] = 0
    image[14:26, 9:19] = rng.integers(0, 256, (12, 10), dtype=np.uint8)
    image[20, :] = 40
    write_model(os.path.join(args.out, "tiny.lnn"), arch, model_tensors(model, arch),
                [("arch", "tiny"), ("note", "random weights: the C++ tests' fixture")])
    with open(os.path.join(args.out, "tiny_input.pgm"), "wb") as f:
        f.write(f"P5\n{width} {height}\n255\n".encode() + image.tobytes())
    with torch.no_grad():
        x = torch.from_numpy(to_input(image)[None, None])
        y = model(x)[:, 0, :].numpy()  # frames x classes
    with open(os.path.join(args.out, "tiny_expected.txt"), "w") as f:
        f.write(f"{y.shape[0]} {y.shape[1]}\n")
        for row in y:
            f.write(" ".join(f"{v:.9g}" for v in row) + "\n")
    print(f"{args.out}: tiny.lnn, tiny_input.pgm, tiny_expected.txt ({y.shape[0]} frames)")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = ap.add_subparsers(dest="command", required=True)
    t = sub.add_parser("train")
    t.add_argument("--data", nargs="+", required=True)
    t.add_argument("--valid", nargs="*")
    t.add_argument("--valid-lines", type=int, default=400)
    t.add_argument("--out", required=True)
    t.add_argument("--arch", default="c16-32-48-l64-s4-bn", choices=sorted(ARCHS))
    t.add_argument("--steps", type=int, default=20000)
    t.add_argument("--batch", type=int, default=64)
    t.add_argument("--rate", type=float, default=1e-3)
    t.add_argument("--final-rate", type=float, default=5e-5)
    t.add_argument("--clip", type=float, default=5.0)
    t.add_argument("--seed", type=int, default=1)
    t.add_argument("--threads", type=int, default=8)
    t.add_argument("--jitter", type=float, default=0.0,
                   help="rescale each training line by up to this share and move it up or down "
                        "by up to this share of the x-height (the layout's x-height and baseline errors)")
    t.add_argument("--start-from", help="an exported model of the same layers to start from")
    t.add_argument("--report", type=int, default=200)
    t.add_argument("--checkpoint-every", type=int, default=500)
    t.add_argument("--stop-after", type=int, default=0,
                   help="stop (with a checkpoint) after this many steps of this run")
    e = sub.add_parser("eval")
    e.add_argument("--checkpoint", required=True)
    e.add_argument("--threads", type=int, default=8)
    e.add_argument("--worst", type=int, default=5)
    e.add_argument("packs", nargs="+")
    x = sub.add_parser("export")
    x.add_argument("--checkpoint", required=True)
    x.add_argument("--out", required=True)
    f = sub.add_parser("fixture")
    f.add_argument("--out", required=True)
    args = ap.parse_args()
    {"train": train, "eval": cmd_eval, "export": cmd_export, "fixture": cmd_fixture}[args.command](args)


if __name__ == "__main__":
    main()
