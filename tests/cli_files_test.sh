#!/usr/bin/env bash
# Files through the `lumiro` command: the weights come from -w or from the
# shipped file beside the executable, never from the input's or the current
# directory; an import interrupted by a signal leaves no temporary file, and
# one left by a killed process is removed by the next import; a result file
# that is not a regular file is refused without blocking; `lumiro-dev train
# -o` replaces its file only when the new weights are complete.  LUMIRO
# names the binary, LUMIRO_DEV the developer tool.
set -u
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" TMPDIR="$tmp/private"
mkdir -p "$HOME" "$TMPDIR"
command -v python3 >/dev/null || { echo "cli_files_test: python3 is required"; exit 1; }

# expect STATUS DESCRIPTION -- COMMAND...: runs COMMAND (stdout to
# $tmp/out, stderr to $tmp/err) and checks its exit status.
expect() {
  local want=$1 what=$2; shift 3
  "$@" >"$tmp/out" 2>"$tmp/err"
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: exit $got, expected $want"; sed 's/^/  stderr: /' "$tmp/err"; fail=1
  fi
}
# same FILE1 FILE2 DESCRIPTION / differ FILE1 FILE2 DESCRIPTION
same() { cmp -s "$1" "$2" || { echo "FAIL: $3: outputs differ"; fail=1; }; }
differ() { cmp -s "$1" "$2" && { echo "FAIL: $3: outputs are the same"; fail=1; }; }
# only DIR NAME...: DIR holds exactly the NAMEs.
only() {
  local dir=$1; shift
  local got want
  got=$(ls -A "$dir" | sort | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' ' ')
  [ "$got" = "$want" ] || { echo "FAIL: $dir holds '$got', expected '$want'"; fail=1; }
}

# A text image page with a few letter-sized shapes: a ring, a bar, a cross.
python3 - "$tmp/page.txt" <<'PYTHON'
import sys
h, w = 48, 96
ink = set()
for r in range(8, 38):
    for c in range(8, 30):
        if r < 11 or r > 34 or c < 11 or c > 26: ink.add((r, c))
for r in range(8, 38):
    for c in range(40, 44): ink.add((r, c))
for k in range(0, 26):
    for d in range(3): ink.update({(10 + k, 56 + k + d), (10 + k, 82 - k + d)})
open(sys.argv[1], 'w').write('%d\n%d\n' % (h, w) + ''.join(
    ''.join('00 ' if (r, c) in ink else 'FF ' for c in range(w)) + '\n' for r in range(h)))
PYTHON
# Weights that read every character as x: only x's output has a bias.
python3 - "$tmp/x.nn" <<'PYTHON'
import sys
i, h, o = 336, 205, 75
rows = [' '.join(['0'] * (i + 1)) for _ in range(h)]
rows += [' '.join(['0'] * h + ['12' if k == ord('x') - ord('0') else '-12']) for k in range(o)]
open(sys.argv[1], 'w').write('%d %d %d\n' % (i, h, o) + '\n'.join(rows) + '\n')
PYTHON

# --- Which weights are read ---------------------------------------------
shipped=$(realpath -m "$(dirname "$(realpath "$LUMIRO")")/../share/lumiro/weights.nn")
[ -f "$shipped" ] || { echo "FAIL: no shipped weights at $shipped"; fail=1; }
mkdir -p "$tmp/input" "$tmp/cwd"
cp "$tmp/page.txt" "$tmp/input/page.txt"
expect 0 "recognize with the shipped weights" -- "$LUMIRO" recognize --reading exact -w "$shipped" "$tmp/page.txt"
cp "$tmp/out" "$tmp/shipped.out"
expect 0 "recognize with the x weights" -- "$LUMIRO" recognize --reading exact -w "$tmp/x.nn" "$tmp/page.txt"
cp "$tmp/out" "$tmp/x.out"
differ "$tmp/shipped.out" "$tmp/x.out" "the x weights and the shipped weights on the page"
# A weights.nn planted in the input's directory and in the current directory.
cp "$tmp/x.nn" "$tmp/input/weights.nn"
cp "$tmp/x.nn" "$tmp/cwd/weights.nn"
expect 0 "recognize beside planted weights" -- \
  env -C "$tmp/cwd" "$(realpath "$LUMIRO")" recognize --reading exact -v "$tmp/input/page.txt"
same "$tmp/out" "$tmp/shipped.out" "planted weights must be ignored"
grep -qxF "lumiro recognize: weights $shipped" "$tmp/err" ||
  { echo "FAIL: -v does not name $shipped"; sed 's/^/  stderr: /' "$tmp/err"; fail=1; }
expect 0 "recognize -w beside planted weights" -- \
  env -C "$tmp/cwd" "$(realpath "$LUMIRO")" recognize --reading exact -v -w "$tmp/x.nn" "$tmp/input/page.txt"
same "$tmp/out" "$tmp/x.out" "-w wins"
grep -qxF "lumiro recognize: weights $tmp/x.nn" "$tmp/err" || { echo "FAIL: -v does not name -w's file"; fail=1; }
# An installed layout: bin/lumiro reads ../share/lumiro/weights.nn.
mkdir -p "$tmp/prefix/bin" "$tmp/prefix/share/lumiro"
cp "$LUMIRO" "$tmp/prefix/bin/lumiro"
cp "$tmp/x.nn" "$tmp/prefix/share/lumiro/weights.nn"
expect 0 "an installed lumiro" -- "$tmp/prefix/bin/lumiro" recognize --reading exact -v "$tmp/page.txt"
same "$tmp/out" "$tmp/x.out" "an installed lumiro reads its own shipped weights"
contains_err="lumiro recognize: weights $tmp/prefix/share/lumiro/weights.nn"
grep -qxF "$contains_err" "$tmp/err" || { echo "FAIL: -v does not say '$contains_err'"; fail=1; }
rm "$tmp/prefix/share/lumiro/weights.nn"
expect 1 "an installed lumiro without its weights" -- "$tmp/prefix/bin/lumiro" recognize --reading exact "$tmp/page.txt"
grep -qF "$tmp/prefix/share/lumiro/weights.nn" "$tmp/err" ||
  { echo "FAIL: a missing shipped weights file is not named"; fail=1; }

# --- A result file that is not a regular file ---------------------------
mkfifo "$tmp/fifo"
expect 1 "-o names a FIFO" -- timeout 60 "$LUMIRO" recognize --reading exact -o "$tmp/fifo" "$tmp/page.txt"
grep -qF "$tmp/fifo: not a regular file" "$tmp/err" ||
  { echo "FAIL: a FIFO result file is not refused by name"; sed 's/^/  stderr: /' "$tmp/err"; fail=1; }

# --- Destinations that cannot be written ------------------------------
# Refused with the system's reason before any page is read, nothing left
# behind.  Permissions do not stop root: the commands then run as nobody.
as_user=()
if [ "$(id -u)" = 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
dest="$tmp/dest"
mkdir -p "$dest/ro" "$dest/open"
printf 'kept\n' > "$dest/ro/kept.txt"
printf 'kept\n' > "$dest/open/ro.txt"
chmod 444 "$dest/open/ro.txt"
chmod 555 "$dest/ro"
chmod 777 "$dest/open"
chmod 755 "$tmp" "$dest"
: > "$dest/plain"
cp "$tmp/page.txt" "$dest/page.txt"
chmod 644 "$dest/page.txt"
while IFS='|' read -r what args message; do
  read -r -a argv <<<"$args"
  expect 1 "$what" -- "${as_user[@]}" "$LUMIRO" recognize --reading exact "${argv[@]}" "$dest/page.txt"
  grep -qF "$message" "$tmp/err" ||
    { echo "FAIL: $what: no message '$message'"; sed 's/^/  stderr: /' "$tmp/err"; fail=1; }
  [ -s "$tmp/out" ] && { echo "FAIL: $what: a page was read"; fail=1; }
done <<ROWS
-o in a read-only directory|-o $dest/ro/new.txt|$dest/ro/new.txt: cannot be written in $dest/ro: Permission denied
-o over a file of a read-only directory|-o $dest/ro/kept.txt|cannot be written in $dest/ro: Permission denied
-a to a read-only file|-a -o $dest/open/ro.txt|$dest/open/ro.txt: cannot be written: Permission denied
--outdir in a read-only directory|--outdir $dest/ro/out|$dest/ro/out: cannot be made a directory: Permission denied
--outdir that is read-only|--outdir $dest/ro|$dest/ro: cannot be written in: Permission denied
--outdir under a file|--outdir $dest/plain/out|$dest/plain/out: cannot be made a directory: Not a directory
ROWS
[ "$(cat "$dest/ro/kept.txt")" = kept ] && [ "$(cat "$dest/open/ro.txt")" = kept ] &&
  [ "$(ls -A "$dest/ro" "$dest/open" | tr '\n' ' ')" = "$dest/open: ro.txt  $dest/ro: kept.txt " ] ||
  { echo "FAIL: a refused destination was changed: $(ls -A "$dest/ro" "$dest/open" | tr '\n' ' ')"; fail=1; }
chmod 755 "$dest/ro"

# --- Temporaries of the import ------------------------------------------
# bmp FILE WIDTH HEIGHT: an 8-bit grey page, white with a black band.
bmp() {
  python3 - "$@" <<'PYTHON'
import struct, sys
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
stride = (w + 3) // 4 * 4
row, band = b'\xff' * stride, b'\x00' * 64 + b'\xff' * (stride - 64)
pixels = b''.join(band if y % 97 < 8 else row for y in range(h))
palette = b''.join(bytes([i, i, i, 0]) for i in range(256))
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 0, len(pixels), 0, 0, 256, 0)
head = struct.pack('<2sIHHI', b'BM', 1078 + len(pixels), 0, 0, 1078)
open(path, 'wb').write(head + info + palette + pixels)
PYTHON
}
bmp "$tmp/small.bmp" 64 48
big_width=8192 big_height=6144
bmp "$tmp/big.bmp" $big_width $big_height

# Stale temporaries: a dead process's is removed, a running one's and other
# names are kept.
mkdir -p "$tmp/stale"
dead=$(sh -c 'echo $$')
: > "$tmp/stale/charx.txt.tmp.$dead.0"
: > "$tmp/stale/charx.txt.tmp.$$.1"
: > "$tmp/stale/charx.txt.tmp.notes"
expect 0 "import beside stale temporaries" -- "$LUMIRO" import "$tmp/small.bmp" "$tmp/stale"
only "$tmp/stale" charx.txt "charx.txt.tmp.$$.1" charx.txt.tmp.notes

# interrupt SIGNAL DESCRIPTION DIR -- COMMAND...: starts COMMAND, waits until
# it has a file open in DIR (the text image being written), sends SIGNAL,
# and checks that DIR holds nothing afterwards, or only a complete charx.txt
# when the signal came after the rename.
interrupt() {
  local sig=$1 what=$2 dir=$3; shift 4
  mkdir -p "$dir"
  env --default-signal "$@" >/dev/null 2>&1 &
  local pid=$! writing=0
  for _ in $(seq 2000); do
    if readlink /proc/$pid/fd/* 2>/dev/null | grep -qF -- "$dir/"; then writing=1; break; fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.005
  done
  kill -"$sig" $pid 2>/dev/null
  local status
  { wait $pid; status=$?; } 2>/dev/null
  if [ $writing = 0 ] || [ $status = 0 ]; then
    echo "FAIL: $what: not interrupted while writing (exit $status, seen writing: $writing)"; fail=1
  fi
  if [ -f "$dir/charx.txt" ] && [ "$(stat -c %s "$dir/charx.txt")" = "$big_text_bytes" ]; then
    only "$dir" charx.txt
  else
    only "$dir"
  fi
}
big_text_bytes=$((${#big_height} + 1 + ${#big_width} + 1 + big_height * (3 * big_width + 1)))
interrupt TERM "import, SIGTERM" "$tmp/term" -- "$LUMIRO" import "$tmp/big.bmp" "$tmp/term"
interrupt INT "import, SIGINT" "$tmp/int" -- "$LUMIRO" import "$tmp/big.bmp" "$tmp/int"
interrupt PIPE "import, SIGPIPE" "$tmp/pipe" -- "$LUMIRO" import "$tmp/big.bmp" "$tmp/pipe"
interrupt KILL "import, SIGKILL" "$tmp/kill" -- "$LUMIRO" import "$tmp/big.bmp" "$tmp/kill"
interrupt TERM "recognize --workdir, SIGTERM" "$tmp/workdir" -- \
  "$LUMIRO" recognize --reading exact --workdir "$tmp/workdir" "$tmp/big.bmp"
only "$TMPDIR"

# --- lumiro-dev train -o --------------------------------------------------
# A training whose weights file cannot grow past 100 KB: the save fails (or,
# with SIGXFSZ at its default, the process dies while saving), and the old
# weights stay whole.
mkdir -p "$tmp/weights"
cp "$tmp/x.nn" "$tmp/weights/w.nn"
train=(train -o "$tmp/weights/w.nn" --pages 1 --heldout-pages 0 --epochs 1 --fonts liberation --sizes 12
       --max-per-class 20 --min-per-class 1)
expect 1 "train -o, the save fails" -- bash -c 'ulimit -f 100; trap "" XFSZ; exec "$0" "$@"' "$LUMIRO_DEV" "${train[@]}"
contains_err="$tmp/weights/w.nn: cannot be written: File too large"
grep -qF "$contains_err" "$tmp/err" || { echo "FAIL: train -o does not say '$contains_err'"; fail=1; }
only "$tmp/weights" w.nn
cmp -s "$tmp/x.nn" "$tmp/weights/w.nn" || { echo "FAIL: a failed train -o changed the old weights"; fail=1; }
expect 153 "train -o, killed while saving" -- bash -c 'ulimit -f 100; "$0" "$@"; exit $?' "$LUMIRO_DEV" "${train[@]}"
cmp -s "$tmp/x.nn" "$tmp/weights/w.nn" || { echo "FAIL: a killed train -o changed the old weights"; fail=1; }
expect 0 "train -o" -- "$LUMIRO_DEV" "${train[@]}"
cmp -s "$tmp/x.nn" "$tmp/weights/w.nn" && { echo "FAIL: train -o did not replace the weights"; fail=1; }
expect 0 "test of the new weights" -- "$LUMIRO_DEV" test "$tmp/weights/w.nn" --pages 1 --fonts liberation --sizes 12

if [ $fail = 0 ]; then echo "cli_files_test: all passed"; fi
exit $fail
