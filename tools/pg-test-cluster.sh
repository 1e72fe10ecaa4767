#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests: a temporary data folder,
# listening on 127.0.0.1 only, a random password made for this run.
#   pg-test-cluster.sh start STATE_DIR [--tls] [--max-connections N]
#                                     writes STATE_DIR/connection.txt
#   pg-test-cluster.sh stop STATE_DIR stops the cluster and removes it
# With --tls the server takes TLS connections only (ssl=on, hostssl), with a
# certificate for 127.0.0.1 signed by a root made for this run, which it
# writes to STATE_DIR/root.crt; connection.txt then asks for verify-full
# against that root ("SSL Mode", "Root Certificate"). --max-connections
# gives the server fewer sessions than the usual 300 (at least 4: three
# stay kept for superusers), so a test can fill it.
set -euo pipefail
action="${1:?start|stop}"
state="${2:?state folder}"
shift 2
tls=""
max_connections=300
while [ $# -gt 0 ]; do
  case "$1" in
  --tls) tls="--tls" ;;
  --max-connections) max_connections="${2:?number of sessions}"; shift ;;
  *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$state"

bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
[ -x "$bin/pg_ctl" ] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }

run() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# The server's data folder is $data/db; it must be stopped before the
# folder goes, or it runs on with its files deleted under it.
stop_cluster() {
  if [ -f "$state/datadir" ]; then
    local data; data="$(cat "$state/datadir")"
    if [ -d "$data" ]; then
      if [ -f "$data/db/postmaster.pid" ]; then
        run "$bin/pg_ctl" -D "$data/db" -m immediate -w -t 60 stop >/dev/null 2>&1 || {
          local pid; pid="$(head -n 1 "$data/db/postmaster.pid" 2>/dev/null || true)"
          [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
        }
      fi
      rm -rf "$data"
    fi
    rm -f "$state/datadir" "$state/connection.txt" "$state/root.crt"
  fi
}

case "$action" in
stop)
  stop_cluster
  ;;
start)
  stop_cluster # one left behind by an interrupted run
  # In memory where the machine has a memory file system: creating and
  # dropping the tests' databases then never waits for a disk.
  base=/tmp
  if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then base=/dev/shm; fi
  data="$(mktemp -d "$base/suite-pg.XXXXXX")"
  echo "$data" > "$state/datadir"
  password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
  pwfile="$data/.pw"
  printf '%s\n' "$password" > "$pwfile"
  if [ "$(id -u)" -eq 0 ]; then chown -R postgres "$data"; fi
  chmod 700 "$data"
  # A TLS cluster logs in as a venue's server does; the shared one with
  # md5, whose exchange costs both sides a fraction of SCRAM's, as the tests
  # open thousands of sessions.
  auth=md5
  if [ "$tls" = "--tls" ]; then auth=scram-sha-256; fi
  run "$bin/initdb" -D "$data/db" -U suite --pwfile="$pwfile" -E UTF8 --no-locale \
      --auth-host=$auth --auth-local=$auth >"$data/initdb.log" 2>&1 \
    || { cat "$data/initdb.log" >&2; exit 1; }
  rm -f "$pwfile"
  server_options=""
  if [ "$tls" = "--tls" ]; then
    certs="$data/db"
    ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
    openssl req -x509 $ec -days 2 -subj "/CN=suite test root" -keyout "$data/root.key" -out "$state/root.crt" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign >/dev/null 2>&1
    openssl req $ec -subj "/CN=127.0.0.1" -keyout "$certs/server.key" -out "$data/server.csr" >/dev/null 2>&1
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' > "$data/san.ext"
    openssl x509 -req -in "$data/server.csr" -CA "$state/root.crt" -CAkey "$data/root.key" -CAcreateserial \
        -CAserial "$data/root.srl" -days 2 -extfile "$data/san.ext" -out "$certs/server.crt" >/dev/null 2>&1
    rm -f "$data/root.key"
    chmod 600 "$certs/server.key"
    if [ "$(id -u)" -eq 0 ]; then chown postgres "$certs/server.key" "$certs/server.crt"; fi
    printf 'local all all scram-sha-256\nhostssl all all 127.0.0.1/32 scram-sha-256\n' > "$certs/pg_hba.conf"
    server_options="-c ssl=on"
  fi
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$(( 20000 + RANDOM % 30000 ))
    if run "$bin/pg_ctl" -D "$data/db" -l "$data/server.log" -w -t 60 \
         -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$data \
             -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=$max_connections \
             -c deadlock_timeout=200ms $server_options" start >/dev/null 2>&1; then
      # initdb stored the password for SCRAM, which md5 logins would still use.
      if [ "$auth" = md5 ]; then
        printf "SET password_encryption = 'md5';\nALTER ROLE suite PASSWORD '%s';\n" "$password" \
          | PGPASSWORD="$password" run "$bin/psql" -X -q -h "$data" -p "$port" -U suite -d postgres \
              -v ON_ERROR_STOP=1 >/dev/null 2>&1 || true
      fi
      umask 077
      tls_keys=""
      # A TLS cluster is reached as a venue's workstation reaches its server.
      if [ "$tls" = "--tls" ]; then tls_keys=";SSL Mode=verify-full;Root Certificate=\"$state/root.crt\""; fi
      printf 'Provider=PostgreSQL;Data Source=127.0.0.1:%s;User ID=suite;Password=%s%s\n' "$port" "$password" \
        "$tls_keys" > "$state/connection.txt"
      echo "PostgreSQL test cluster on 127.0.0.1:$port"
      exit 0
    fi
  done
  cat "$data/server.log" >&2 || true
  exit 1
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR [--tls] [--max-connections N]" >&2
  exit 2
  ;;
esac
