#!/usr/bin/env bash
# The `lumiro` command as a user runs it: help, version, usage errors, exit
# statuses, the developer commands it points to lumiro-dev for, and the
# successful runs of recognize (text on standard output, -o, --threshold,
# --diagnostics, the default weights) and import.  LUMIRO names the binary.
# Every check runs, none is skipped, and every status is compared exactly: a
# crash (134, 139) or a sanitizer report (86) is never taken for an expected
# failure.
set -u
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
data=$(cd "$(dirname "$0")/../data" && pwd)
# The test's pages and weights files are made with python3 (tools/setup.sh
# installs it); without it the test fails rather than leave checks out.
if ! command -v python3 >/dev/null; then
  echo "FAIL: python3 is needed to make the test's pages and weights files"
  exit 1
fi

. "$(dirname "$0")/cli_helpers.sh"

# make_bmp FILE WIDTH HEIGHT [BITS]: an 8-bit grey BMP, white with a 4 x 4
# black block at its top-left corner.
make_bmp() {
  python3 - "$@" <<'PYTHON'
import struct, sys
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
bits = int(sys.argv[4]) if len(sys.argv) > 4 else 8
stride = (w + 3) // 4 * 4
pixels = b''.join(bytes(0 if (y >= h - 4 and x < 4) else 255 for x in range(w)) + bytes(stride - w)
                  for y in range(h))  # bottom row first
palette = b''.join(bytes([i, i, i, 0]) for i in range(256))
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 0, len(pixels), 0, 0, 256, 0)
head = struct.pack('<2sIHHI', b'BM', 1078 + len(pixels), 0, 0, 1078)
open(path, 'wb').write(head + info + palette + pixels)
PYTHON
}
# ring FILE: a 32 x 32 text image file, background FF, with a 20 x 20
# square at rows and columns 4 to 23 whose outline is ink (00) and whose
# inside is grey 96 (60): the separation finds the outline, and the
# character bitmap is that outline up to threshold 95, the whole square from
# threshold 96 on.
ring() {
  python3 - "$1" <<'PYTHON'
import sys
def value(r, c):
    if 4 <= r <= 23 and 4 <= c <= 23:
        return '00' if r in (4, 23) or c in (4, 23) else '60'
    return 'FF'
open(sys.argv[1], 'w').write('32\n32\n' + ''.join(
    ''.join(value(r, c) + ' ' for c in range(32)) + '\n' for r in range(32)))
PYTHON
}
# middle_weights FILE: a 336-205-75 network that looks only at the middle
# of the bitmap (feature 136: filter map 1 over cells 16 and 17 of rows 16
# and 17).  Its first hidden unit is h = sigmoid(10 x feature - 5); output
# "a" is sigmoid(10 h - 5), output "b" sigmoid(5 - 10 h), every other
# output sigmoid(-5).  An outline (no ink near the middle, feature near 1)
# reads "a", a whole square (feature 0) reads "b".
middle_weights() {
  python3 - "$1" <<'PYTHON'
import sys
inputs, hidden, outputs = 336, 205, 75
lines = ['%d %d %d' % (inputs, hidden, outputs)]
for h in range(hidden):
    w = ['0'] * (inputs + 1)  # the weights, then the bias
    if h == 0:
        w[136], w[inputs] = '10', '-5'
    lines.append(' '.join(w))
for o in range(outputs):
    w = ['0'] * hidden + ['-5']
    if chr(ord('0') + o) == 'a':
        w[0], w[hidden] = '10', '-5'
    if chr(ord('0') + o) == 'b':
        w[0], w[hidden] = '-10', '5'
    lines.append(' '.join(w))
open(sys.argv[1], 'w').write('\n'.join(lines) + '\n')
PYTHON
}

# ---- Usage ----
expect 0 "help" -- "$LUMIRO" --help
contains "$tmp/out" "Usage: lumiro"
contains "$tmp/out" "Exit status: 0 every page read; 1 a page failed"
grep -qE '^  (eval|train|test|render) ' "$tmp/out" && { echo "FAIL: lumiro --help lists a developer command"; fail=1; }
expect 0 "version" -- "$LUMIRO" --version
contains "$tmp/out" "lumiro "
expect 2 "no command" -- "$LUMIRO"
expect 2 "unknown command" -- "$LUMIRO" frobnicate
# The developer commands are lumiro-dev's: the product points to it for each
# (whatever follows), and writes nothing else.
for command in eval train test render; do
  expect 2 "lumiro $command" -- "$LUMIRO" $command --help
  contains "$tmp/err" "run 'lumiro-dev $command'"
  [ -s "$tmp/out" ] && { echo "FAIL: lumiro $command wrote to standard output"; fail=1; }
