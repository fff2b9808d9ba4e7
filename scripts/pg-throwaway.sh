# Sourced by test.sh: a throwaway PostgreSQL cluster on 127.0.0.1 for the tests.
# pg_throwaway_start exports SORAMIRU_TEST_PG and PGPASSFILE; pg_throwaway_stop
# stops the server by its own pid and removes the cluster.

PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)

pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

pg_free_port() {
  local port
  for port in $(seq 55432 55532); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

pg_throwaway_start() {
  PG_DIR=$(mktemp -d /tmp/soramiru-pg.XXXXXX)
  chmod 755 "$PG_DIR"
  local password
  password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  printf '%s\n' "$password" > "$PG_DIR/pwfile"
  if [ "$(id -u)" -eq 0 ]; then chown -R postgres "$PG_DIR"; fi
  PG_PORT=$(pg_free_port)
  pg_as_owner "$PG_BIN/initdb" -D "$PG_DIR/data" -U postgres --auth=scram-sha-256 \
    --pwfile="$PG_DIR/pwfile" --encoding=UTF8 --no-locale >"$PG_DIR/initdb.log" 2>&1
  pg_as_owner "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w \
    -o "-p $PG_PORT -k $PG_DIR -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
  PG_PID=$(head -n 1 "$PG_DIR/data/postmaster.pid")
  # The tests reach the server the way a workstation does: by the libpq password file.
  export PGPASSFILE="$PG_DIR/pgpass"
  printf '127.0.0.1:%s:*:postgres:%s\n' "$PG_PORT" "$password" > "$PGPASSFILE"
  chmod 600 "$PGPASSFILE"
  psql -h 127.0.0.1 -p "$PG_PORT" -U postgres -d postgres -qAt \
    -c "CREATE DATABASE soramiru_test" >/dev/null
  export SORAMIRU_TEST_PG="127.0.0.1:$PG_PORT:postgres:soramiru_test"
  echo "Test PostgreSQL on 127.0.0.1:$PG_PORT (pid $PG_PID)"
}

pg_throwaway_stop() {
  if [ -n "${PG_PID:-}" ] && kill -0 "$PG_PID" 2>/dev/null; then
    kill -INT "$PG_PID"
    for _ in $(seq 1 100); do
      kill -0 "$PG_PID" 2>/dev/null || break
      sleep 0.1
    done
  fi
  [ -n "${PG_DIR:-}" ] && rm -rf "$PG_DIR"
  PG_PID=""
  PG_DIR=""
}
