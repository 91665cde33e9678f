#!/usr/bin/env bash
# What decoding a PNG adds to reading a page: the A4 page of bench/compare.sh
# (2480 x 3508 at 300 dpi, 12 pt Liberation Serif, a light scan with its
# paper noise) as the 8-bit BMP that `lumiro-dev render` writes, the same grey
# levels as a PNG (netpbm's pnmtopng, zlib's default level) and as a 1-bit
# PNG of the same page split at 128, each read by `lumiro recognize` in one
# hyperfine run.  Checks that the grey PNG gives the BMP's text and prints
# the ratios to the BMP's median (target for the grey PNG: at most 1.3 on
# two cores, taskset -c 0,1 bench/png.sh).
#
#   bench/png.sh [RUNS]      (default 20 runs each)
#
# Needs hyperfine, netpbm and python3: apt-get install hyperfine netpbm python3
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
lumiro=${LUMIRO:-build/cli/lumiro}
lumiro_dev=${LUMIRO_DEV:-build/tools/lumiro-dev}
for tool in hyperfine bmptopnm pnmtopng pamthreshold python3; do
  command -v "$tool" >/dev/null || { echo "png.sh: $tool is missing (see the header)" >&2; exit 2; }
done
[ -x "$lumiro" ] || { echo "png.sh: $lumiro is not built" >&2; exit 2; }
[ -x "$lumiro_dev" ] || { echo "png.sh: $lumiro_dev is not built" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat data/texts/eval/{council,garden,kitchen,museum,railway}.txt | tr '\n' ' ' |
  fold -s -w 95 | sed -n 1,44p > "$work/a4.txt"
"$lumiro_dev" render -o "$work" --width 2480 --height 3508 --sizes 12 --variants light \
  --fonts liberation "$work/a4.txt" >/dev/null
page="$work/liberation-12pt-light-a4"
bmptopnm "$page.bmp" 2>/dev/null > "$work/a4.pgm"
pnmtopng < "$work/a4.pgm" > "$page.png" 2>/dev/null
pamthreshold -simple -threshold 0.5 < "$work/a4.pgm" 2>/dev/null | pnmtopng > "$page-1bit.png" 2>/dev/null
"$lumiro" recognize -q "$page.bmp" > "$work/bmp.txt"
"$lumiro" recognize -q "$page.png" > "$work/png.txt"
cmp -s "$work/bmp.txt" "$work/png.txt" || { echo "png.sh: the PNG reads differently from the BMP" >&2; exit 1; }
ls -l "$page.bmp" "$page.png" "$page-1bit.png" | awk '{ printf "%-40s %6.2f MB\n", $NF, $5 / 1e6 }' |
  sed "s|$work/||"
echo
hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/times.json" \
  -n bmp "$lumiro recognize -q $page.bmp" \
  -n png "$lumiro recognize -q $page.png" \
  -n png-1bit "$lumiro recognize -q $page-1bit.png"
echo
echo "Medians and ratios to the BMP (this run):"
python3 - "$work/times.json" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
median = {r["command"]: statistics.median(r["times"]) for r in results}
for name, t in median.items():
    print(f"  {name:10s} {t * 1e3:8.1f} ms   {t / median['bmp']:.3f}")
PY
