#!/usr/bin/env bash
# Pictures of the results page and the mix and group windows for a person to
# look at: a solved formula's price sensitivity, its workbook and its saved
# report (rich and plain text), the manual mix made of the solution and its
# report, the groups and a group's nutrient list, in OUTDIR.
#   scripts/screenshot-mixes.sh [OUTDIR] [WORKFILE]
# Uses the tools of BUILD_DIR (default: build); without WORKFILE a sample work
# file is made first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tools=${BUILD_DIR:-$here/build}/bench
outdir=$(realpath -m "${1:-$here/screenshots}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/run" && chmod 700 "$tmp/run"
sample=${2:-$tmp/Muestra.qvv}
[ -f "$sample" ] || XDG_DATA_HOME="$tmp" TMPDIR="$tmp" "$tools/workfile_bench" make "$sample" >/dev/null
XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/run" TMPDIR="$tmp" \
  xvfb-run -a -s '-screen 0 1280x800x24' env QT_QPA_PLATFORM=xcb "$tools/ui_bench" mixscreens "$sample" "$outdir"