done
expect 0 "recognize help" -- "$LUMIRO" recognize --help
# The bash completion offers exactly the commands `lumiro --help` lists and
# the options `lumiro recognize --help` lists.
completion="$(dirname "$0")/../cli/lumiro.bash-completion"
word_set() { tr -s ' ,' '\n\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }
help_options=$(grep -oE '^ +(-[a-zA-Z],)?--[a-z-]+' "$tmp/out" | word_set)
offered=$(sed -n '/^    recognize | recognise)/,/;;/p' "$completion" | grep -oE '(^|[ "])--?[a-z-]+' | tr -d '"' | word_set)
[ "$offered" = "$help_options" ] ||
  { echo "FAIL: the completion offers recognize '$offered', its help lists '$help_options'"; fail=1; }
"$LUMIRO" --help | sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z][a-z, ]*[a-z]\)  .*/\1/p' | word_set > "$tmp/commands"
offered=$(sed -n 's/^  local commands="\(.*\)"$/\1/p' "$completion" | word_set)
[ "$offered" = "$(cat "$tmp/commands")" ] ||
  { echo "FAIL: the completion offers the commands '$offered', lumiro has '$(cat "$tmp/commands")'"; fail=1; }
expect 2 "recognize without input" -- "$LUMIRO" recognize --reading exact
expect 2 "unknown option" -- "$LUMIRO" recognize --reading exact --bogus x
expect 2 "diagnostics without -o" -- "$LUMIRO" recognize --reading exact --diagnostics "$tmp/x.txt"
expect 2 "bad threshold" -- "$LUMIRO" recognize --reading exact --threshold abc "$tmp/x.txt"

# An input that cannot be opened is a usage-class failure: one line naming it.
expect 2 "missing input" -- "$LUMIRO" recognize --reading exact "$tmp/nothing.txt"
contains "$tmp/err" "$tmp/nothing.txt: No such file or directory"

# A terminal on standard input (script gives the command one): refused at
# once instead of waited on, or read as a text image file.
timeout 60 script -qec "'$LUMIRO' recognize -" /dev/null </dev/null >"$tmp/tty.out" 2>&1
status=$?
[ $status = 2 ] || { echo "FAIL: a terminal on standard input: exit $status, expected 2"; fail=1; }
grep -qF "standard input is a terminal" "$tmp/tty.out" ||
  { echo "FAIL: a terminal on standard input is not named:"; head -3 "$tmp/tty.out"; fail=1; }

printf '0\n16\n' > "$tmp/bad.txt"
expect 1 "bad height" -- "$LUMIRO" recognise --reading exact "$tmp/bad.txt"
contains "$tmp/err" "Invalid height on line 1 of file"

# ---- recognize: successful runs ----
ring "$tmp/ring.txt"
middle_weights "$tmp/middle.nn"
# The text goes to standard output and nothing to standard error (progress
# is drawn only on a terminal): one character, its space, the page's
# closing line breaks.  The default threshold, 0, leaves the outline.
expect 0 "recognize to standard output" -- "$LUMIRO" recognize --reading exact "$tmp/ring.txt" -w "$tmp/middle.nn"
same "$tmp/out" 'a \n\n\n\n'
same "$tmp/err" ''
# --threshold makes the bitmap: a cell is ink up to and including it.
expect 0 "--threshold 95" -- "$LUMIRO" recognize --reading exact --threshold 95 "$tmp/ring.txt" -w "$tmp/middle.nn"
same "$tmp/out" 'a \n\n\n\n'
expect 0 "--threshold 96" -- "$LUMIRO" recognize --reading exact --threshold 96 "$tmp/ring.txt" -w "$tmp/middle.nn"
same "$tmp/out" 'b \n\n\n\n'
# -o replaces the file; -a appends to it, run after run; neither prints.
for option in -o -a; do
  printf 'earlier\n' > "$tmp/result$option.txt"
  for run in 1 2; do
    extra=(); [ "$option" = -a ] && extra=(-a)
    expect 0 "recognize $option, run $run" -- \
      "$LUMIRO" recognize --reading exact "$tmp/ring.txt" -w "$tmp/middle.nn" --threshold 96 "${extra[@]}" -o "$tmp/result$option.txt"
    same "$tmp/out" ''
  done
done
same "$tmp/result-o.txt" 'b \n\n\n\n'
same "$tmp/result-a.txt" 'earlier\nb \n\n\n\nb \n\n\n\n'
# --diagnostics prints each character's outputs on standard output.  For
# the whole square h = sigmoid(-5) = 0.0067, so "b" (class 50) is
# sigmoid(4.933) = 0.993 and every other output rounds to 0.007.
expect 0 "recognize --diagnostics" -- "$LUMIRO" recognize --reading exact "$tmp/ring.txt" -w "$tmp/middle.nn" \
  --threshold 96 -o "$tmp/diagnosed.txt" --diagnostics
outputs=$(for j in $(seq 0 74); do if [ "$j" = 50 ]; then printf '0.993 '; else printf '0.007 '; fi; done)
same "$tmp/out" "Character 1 bitmap\n$outputs"
same "$tmp/diagnosed.txt" 'b \n\n\n\n'

