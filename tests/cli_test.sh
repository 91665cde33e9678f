#!/usr/bin/env bash
# The `lumiro` command as a user runs it: help, version, usage errors and
# exit statuses.  LUMIRO names the binary.
set -u
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# expect STATUS DESCRIPTION -- COMMAND...
expect() {
  local want=$1 what=$2; shift 3
  "$@" >"$tmp/out" 2>"$tmp/err"
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: exit $got, expected $want"; sed 's/^/  stderr: /' "$tmp/err"; fail=1
  fi
}
# contains FILE TEXT
contains() {
  if ! grep -qF -- "$2" "$1"; then echo "FAIL: $(basename "$1") lacks '$2'"; fail=1; fi
}

expect 0 "help" -- "$LUMIRO" --help
contains "$tmp/out" "Usage: lumiro COMMAND"
expect 0 "version" -- "$LUMIRO" --version
contains "$tmp/out" "lumiro "
expect 2 "no command" -- "$LUMIRO"
expect 2 "unknown command" -- "$LUMIRO" frobnicate
expect 0 "recognize help" -- "$LUMIRO" recognize --help
expect 2 "recognize without input" -- "$LUMIRO" recognize
expect 2 "unknown option" -- "$LUMIRO" recognize --bogus x
expect 2 "diagnostics without -o" -- "$LUMIRO" recognize --diagnostics "$tmp/x.txt"
expect 2 "bad threshold" -- "$LUMIRO" recognize --threshold abc "$tmp/x.txt"

expect 1 "missing text image" -- "$LUMIRO" recognize "$tmp/nothing.txt"
contains "$tmp/err" "Could not open file"
contains "$tmp/err" "Click on Browse Button first"

printf '0\n16\n' > "$tmp/bad.txt"
expect 1 "bad height" -- "$LUMIRO" recognise "$tmp/bad.txt"
contains "$tmp/err" "Invalid height on line 1 of file"

# Bitmap import.  make_bmp FILE WIDTH HEIGHT [BITS]: an 8-bit grey BMP,
# white with a 4 x 4 black block at its top-left corner.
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
# expect_not STATUS DESCRIPTION -- COMMAND...: any exit status but STATUS.
expect_not() {
  local bad=$1 what=$2; shift 3
  "$@" >"$tmp/out" 2>"$tmp/err"
  local got=$?
  if [ "$got" = "$bad" ]; then
    echo "FAIL: $what: exit $got"; sed 's/^/  stderr: /' "$tmp/err"; fail=1
  fi
}
if command -v python3 >/dev/null; then
  mkdir -p "$tmp/work" "$tmp/cwd" "$tmp/keep" "$tmp/private"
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

  # recognize imports into a private directory and removes it; the
  # recognition itself may fail for want of weights, but not as bad input.
  expect_not 2 "recognize a bitmap" -- env TMPDIR="$tmp/private" "$LUMIRO" recognize "$tmp/page.bmp"
  [ -z "$(ls -A "$tmp/private")" ] || { echo "FAIL: recognize left its directory behind"; fail=1; }
  expect_not 2 "recognize a bitmap with --workdir" -- "$LUMIRO" recognize --workdir "$tmp/keep" "$tmp/page.bmp"
  [ -f "$tmp/keep/charx.txt" ] || { echo "FAIL: --workdir did not keep charx.txt"; fail=1; }
  expect 2 "recognize a truncated bitmap" -- env TMPDIR="$tmp/private" "$LUMIRO" recognize "$tmp/short.bmp"
  contains "$tmp/err" "short.bmp: truncated"
  [ -z "$(ls -A "$tmp/private")" ] || { echo "FAIL: a failed recognize left its directory behind"; fail=1; }
  expect 2 "--threshold with a bitmap" -- "$LUMIRO" recognize --threshold 5 "$tmp/page.bmp"
  expect 2 "--workdir with a text image" -- "$LUMIRO" recognize --workdir "$tmp/keep" "$tmp/keep/charx.txt"
fi

# Training tools: usage errors, and a rendered page read back by eval.
expect 2 "train without -o" -- "$LUMIRO" train --pages 1
expect 2 "train with a bad share" -- "$LUMIRO" train -o "$tmp/w.nn" --bw 2
expect 2 "test without weights" -- "$LUMIRO" test
expect 2 "render without -o" -- "$LUMIRO" render
expect 2 "render with a bad --i-stem" -- "$LUMIRO" render -o "$tmp/pages" --i-stem x
expect 2 "eval without pages" -- "$LUMIRO" eval
printf 'The quick brown fox, 12 years old, jumps over 3 lazy dogs.\n' > "$tmp/fox.txt"
if "$LUMIRO" render -o "$tmp/pages" --fonts liberation --sizes 12 --variants clean "$tmp/fox.txt" \
    >"$tmp/out" 2>"$tmp/err"; then
  [ -f "$tmp/pages/liberation-12pt-clean-fox.bmp" ] && [ -f "$tmp/pages/liberation-12pt-clean-fox.txt" ] ||
    { echo "FAIL: render wrote no page and truth"; fail=1; }
  expect 0 "eval of a rendered page" -- "$LUMIRO" eval "$tmp/pages/liberation-12pt-clean-fox.bmp"
  contains "$tmp/out" "all pages"
  expect 1 "eval of a page without truth" -- "$LUMIRO" eval "$tmp/page.bmp"
fi

if [ $fail = 0 ]; then echo "cli_test: all passed"; fi
exit $fail
