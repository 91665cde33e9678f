#!/usr/bin/env bash
# Interrupted and limited writes through `lumiro recognize`: 100 runs ended
# by SIGINT, SIGTERM or SIGPIPE at moments spread over a 100-input --outdir
# run and over -o runs leave no temporary and no file but whole ones; under
# a file size limit (ulimit -f) -a is rolled back and -o leaves FILE as it
# was, each named with the reason and a failing status; -o keeps a private
# file's mode; an -o link that cannot be followed and an --outdir that
# cannot be made are named truly.  Nothing here asserts a time: the signals'
# moments only spread the trials over the run.  LUMIRO names the binary,
# LUMIRO_DEV the developer tool that renders the page.
set -u
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" TMPDIR="$tmp/private"
mkdir -p "$HOME" "$TMPDIR"
source "$(dirname "$0")/cli_helpers.sh"
L=$(realpath "$LUMIRO")

printf 'The quick brown fox jumps over the lazy dog.\n' > "$tmp/a.txt"
"$LUMIRO_DEV" render -o "$tmp/r" --fonts liberation --sizes 12 --variants clean "$tmp/a.txt" >/dev/null ||
  { echo "FAIL: lumiro-dev render made no page"; exit 1; }
mkdir -p "$tmp/in"
for i in $(seq 100); do cp "$tmp/r/liberation-12pt-clean-a.bmp" "$tmp/in/p$i.bmp"; done
"$L" recognize -q "$tmp/in/p1.bmp" > "$tmp/page.txt" || { echo "FAIL: the page is not read"; exit 1; }
for i in $(seq 100); do cat "$tmp/page.txt"; done > "$tmp/all.txt"