# The bundled example page.  Without -w the shipped weights read it, as
# -w data/weights.nn does; its imported text image, recognised with the
# threshold the import printed, reads the same again.
mkdir -p "$tmp/cwd" "$tmp/example"
expect 0 "recognize the example with -w" -- "$LUMIRO" recognize --reading exact "$data/example.bmp" -w "$data/weights.nn"
cp "$tmp/out" "$tmp/example.txt"
[ "$(wc -l < "$tmp/example.txt")" -gt 10 ] || { echo "FAIL: the example page gave no text"; fail=1; }
expect 0 "recognize the example with the default weights" -- \
  env -C "$tmp/cwd" "$(realpath "$LUMIRO")" recognize --reading exact "$data/example.bmp"
cmp -s "$tmp/out" "$tmp/example.txt" ||
  { echo "FAIL: the default weights read the example otherwise than data/weights.nn"; fail=1; }
expect 0 "import the example" -- "$LUMIRO" import "$data/example.bmp" "$tmp/example"
threshold=$(sed -n 's/.*threshold \([0-9][0-9]*\).*/\1/p' "$tmp/out")
expect 0 "recognize the example's text image with --threshold" -- \
  "$LUMIRO" recognize --reading exact "$tmp/example/charx.txt" --threshold "${threshold:-none}" -w "$data/weights.nn"
cmp -s "$tmp/out" "$tmp/example.txt" ||
  { echo "FAIL: the text image with threshold $threshold reads otherwise than the bitmap"; fail=1; }

# ---- Bitmap import ----
mkdir -p "$tmp/work" "$tmp/keep" "$tmp/private"
make_bmp "$tmp/page.bmp" 100 37
expect 0 "import" -- "$LUMIRO" import "$tmp/page.bmp" "$tmp/work"
contains "$tmp/out" "threshold 1"
[ "$(head -n 2 "$tmp/work/charx.txt" | tr '\n' ' ')" = "48 112 " ] ||
  { echo "FAIL: import: charx.txt is not 48 x 112"; fail=1; }
expect 0 "import into the current directory" -- env -C "$tmp/cwd" "$(realpath "$LUMIRO")" import "$tmp/page.bmp"
[ -f "$tmp/cwd/charx.txt" ] || { echo "FAIL: import: no charx.txt in the current directory"; fail=1; }
expect 2 "import without a bitmap" -- "$LUMIRO" import
expect 2 "import with too many arguments" -- "$LUMIRO" import "$tmp/page.bmp" "$tmp/work" extra

before=$(cksum < "$tmp/work/charx.txt")
head -c 1500 "$tmp/page.bmp" > "$tmp/short.bmp"
expect 2 "import of a truncated bitmap" -- "$LUMIRO" import "$tmp/short.bmp" "$tmp/work"
contains "$tmp/err" "short.bmp: truncated"
make_bmp "$tmp/rgb.bmp" 16 16 24
expect 2 "import of a 24-bit bitmap" -- "$LUMIRO" import "$tmp/rgb.bmp" "$tmp/work"
contains "$tmp/err" "rgb.bmp: bit count 24"
expect 2 "import of a missing file" -- "$LUMIRO" import "$tmp/none.bmp" "$tmp/work"
contains "$tmp/err" "none.bmp: cannot open"
[ "$(cksum < "$tmp/work/charx.txt")" = "$before" ] ||
  { echo "FAIL: a failed import changed charx.txt"; fail=1; }
[ "$(ls "$tmp/work")" = "charx.txt" ] || { echo "FAIL: a failed import left files behind"; fail=1; }

# recognize imports into a private directory and removes it.  The page's
# 4 x 4 block is a full stop by its size, whatever the network says.
expect 0 "recognize a bitmap" -- \
  env TMPDIR="$tmp/private" "$LUMIRO" recognize --reading exact "$tmp/page.bmp" -w "$tmp/middle.nn"
same "$tmp/out" '. \n\n\n\n'
[ -z "$(ls -A "$tmp/private")" ] || { echo "FAIL: recognize left its directory behind"; fail=1; }
expect 0 "recognize a bitmap with --workdir" -- \
  "$LUMIRO" recognize --reading exact --workdir "$tmp/keep" "$tmp/page.bmp" -w "$tmp/middle.nn"
same "$tmp/out" '. \n\n\n\n'
cmp -s "$tmp/keep/charx.txt" "$tmp/work/charx.txt" ||
  { echo "FAIL: --workdir did not keep the page's charx.txt"; fail=1; }
expect 2 "recognize a truncated bitmap" -- env TMPDIR="$tmp/private" "$LUMIRO" recognize --reading exact "$tmp/short.bmp"
contains "$tmp/err" "short.bmp: truncated"
[ -z "$(ls -A "$tmp/private")" ] || { echo "FAIL: a failed recognize left its directory behind"; fail=1; }
expect 2 "--threshold with a bitmap" -- "$LUMIRO" recognize --reading exact --threshold 5 "$tmp/page.bmp"
expect 2 "--workdir with a text image" -- "$LUMIRO" recognize --reading exact --workdir "$tmp/keep" "$tmp/keep/charx.txt"

if [ $fail = 0 ]; then echo "cli_test: all passed"; fi
exit $fail
