#!/usr/bin/env bash
# Pages per second on one core: 40 A4 pages (2480 x 3508 at 300 dpi,
# rendered from the evaluation and training texts in two fonts, two sizes
# and two scan variants) read by one `lumiro recognize -j 1` process in
# each reading, and by ocrad page after page, all pinned to one processor,
# in one hyperfine run; prints each one's pages per second and the ratios to
# ocrad's.
#
#   bench/per_core.sh [RUNS] [CPU]      (default 3 runs each, processor 0)
#
# Needs hyperfine, ocrad, netpbm and python3:
# apt-get install hyperfine ocrad netpbm python3
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
cpu=${2:-0}
lumiro=${LUMIRO:-build/cli/lumiro}
lumiro_dev=${LUMIRO_DEV:-build/tools/lumiro-dev}
for tool in hyperfine ocrad bmptopnm taskset python3; do
  command -v "$tool" >/dev/null || { echo "per_core.sh: $tool is missing (see the header)" >&2; exit 2; }
done
[ -x "$lumiro" ] || { echo "per_core.sh: $lumiro is not built" >&2; exit 2; }
[ -x "$lumiro_dev" ] || { echo "per_core.sh: $lumiro_dev is not built" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Five A4 texts, each in Liberation Serif and TeX Gyre Termes at 11 and 12
# points, light and mild scans: 40 pages.
. bench/a4_texts.sh
a4_texts "$work"
"$lumiro_dev" render -o "$work/pages" --width 2480 --height 3508 --sizes 11,12 \
  --variants light,mild --fonts liberation,termes "$work"/text?.txt >/dev/null
pages=("$work"/pages/*.bmp)
[ ${#pages[@]} = 40 ] || { echo "per_core.sh: rendered ${#pages[@]} pages, not 40" >&2; exit 1; }
for p in "${pages[@]}"; do bmptopnm "$p" > "${p%.bmp}.pgm" 2>/dev/null; done

echo "40 A4 pages, processor $cpu"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/times.json" \
  -n exact "taskset -c $cpu $lumiro recognize -q -j 1 --reading exact -o $work/exact.txt ${pages[*]}" \
  -n adaptive "taskset -c $cpu $lumiro recognize -q -j 1 --reading adaptive -o $work/adaptive.txt ${pages[*]}" \
  -n ocrad "taskset -c $cpu sh -c 'for p in $work/pages/*.pgm; do ocrad \"\$p\"; done > $work/ocrad.txt'"
python3 - "$work/times.json" <<'PYTHON'
import json, statistics, sys
r = {x['command']: statistics.median(x['times']) for x in json.load(open(sys.argv[1]))['results']}
for name, t in r.items():
    print('  %-9s %6.2f s  %5.2f pages/s' % (name, t, 40 / t))
for name in ('exact', 'adaptive'):
    print('  %s pages/s over ocrad\'s: %.2f (target >= 2)' % (name, r['ocrad'] / r[name]))
PYTHON