# whole DIR: DIR holds only pN.txt files, each the page's whole text.
whole() {
  local f bad=0
  for f in "$1"/* "$1"/.[!.]*; do
    [ -e "$f" ] || continue
    case $(basename "$f") in
      p[0-9]*.txt) cmp -s "$f" "$tmp/page.txt" || { echo "  $(basename "$f") is not whole"; bad=1; } ;;
      *) echo "  left: $(basename "$f")"; bad=1 ;;
    esac
  done
  return $bad
}

# ---- 100 interrupted runs ---------------------------------------------------
# Every fourth trial is an -o run over an existing FILE, which must then be
# either the old text or the whole new one, alone in its directory.
sigs=(INT TERM PIPE)
clean=0
for trial in $(seq 0 99); do
  sig=${sigs[$((trial % 3))]}
  d="$tmp/t$trial"
  mkdir -p "$d"
  if [ $((trial % 4)) = 3 ]; then
    printf 'old\n' > "$d/book.txt"
    env --default-signal "$L" recognize -q -o "$d/book.txt" "$tmp"/in/*.bmp >/dev/null 2>&1 &
  else
    env --default-signal "$L" recognize -q --outdir "$d/out" "$tmp"/in/*.bmp >/dev/null 2>&1 &
  fi
  pid=$!
  sleep "0.$(printf %03d $((trial * 3)))"
  kill -"$sig" $pid 2>/dev/null
  { wait $pid; status=$?; } 2>/dev/null
  ok=1
  case $status in 0|130|141|143) ;; *) echo "  trial $trial ($sig): exit $status"; ok=0 ;; esac
  if [ $((trial % 4)) = 3 ]; then
    left=$(ls -A "$d" | grep -vx book.txt)
    [ -z "$left" ] || { echo "  trial $trial ($sig): left $left"; ok=0; }
    if ! cmp -s "$d/book.txt" "$tmp/all.txt" && [ "$(cat "$d/book.txt")" != old ]; then
      echo "  trial $trial ($sig): book.txt is neither old nor whole"; ok=0
    fi
  else
    [ ! -d "$d/out" ] || whole "$d/out" || { echo "  trial $trial ($sig): see above"; ok=0; }
  fi
  clean=$((clean + ok))
  rm -rf "$d"
done
[ $clean = 100 ] || { echo "FAIL: $clean of 100 interrupted runs left nothing behind"; fail=1; }
only_private=$(ls -A "$TMPDIR")
[ -z "$only_private" ] || { echo "FAIL: TMPDIR holds $only_private"; fail=1; }

# ---- The file size limit ----------------------------------------------------
# 1000 bytes in a file that may not pass 1024: the first page's append
# passes the limit.  The write fails as any write does: named, undone,
# status 1, the second page tried (and undone) too.
head -c 1000 /dev/zero | tr '\0' x > "$tmp/results.txt"
cp "$tmp/results.txt" "$tmp/results.before"
expect 1 "-a under ulimit -f" -- bash -c 'ulimit -f 1; exec "$0" "$@"' "$L" recognize -q -a \
  -o "$tmp/results.txt" "$tmp/in/p1.bmp" "$tmp/in/p2.bmp"
contains "$tmp/err" "Could not write the recognised text: $tmp/results.txt: File too large"
cmp -s "$tmp/results.txt" "$tmp/results.before" || { echo "FAIL: -a under ulimit -f was not undone"; fail=1; }
mkdir -p "$tmp/limit"
printf 'old\n' > "$tmp/limit/book.txt"
expect 1 "-o under ulimit -f" -- bash -c 'ulimit -f 1; exec "$0" "$@"' "$L" recognize -q \
  -o "$tmp/limit/book.txt" "$tmp"/in/*.bmp
contains "$tmp/err" "$tmp/limit/book.txt: cannot be written: File too large"
same "$tmp/limit/book.txt" 'old\n'
only_left=$(ls -A "$tmp/limit" | grep -vx book.txt)
[ -z "$only_left" ] || { echo "FAIL: -o under ulimit -f left $only_left"; fail=1; }

# ---- Modes and messages -------------------------------------------------------
printf 'secret\n' > "$tmp/private.txt"
chmod 600 "$tmp/private.txt"
expect 0 "-o onto a 0600 file" -- "$L" recognize -q -o "$tmp/private.txt" "$tmp/in/p1.bmp"
[ "$(stat -c %a "$tmp/private.txt")" = 600 ] || { echo "FAIL: -o made a 0600 file $(stat -c %a "$tmp/private.txt")"; fail=1; }
cmp -s "$tmp/private.txt" "$tmp/page.txt" || { echo "FAIL: -o onto a 0600 file: not the page's text"; fail=1; }

# An -o link in a loop: named, with the reason, nothing read.
ln -s "$tmp/loop-b" "$tmp/loop-a"
ln -s "$tmp/loop-a" "$tmp/loop-b"
expect 1 "-o through a loop of links" -- "$L" recognize -q -o "$tmp/loop-a" "$tmp/in/p1.bmp"
contains "$tmp/err" "$tmp/loop-a: a symbolic link that cannot be followed: Too many levels of symbolic links"
# --outdir that cannot be made: the part that could not be made, and why.
printf 'x\n' > "$tmp/plain"
expect 1 "--outdir below a file" -- "$L" recognize -q --outdir "$tmp/plain/x/y" "$tmp/in/p1.bmp"
contains "$tmp/err" "$tmp/plain/x/y: cannot be made a directory: cannot make $tmp/plain/x: Not a directory"
ln -s "$tmp/nowhere" "$tmp/dangling"
expect 1 "--outdir a dangling link" -- "$L" recognize -q --outdir "$tmp/dangling" "$tmp/in/p1.bmp"
contains "$tmp/err" "$tmp/dangling: cannot be made a directory: a symbolic link to no directory"
if [ "$(id -u)" != 0 ]; then
  mkdir -p "$tmp/readonly"
  chmod 555 "$tmp/readonly"
  expect 1 "--outdir under a read-only parent" -- "$L" recognize -q --outdir "$tmp/readonly/out" "$tmp/in/p1.bmp"
  contains "$tmp/err" "$tmp/readonly/out: cannot be made a directory: Permission denied"
  chmod 755 "$tmp/readonly"
fi

if [ $fail = 0 ]; then echo "cli_interrupt_test: all passed ($clean of 100 interrupted runs clean)"; fi
exit $fail
