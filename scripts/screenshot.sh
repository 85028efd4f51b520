#!/usr/bin/env bash
# Starts TavroWeb under a virtual X server on a sample work file and saves a
# screenshot: scripts/screenshot.sh [OUT.png] [WORKFILE]
# Without WORKFILE a sample is made with bench/workfile_bench.  Uses the build
# of BUILD_DIR (default build-release, made by ./run.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/screenshot.png}")
build=${BUILD_DIR:-$root/build-release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target TavroWeb workfile_bench -j4 >/dev/null
file=${2:-}
if [ -z "$file" ]; then
  file="$work/Granja.qvv"
  XDG_DATA_HOME="$work/data" TMPDIR="$work" "$build/bench/workfile_bench" make "$file" \
    --ingredients 60 --nutrients 40 --formulas 12 >/dev/null
fi
mkdir -p "$work/data" "$work/config" "$work/run" "$work/tmp"
chmod 700 "$work/run"
cat > "$work/shot.sh" <<EOS
#!/usr/bin/env bash
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
"$build/windows/TavroWeb" "$file" &
pid=\$!
sleep \${TAVRO_SCREENSHOT_WAIT:-4}
import -window root "$out"
kill \$pid 2>/dev/null || true
wait \$pid 2>/dev/null || true
EOS
chmod +x "$work/shot.sh"
xvfb-run -a -s '-screen 0 1280x800x24' "$work/shot.sh"
echo "$out"
