#!/usr/bin/env bash
# The run command: installs what is missing, builds the front desk with the
# simulated door-lock and IC-card libraries, makes the sample installation
# on first run and starts the front desk on it (SQLite). The sample sends
# its messages to 127.0.0.1, issues key cards on the simulated lock of kind
# 1 (room 201 has a guest) and reads the IC member card in its folder
# (simcard-dculc.txt, member 80001).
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
cmake --build "$build" --parallel "$(nproc)" --target Lobbix make-sample-installation \
  LOCK9200T rfwrcom32 HotelLock dculc

sample="$build/sample/kind-$kind"
if [ ! -f "$sample/global.dll" ]; then
  "$build/bin/make-sample-installation" "$sample" --venue-kind "$kind" --data "$root/data/sample-venue.sql" \
    --region-data "$root/data/IDC.db" --try-out "$root/data/sample"
fi
export SUITE_APP_DIR="$sample"
exec "$build/bin/Lobbix" "$@"
