#!/usr/bin/env bash
# Bad input through the `lumiro` command, one table row per kind: every
# file must give its own message and exit status, never a crash, a hang or
# a sanitizer report, and a failure must lose nothing: the result file stays
# byte for byte as it was, and so does the text image file an earlier import
# left in the work directory.  LUMIRO names the binary.
#
# Exit statuses: 0 success, 1 the recognition failed (a text image or
# weights file refused included), 2 usage error or an input that cannot be
# opened, read or decoded.
set -u
fail=0
tmp=$(mktemp -d)
trap 'chmod -R u+rwX "$tmp"; rm -rf "$tmp"' EXIT
export HOME="$tmp/home" TMPDIR="$tmp/private"
mkdir -p "$HOME" "$TMPDIR" "$tmp/work"

# bmp FILE WIDTH HEIGHT [FIELD=VALUE...]: an 8-bit grey bitmap, white with a
# black block, whose header fields (width, height, bits, compression,
# offset, info, colours, magic) may be overridden and whose file may be cut
# (cut=BYTES keeps that many).
bmp() {
  python3 - "$@" <<'PYTHON'
import struct, sys
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
f = dict(a.split('=', 1) for a in sys.argv[4:])
rows = abs(h) if abs(h) <= 64 else 1
stride = (w + 3) // 4 * 4 if 0 < w <= 64 else 4
pixels = b''.join(bytes(0 if y < 4 and x < 4 else 255 for x in range(min(w, stride))).ljust(stride, b'\0')
                  for y in range(rows))
palette = b''.join(bytes([i, i, i, 0]) for i in range(256))
info = struct.pack('<IiiHHIIiiII', int(f.get('info', 40)), int(f.get('width', w)),
                   int(f.get('height', h)), 1, int(f.get('bits', 8)), int(f.get('compression', 0)),
                   len(pixels), 0, 0, int(f.get('colours', 256)), 0)
head = struct.pack('<2sIHHI', f.get('magic', 'BM').encode(), 1078 + len(pixels), 0, 0,
                   int(f.get('offset', 1078)))
data = head + info + palette + pixels
if 'cut' in f: data = data[:int(f['cut'])]
open(path, 'wb').write(data)
PYTHON
}

# page FILE HEIGHT WIDTH [VALUE_AT_R_C=V...]: a text image file, background
# "FF" with a ring of ink ("00") at rows 2..6, columns 2..6; R_C=V puts V at
# row R, column C.
page() {
  python3 - "$@" <<'PYTHON'
import sys
path, h, w = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
put = {}
for a in sys.argv[4:]:
    k, v = a.split('=')
    r, c = map(int, k.split('_'))
    put[(r, c)] = v
def value(r, c):
    if (r, c) in put: return put[(r, c)]
    return '00' if 2 <= r <= 6 and 2 <= c <= 6 and (r in (2, 6) or c in (2, 6)) else 'FF'
open(path, 'w').write('%d\n%d\n' % (h, w) + ''.join(
    ''.join(value(r, c) + ' ' for c in range(w)) + '\n' for r in range(h)))
PYTHON
}

# weights FILE [INPUTS HIDDEN OUTPUTS [WORD [COUNT]]]: a weights file whose
# values are all WORD (default 0), COUNT of them (default: all the sizes need).
weights() {
  python3 - "$@" <<'PYTHON'
import sys
path = sys.argv[1]
i, h, o = (int(x) for x in (sys.argv[2:5] if len(sys.argv) > 4 else ('336', '205', '75')))
word = sys.argv[5] if len(sys.argv) > 5 else '0'
n = int(sys.argv[6]) if len(sys.argv) > 6 else i * h + h + h * o + o
open(path, 'w').write('%d %d %d\n' % (i, h, o) + (word + ' ') * n + '\n')
PYTHON
}

# Inputs that stay good while another one is bad.
good_page="$tmp/good.txt" good_weights="$tmp/good.nn" result="$tmp/result.txt"
page "$good_page" 16 16
weights "$good_weights"
printf 'earlier run\n\n\n' > "$tmp/earlier_result"
printf '16\n16\nearlier import\n' > "$tmp/earlier_page"

