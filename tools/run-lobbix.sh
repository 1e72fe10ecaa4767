#!/usr/bin/env bash
# The run command: installs what is missing, builds, makes the sample
# installation on first run and starts the front desk on it (SQLite).
#   tools/run-lobbix.sh             guest rooms (venue kind 1)
#   tools/run-lobbix.sh --hand-tags hand-tags (venue kind 2)
#   tools/run-lobbix.sh --venue-kind N
# Log in as "admin" with the password 7305.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SUITE_BUILD_DIR:-$root/build}"

kind=1
while [ $# -gt 0 ]; do
  case "$1" in
    --hand-tags) kind=2 ;;
    --rooms) kind=1 ;;
    --venue-kind) shift; kind="${1:?venue kind 1 to 6}" ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done

"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target Lobbix make-sample-installation

sample="$build/sample/kind-$kind"
if [ ! -f "$sample/global.dll" ]; then
  "$build/bin/make-sample-installation" "$sample" --venue-kind "$kind" --data "$root/data/sample-venue.sql"
fi
export SUITE_APP_DIR="$sample"
exec "$build/bin/Lobbix" "$@"
