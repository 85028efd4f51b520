#!/usr/bin/env bash
# Pictures of the formulation window for a person to look at: a solved formula
# (report and grids), the suggestion dialog, a formula by feed weight (grids,
# properties, ingredient editor), saved as OUTDIR/formula-*.png.
#   scripts/screenshot-formula.sh [OUTDIR] [WORKFILE]
# Uses the tools of BUILD_DIR (default: build); without WORKFILE a sample work
# file of 300 ingredients and 150 nutrients is made first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tools=${BUILD_DIR:-$here/build}/bench
outdir=$(realpath -m "${1:-$here/screenshots}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sample=${2:-$tmp/Muestra.qvv}
[ -f "$sample" ] || XDG_DATA_HOME="$tmp" TMPDIR="$tmp" "$tools/workfile_bench" make "$sample" >/dev/null
xvfb-run -a -s '-screen 0 1280x800x24' env QT_QPA_PLATFORM=xcb "$tools/ui_bench" screens "$sample" "$outdir"