# Each row: role | input kind | exit status | message fragment | how $in is made.
#   page     lumiro recognize $in -o RESULT -w GOOD_WEIGHTS (a bitmap with
#            --workdir WORK, whose earlier charx.txt must survive a failure)
#   textimg  the same as page, with --text-image
#   weights  lumiro recognize GOOD_PAGE -o RESULT -w $in
# A text image file is named input.txt (the make sets in=...), every other
# input "input" unless the make names it.
#   import   lumiro import $in WORK
# An empty fragment: no message is expected (the row must succeed).
rows=$(cat <<'ROWS'
page    | bmp truncated                 | 2 | truncated: 16 x 16 pixels need            | bmp "$in" 16 16 cut=1200
page    | bmp cut inside its header     | 2 | too short to be a bitmap                  | bmp "$in" 16 16 cut=40
page    | bmp huge dimensions           | 2 | too large: 1048576 x 1048576 pixels       | bmp "$in" 16 16 width=1048576 height=1048576
page    | bmp page 2^30 pixels          | 2 | too large: 32768 x 32768 pixels           | bmp "$in" 16 16 width=32768 height=32768
page    | bmp too large once enlarged   | 2 | once enlarged to 8192 x 8208              | bmp "$in" 16 16 width=8191 height=8193
page    | bmp more rows than the file   | 2 | truncated: 16 x 100000 pixels need        | bmp "$in" 16 16 height=100000
page    | bmp negative width            | 2 | invalid width -16                         | bmp "$in" 16 16 width=-16
page    | bmp zero width                | 2 | invalid width 0                           | bmp "$in" 16 16 width=0
page    | bmp zero height               | 2 | invalid height 0                          | bmp "$in" 16 16 height=0
page    | bmp most negative height      | 2 | invalid height -2147483648                | bmp "$in" 16 16 height=-2147483648
page    | bmp 24 bits                   | 2 | bit count 24; only 8-bit                  | bmp "$in" 16 16 bits=24
page    | bmp compressed                | 2 | compressed (RLE8)                         | bmp "$in" 16 16 compression=1
page    | bmp offset past the end       | 2 | lies beyond the end of the file           | bmp "$in" 16 16 offset=999999
page    | bmp header size absurd        | 2 | information header does not fit           | bmp "$in" 16 16 info=4000000000
page    | bmp negative height top-down  | 0 |                                           | bmp "$in" 16 -16
page    | empty file                    | 2 | input: an empty file, not an image (PNG, TIFF, JPEG, PNM, GIF, WebP, BMP or PDF) | : > "$in"
page    | empty file named .txt         | 2 | input.txt: an empty file, not an image    | in="$in.txt"; : > "$in"
page    | text image not named .txt     | 2 | input: not an image (PNG, TIFF, JPEG, PNM, GIF, WebP, BMP or PDF) | page "$in" 16 16
page    | an HTML page saved as .tif    | 2 | page.tif: not an image (PNG, TIFF, JPEG, PNM, GIF, WebP, BMP or PDF) | in="$case_dir/page.tif"; printf '<html><body>404</body></html>\n' > "$in"
page    | plain text named .txt         | 1 | Invalid height on line 1 of file          | in="$in.txt"; printf 'hello\n' > "$in"
textimg | text image, --text-image      | 0 |                                           | page "$in" 16 16
textimg | plain text, --text-image      | 1 | Invalid height on line 1 of file          | printf 'hello\n' > "$in"
page    | wrong magic (not BM, not text)| 2 | input: not an image (PNG, TIFF            | bmp "$in" 16 16 magic=PM
page    | text header not a number      | 1 | Invalid height on line 1 of file          | in="$in.txt"; printf 'sixteen\n16\n' > "$in"
page    | text negative height          | 1 | Invalid height on line 1 of file          | in="$in.txt"; printf -- '-16\n16\nFF\n' > "$in"
page    | text zero height              | 1 | Invalid height on line 1 of file          | in="$in.txt"; printf '0\n16\n' > "$in"
page    | text width missing            | 1 | Invalid width on line 2 of file           | in="$in.txt"; printf '16\n\n' > "$in"
page    | text negative width           | 1 | Invalid width on line 2 of file           | in="$in.txt"; printf '16\n-1\nFF\n' > "$in"
page    | text huge dimensions          | 1 | Page of 1000000 x 1000000 pixels is too large | in="$in.txt"; printf '1000000\n1000000\n00 FF\n' > "$in"
page    | text dimensions overflow int  | 1 | Page of 2147483647 x 16 pixels is too large   | in="$in.txt"; printf '99999999999999999999\n16\n00\n' > "$in"
page    | text values missing           | 1 | Error reading file at (15,15)             | in="$in.txt"; page "$in" 16 16 && truncate -s -4 "$in"
page    | text header only              | 1 | Error reading file at (0,0)               | in="$in.txt"; printf '16\n16\n' > "$in"
page    | text value not hexadecimal    | 1 | Error reading file at (3,7)               | in="$in.txt"; page "$in" 16 16 3_7=zz
page    | text value above 255 in a box | 1 | Error in setting gray level image...      | in="$in.txt"; page "$in" 16 16 4_4=100
page    | text negative value in a box  | 1 | Error in setting gray level image...      | in="$in.txt"; page "$in" 16 16 3_4=-1
page    | text value above 255 outside  | 0 |                                           | in="$in.txt"; page "$in" 16 16 12_12=7FFFFFFF
page    | text file over the size limit | 1 | too large for a text image file           | in="$in.txt"; page "$in" 16 16 && truncate -s 300M "$in"
page    | text box larger than 128      | 1 | too big...                                | in="$in.txt"; page "$in" 16 144 && sed -i '5s/FF/00/g' "$in"
page    | directory                     | 2 | input: a directory, not an image          | mkdir "$in"
page    | missing file                  | 2 | input: No such file or directory          | :
page    | pipe                          | 2 | not a regular file                        | mkfifo "$in"
page    | device                        | 2 | not a regular file                        | ln -s /dev/zero "$in"
page    | dangling symbolic link        | 2 | input: No such file or directory          | ln -s "$tmp/nowhere" "$in"
page    | unreadable file               | 2 | Permission denied                         | page "$in" 16 16 && chmod 000 "$in"
weights | wrong output count            | 1 | sizes differ from 336, 205, 75            | weights "$in" 336 205 74
weights | wrong input count             | 1 | sizes differ from 336, 205, 75            | weights "$in" 335 205 75
weights | header not numeric            | 1 | sizes differ from 336, 205, 75            | printf 'three hundred\n' > "$in"
weights | truncated                     | 1 | file cut short                            | weights "$in" && truncate -s 5000 "$in"
weights | one value short               | 1 | file cut short                            | weights "$in" 336 205 75 0 84534
weights | empty file                    | 1 | file cut short                            | : > "$in"
weights | non-numeric words read as 0   | 0 |                                           | weights "$in" 336 205 75 abc
weights | over the size limit           | 1 | too large for a weights file              | weights "$in" && truncate -s 100M "$in"
weights | directory                     | 1 | No Weight file found                      | mkdir "$in"
weights | missing file                  | 1 | No Weight file found                      | :
weights | device                        | 1 | not a regular file                        | ln -s /dev/zero "$in"
weights | pipe                          | 1 | not a regular file                        | mkfifo "$in"
weights | unreadable file               | 1 | No Weight file found                      | weights "$in" && chmod 000 "$in"
import  | empty file                    | 2 | too short to be a bitmap                  | : > "$in"
import  | wrong magic                   | 2 | not a BMP file                            | bmp "$in" 16 16 magic=PM
import  | text image file               | 2 | not a BMP file                            | page "$in" 16 16
import  | huge dimensions               | 2 | too large: 65536 x 65536 pixels           | bmp "$in" 16 16 width=65536 height=65536
import  | directory                     | 2 | not a regular file                        | mkdir "$in"
import  | missing file                  | 2 | cannot open                               | :
import  | pipe                          | 2 | not a regular file                        | mkfifo "$in"
import  | unreadable file               | 2 | Permission denied                         | bmp "$in" 16 16 && chmod 000 "$in"
ROWS
)

n=0 skipped=0
while IFS='|' read -r role kind want fragment make; do
  role=$(echo $role) kind=$(echo $kind) want=$(echo $want)
  fragment=$(echo "$fragment" | sed 's/^ *//; s/ *$//')
  n=$((n + 1))
  if [[ "$kind" == unreadable* ]] && [ "$(id -u)" = 0 ]; then
    skipped=$((skipped + 1))
    continue  # root reads every file whatever its mode
  fi
  case_dir="$tmp/case$n"
  mkdir -p "$case_dir/work"
  in="$case_dir/input"
  if ! eval "$make"; then
    echo "FAIL: $role / $kind: could not make the input"; fail=1; continue
  fi
  cp "$tmp/earlier_result" "$result"
  cp "$tmp/earlier_result" "$HOME/recognition.txt"
  cp "$tmp/earlier_page" "$case_dir/work/charx.txt"
  case $role in
    page)
      if [[ "$kind" == bmp* ]]; then
        cmd=("$LUMIRO" recognize --reading exact "$in" -o "$result" -w "$good_weights" --workdir "$case_dir/work")
      else
        cmd=("$LUMIRO" recognize --reading exact "$in" -o "$result" -w "$good_weights")
      fi ;;
    textimg) cmd=("$LUMIRO" recognize --reading exact --text-image "$in" -o "$result" -w "$good_weights") ;;
    weights) cmd=("$LUMIRO" recognize --reading exact "$good_page" -o "$result" -w "$in") ;;
    import) cmd=("$LUMIRO" import "$in" "$case_dir/work") ;;
  esac
  timeout 120 "${cmd[@]}" >"$case_dir/out" 2>"$case_dir/err" </dev/null
  got=$?
  what="$role / $kind"
  if [ "$got" = 124 ]; then
    echo "FAIL: $what: still running after 120 s"; fail=1
  elif [ "$got" != "$want" ]; then
    echo "FAIL: $what: exit $got, expected $want"; sed 's/^/  stderr: /' "$case_dir/err" | head -n 5
    fail=1
  fi
  if grep -qE "Sanitizer|runtime error:" "$case_dir/err"; then
    echo "FAIL: $what: sanitizer report"; head -n 20 "$case_dir/err" | sed 's/^/  /'; fail=1
  fi
  if [ -n "$fragment" ] && ! grep -qF -- "$fragment" "$case_dir/err"; then
    echo "FAIL: $what: no message '$fragment'"; sed 's/^/  stderr: /' "$case_dir/err" | head -n 5
    fail=1
  fi
  if [ "$want" != 0 ]; then
    # Nothing lost: the result files, the earlier import and the work
    # directory are as they were.
    for f in "$result" "$HOME/recognition.txt"; do
      cmp -s "$f" "$tmp/earlier_result" ||
        { echo "FAIL: $what: a failed run changed $(basename "$f")"; fail=1; }
    done
    cmp -s "$case_dir/work/charx.txt" "$tmp/earlier_page" ||
      { echo "FAIL: $what: a failed run replaced the earlier charx.txt"; fail=1; }
    [ "$(ls -A "$case_dir/work")" = "charx.txt" ] ||
      { echo "FAIL: $what: a failed run left $(ls -A "$case_dir/work" | tr '\n' ' ')behind"; fail=1; }
  fi
  [ -z "$(ls -A "$TMPDIR")" ] || { echo "FAIL: $what: left $(ls -A "$TMPDIR") in TMPDIR"; fail=1; }
  chmod -R u+rwX "$case_dir"
  rm -rf "$case_dir"
done <<<"$rows"

if [ $fail = 0 ]; then
  echo "cli_bad_input_test: all $((n - skipped)) rows passed ($skipped skipped: run as root)"
fi
exit $fail
