#!/usr/bin/env bash
# Times the whole `lumiro recognize` process (exact and adaptive reading)
# against ocrad and tesseract on
# one A4 page (2480 x 3508 at 300 dpi, 12 pt Liberation Serif, a light scan,
# rendered from the evaluation texts), in one hyperfine run, and reports the
# ratios, each engine's error rates on that page and its peak memory.
#
#   bench/compare.sh [RUNS]      (default 10 runs per engine)
#
# Needs hyperfine, ocrad, tesseract (with its English data), netpbm and GNU
# time: apt-get install hyperfine ocrad tesseract-ocr tesseract-ocr-eng netpbm time
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
lumiro=${LUMIRO:-build/cli/lumiro}
lumiro_dev=${LUMIRO_DEV:-build/tools/lumiro-dev}
weights=${WEIGHTS:-data/weights.nn}
adaptive_weights=${ADAPTIVE_WEIGHTS:-data/adaptive.nn}
for tool in hyperfine ocrad tesseract bmptopnm /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (see the header)" >&2; exit 2; }
done
[ -x "$lumiro" ] || { echo "compare.sh: $lumiro is not built" >&2; exit 2; }
[ -x "$lumiro_dev" ] || { echo "compare.sh: $lumiro_dev is not built" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The evaluation texts, refilled to lines of at most 95 characters: the
# first 44 fill an A4 page at 12 points (about 3600 glyphs).
cat data/texts/eval/{council,garden,kitchen,museum,railway}.txt | tr '\n' ' ' |
  fold -s -w 95 > "$work/all.txt"
sed -n 1,44p "$work/all.txt" > "$work/a4.txt"
"$lumiro_dev" render -o "$work" --width 2480 --height 3508 --sizes 12 --variants light \
  --fonts liberation "$work/a4.txt" >/dev/null
page="$work/liberation-12pt-light-a4.bmp"
truth="$work/liberation-12pt-light-a4.txt"
bmptopnm "$page" > "$work/a4.pgm" 2>/dev/null
export OMP_THREAD_LIMIT=1

cmd_lumiro="$lumiro recognize --reading exact $page -w $weights"
cmd_adaptive="$lumiro recognize --reading adaptive $page -w $adaptive_weights"
cmd_ocrad="ocrad $work/a4.pgm"
cmd_tesseract="tesseract $page -"
echo "Page: 2480 x 3508, $(wc -l < "$truth") lines, $(tr -d ' \n' < "$truth" | wc -c) glyphs"
echo
hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/times.json" \
  -n lumiro "$cmd_lumiro" -n adaptive "$cmd_adaptive" -n ocrad "$cmd_ocrad" \
  -n tesseract "$cmd_tesseract"

echo
echo "Medians and ratios (this run):"
python3 - "$work/times.json" <<'PY'
import json, statistics, sys
r = {x["command"]: statistics.median(x["times"]) for x in json.load(open(sys.argv[1]))["results"]}
for name, t in r.items():
    print(f"  {name:10s} {t * 1000:8.1f} ms")
print(f"  lumiro / ocrad     {r['lumiro'] / r['ocrad']:.3f}")
print(f"  lumiro / tesseract {r['lumiro'] / r['tesseract']:.4f}")
print(f"  adaptive / lumiro  {r['adaptive'] / r['lumiro']:.3f}")
print(f"  adaptive / ocrad   {r['adaptive'] / r['ocrad']:.3f}")
PY

echo
echo "Peak memory (maximum resident set size):"
for name in lumiro adaptive ocrad tesseract; do
  var="cmd_$name"
  /usr/bin/time -v ${!var} > "$work/$name.out" 2> "$work/$name.time"
  printf '  %-10s %8s KB\n' "$name" "$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/$name.time")"
done

echo
echo "Error rates on the page:"
"$lumiro_dev" eval --compare-texts "$truth" "$work/lumiro.out" "$work/adaptive.out" "$work/ocrad.out" \
  "$work/tesseract.out"
echo
echo "Stages of lumiro recognize (one run):"
$cmd_lumiro --timings 2>&1 >/dev/null | sed 's/^lumiro: /  /'
