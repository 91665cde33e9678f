#!/usr/bin/env bash
# Installs what is missing, builds Lumiro (Release) and recognises a page.
#   ./run.sh             recognise the bundled example page
#   ./run.sh PAGE        recognise another page (any format lumiro reads)
#   ./run.sh --gui       start the desktop application
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
lumiro_setup
lumiro_build build

if [ "${1:-}" = "--gui" ]; then
  shift
  exec build/app/lumiro-gui "$@"
fi
page=${1:-data/example.bmp}
if [ ! -e "$page" ]; then
  echo "run.sh: $page: no such file" >&2
  exit 2
fi
exec build/cli/lumiro recognize "$page"
