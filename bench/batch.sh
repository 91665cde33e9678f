#!/usr/bin/env bash
# Batch throughput of `lumiro recognize`: 20 A4 pages (2480 x 3508 at 300
# dpi, rendered from the evaluation texts in two fonts, two sizes and two
# scan variants) read in one process with -j 1 and with -j 2, in one
# hyperfine run; prints the ratio of the -j 2 time to the -j 1 time (the
# target on a 2-core machine: at most 0.6) and checks that both runs wrote
# the same texts.
#
#   bench/batch.sh [RUNS]      (default 5 runs each)
#
# Needs hyperfine and python3: apt-get install hyperfine python3
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
lumiro=${LUMIRO:-build/cli/lumiro}
lumiro_dev=${LUMIRO_DEV:-build/tools/lumiro-dev}
for tool in hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "batch.sh: $tool is missing (see the header)" >&2; exit 2; }
done
[ -x "$lumiro" ] || { echo "batch.sh: $lumiro is not built" >&2; exit 2; }
[ -x "$lumiro_dev" ] || { echo "batch.sh: $lumiro_dev is not built" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Five A4 texts, each set in Liberation Serif and TeX Gyre Termes at 11 and
# 12 points: 20 pages.
. bench/a4_texts.sh
a4_texts "$work"
"$lumiro_dev" render -o "$work/pages" --width 2480 --height 3508 --sizes 11,12 --variants light \
  --fonts liberation,termes "$work"/text?.txt >/dev/null
pages=("$work"/pages/*.bmp)
[ ${#pages[@]} = 20 ] || { echo "batch.sh: rendered ${#pages[@]} pages, not 20" >&2; exit 1; }

"$lumiro" recognize -q -j 1 -o "$work/j1.txt" "${pages[@]}"
"$lumiro" recognize -q -j 2 -o "$work/j2.txt" "${pages[@]}"
cmp -s "$work/j1.txt" "$work/j2.txt" || { echo "batch.sh: -j 2 wrote other texts than -j 1" >&2; exit 1; }

echo "$(nproc) processors, 20 A4 pages"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/times.json" \
  --command-name "one thread (-j 1)" "$lumiro recognize -q -j 1 -o $work/out.txt ${pages[*]}" \
  --command-name "two threads (-j 2)" "$lumiro recognize -q -j 2 -o $work/out.txt ${pages[*]}"
python3 - "$work/times.json" <<'PYTHON'
import json, sys
r = {x['command']: x['mean'] for x in json.load(open(sys.argv[1]))['results']}
one, two = r['one thread (-j 1)'], r['two threads (-j 2)']
ratio = two / one
print('-j 1: %.2f s (%.2f pages/s); -j 2: %.2f s (%.2f pages/s); -j 2 / -j 1 = %.2f (target <= 0.6): %s'
      % (one, 20 / one, two, 20 / two, ratio, 'met' if ratio <= 0.6 else 'NOT met'))
PYTHON
