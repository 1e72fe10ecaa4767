#!/usr/bin/env bash
# The back office's run command: installs what is missing, builds the back
# office with the SMS gateway client beside it, makes the sample
# installation on first run (the same one the front desk's run command
# makes) and starts the back office on it (SQLite).
#   tools/run-ledgrin.sh                guest rooms (venue kind 1)
#   tools/run-ledgrin.sh --hand-tags    hand-tags (venue kind 2)
#   tools/run-ledgrin.sh --venue-kind N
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
cmake --build "$build" --parallel "$(nproc)" --target Ledgrin Pelmora make-sample-installation

sample="$build/sample/kind-$kind"
if [ ! -f "$sample/global.dll" ]; then
  "$build/bin/make-sample-installation" "$sample" --venue-kind "$kind" --data "$root/data/sample-venue.sql" \
    --region-data "$root/data/IDC.db" --try-out "$root/data/sample"
fi
export SUITE_APP_DIR="$sample"
exec "$build/bin/Ledgrin" "$@"
