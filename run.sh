#!/usr/bin/env bash
# Installs what is missing, builds TavroWeb and the updater Update (Release)
# and starts TavroWeb with the arguments given (a work file, for instance).
# The updater is then build-release/updater/Update (docs/UPDATER.md).
set -euo pipefail
# A work file named relative to the folder run.sh was called from opens from there.
caller=$PWD
cd "$(dirname "$0")"
./scripts/install-deps.sh
build=${BUILD_DIR:-build-release}
if [ ! -f "$build/build.ninja" ]; then
  echo "First build of TavroWeb and Update in $build: it takes some minutes (about 4 on four cores)."
  echo "Later starts build only what changed."
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
# Each step shows the share done and the steps done of all.
echo "Building TavroWeb and Update..."
NINJA_STATUS="[%p %f/%t] " cmake --build "$build" --target TavroWeb Update -j"$jobs"
program=$(realpath "$build/windows/TavroWeb")
echo "Starting TavroWeb."
cd "$caller"
exec "$program" "$@"
