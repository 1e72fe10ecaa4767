#!/usr/bin/env bash
# The test cluster script: stop ends the server that start began, and
# removes its folder.
#   CheckTestCluster.sh <tools/pg-test-cluster.sh>
set -euo pipefail
script="${1:?cluster script}"
state="$(mktemp -d /tmp/suite-pg-check.XXXXXX)"
trap 'rm -rf "$state"' EXIT
"$script" start "$state" >/dev/null
data="$(cat "$state/datadir")"
pid="$(head -n 1 "$data/db/postmaster.pid")"
kill -0 "$pid" || { echo "the server did not start" >&2; exit 1; }
"$script" stop "$state"
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "server $pid still runs after stop" >&2
  kill -KILL "$pid" 2>/dev/null || true
  exit 1
fi
[ ! -e "$data" ] || { echo "$data is still there" >&2; exit 1; }
[ ! -e "$state/connection.txt" ] || { echo "connection.txt is still there" >&2; exit 1; }
echo "stop ended server $pid and removed its folder"
