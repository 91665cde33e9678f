#!/usr/bin/env bash
# lumiro-lines: render writes a whole pack (never a half-written one) and
# its sample images; cut cuts those images again as one line each, with
# their truths; read and recognize run the line network on them (the
# small fixture network: what it reads is noise, the counts are not); a
# missing model, a file that is no pack and an output that cannot be made
# are refused with the file named and exit status 1.
# LINES names the binary, FIXTURE the fixture network.
set -u
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
L=$LINES
check() { eval "$2" || { echo "FAIL: $1"; fail=1; }; }

"$L" render -o "$tmp/lines.pack" --pages 3 --max-size 12 --samples "$tmp/samples" 2>"$tmp/render.err"
check "render exits 0" '[ $? -eq 0 ]'
check "render names its counts" 'grep -q "lines from 3 pages\|lines from 2 pages\|lines from 1 pages" "$tmp/render.err"'
check "the pack is whole" '[ -s "$tmp/lines.pack" ] && [ ! -e "$tmp/lines.pack.tmp" ]'
n=$(ls "$tmp/samples"/*.pgm | wc -l)
check "sample images beside their texts" '[ "$n" -gt 0 ] && [ "$n" -eq "$(ls "$tmp/samples"/*.txt | wc -l)" ]'

for f in "$tmp/samples"/*.txt; do cp "$f" "${f%.txt}.gt.txt"; done
"$L" cut --one-line -o "$tmp/cut.pack" "$tmp/samples"/*.pgm
check "cut exits 0" '[ $? -eq 0 ]'
out=$("$L" read --model "$FIXTURE" --show 1 "$tmp/cut.pack")
check "read exits 0" '[ $? -eq 0 ]'
check "read counts every line cut, by either decoder" 'echo "$out" | grep -q "cut.pack: $n lines, character error [0-9.]*% (best path), [0-9.]*% (beam), [0-9.]* ms a line (network), [0-9.]* ms (beam)"'
first=$(head -1 "$tmp/samples/line0.txt")
check "read shows the truth" 'echo "$out" | head -1 | grep -qF "$first"'

text=$("$L" recognize --model "$FIXTURE" "$tmp/samples/line0.pgm")
check "recognize reads one line of a line image" '[ $? -eq 0 ] && [ "$(printf "%s\n" "$text" | wc -l)" -eq 1 ]'

err=$("$L" recognize --model "$tmp/none.lnn" "$tmp/samples/line0.pgm" 2>&1 >/dev/null)
check "a missing model: exit 1" '[ $? -eq 1 ]'
check "a missing model is named" 'echo "$err" | grep -qF "$tmp/none.lnn"'
err=$("$L" read --model "$FIXTURE" "$tmp/samples/line0.pgm" 2>&1 >/dev/null)
check "no pack: exit 1, named" '[ $? -eq 1 ] && echo "$err" | grep -q "line0.pgm: not a line pack"'
err=$("$L" cut --one-line -o "$tmp/no/such/dir/x.pack" "$tmp/samples/line0.pgm" 2>&1)
check "an output that cannot be made: exit 1, named" '[ $? -eq 1 ] && echo "$err" | grep -qF "$tmp/no/such/dir/x.pack"'
check "nothing half-written" '[ ! -e "$tmp/no" ]'

if [ $fail -eq 0 ]; then echo "lines_tool_test: all passed"; fi
exit $fail
