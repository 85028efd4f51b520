#!/usr/bin/env bash
# Pictures of the formulation window for a person to look at: a solved
# formula (report and grids), the suggestion dialog, a formula by feed weight
# (grids, properties, ingredient editor).
#   scripts/screenshot-formula.sh [OUTDIR] [WORKFILE]
# Without WORKFILE a sample is made with bench/workfile_bench.  Uses the build
# of BUILD_DIR (default build-release, made by ./run.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/screenshots}")
build=${BUILD_DIR:-$root/build-release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target ui_bench workfile_bench -j4 >/dev/null
file=${2:-}
if [ -z "$file" ]; then
  file="$work/Granja.qvv"
  XDG_DATA_HOME="$work/data" TMPDIR="$work" "$build/bench/workfile_bench" make "$file" \
    --ingredients 60 --nutrients 40 --formulas 12 >/dev/null
fi
xvfb-run -a -s '-screen 0 1280x800x24' env QT_QPA_PLATFORM=xcb "$build/bench/ui_bench" screens "$file" "$out"
