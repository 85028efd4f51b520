#!/usr/bin/env bash
# Pictures of the properties, balance, settings, about and key-nutrient
# windows for a person to look at, saved as OUTDIR/options-*.png.
#   scripts/screenshot-options.sh [OUTDIR] [WORKFILE]
# Uses the tools of BUILD_DIR (default: build); without WORKFILE a sample work
# file is made first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tools=${BUILD_DIR:-$here/build}/bench
outdir=$(realpath -m "${1:-$here/screenshots}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sample=${2:-$tmp/Muestra.qvv}
[ -f "$sample" ] || XDG_DATA_HOME="$tmp" TMPDIR="$tmp" "$tools/workfile_bench" make "$sample" \
  --ingredients 60 --nutrients 40 --formulas 12 >/dev/null
xvfb-run -a -s '-screen 0 1280x800x24' env QT_QPA_PLATFORM=xcb "$tools/ui_bench" option-screens "$sample" "$outdir"
