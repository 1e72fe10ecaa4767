#!/usr/bin/env bash
# The test command: installs what is missing, configures, builds and runs
# every test with CTest. The PostgreSQL tests start a throw-away cluster
# on 127.0.0.1 themselves (a CTest fixture) and stop it at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SUITE_BUILD_DIR:-$root/build}"

"$root/tools/install-deps.sh"
# A compiler warning fails the build here.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_WARNINGS_AS_ERRORS=ON
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
# Twice as many tests as cores: most of a test's time is spent waiting on
# the database server, a lock's bound or a silent connection.
ctest --output-on-failure --parallel "$(( $(nproc) * 2 ))" --timeout 900 "$@"
