#!/usr/bin/env bash
# Statistics service benchmark, on both stores (SQLite in a temporary
# folder; PostgreSQL in a temporary cluster made with initdb, with fsync on):
#  1. load: 32 clients, each over one kept-alive connection, post REPORTS
#     reports (result reports with a 2 kB log) to the upload endpoint;
#     reports/s, p50 and p99 latency, and the service's peak memory (VmHWM);
#  2. the same with IDLE idle connections held open beside them; steps 1
#     and 2 alternate ROUNDS times (default 3);
#  3. a single report of a 31 MiB JSON array of small numbers: the service's
#     peak memory after it;
#  4. the dashboard of a store of DASHBOARD_REPORTS reports (seeded through
#     the service's own store code), signed in: the time of each of 5 loads
#     of the front page (curl's time_total).
#
#   bench/stats_bench.sh [BUILD_DIR]     (default: build)
#
# Loopback only; every step is bounded. Environment: REPORTS (default
# 20000), IDLE (1000), ROUNDS (3), DASHBOARD_REPORTS (1000000; 0 skips step
# 4), STORES ("sqlite
# postgres"), DASHBOARD_ONLY (1: only step 4), WORK (scratch folder, default /tmp/mss-stats-bench; removed
# at the end). As root, PostgreSQL runs as the user nobody.
set -euo pipefail

BUILD=${1:-build}
REPORTS=${REPORTS:-20000}
IDLE=${IDLE:-1000}
ROUNDS=${ROUNDS:-3}
DASHBOARD_REPORTS=${DASHBOARD_REPORTS:-1000000}
STORES=${STORES:-"sqlite postgres"}
WORK=${WORK:-/tmp/mss-stats-bench}
STATS=$BUILD/tools/stats-service/mss-stats
LOAD=$BUILD/bench/stats/mss-stats-load
SEED=$BUILD/bench/stats/mss-stats-seed
PG_BIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
for program in "$STATS" "$LOAD" "$SEED" "$PG_BIN/initdb"; do
    [ -x "$program" ] || { echo "missing $program (build first: cmake --build $BUILD --target mss-stats mss-stats-load mss-stats-seed)"; exit 1; }
done

rm -rf "$WORK"
mkdir -p "$WORK"
service_pid=""
pg_data=""
as_pg=()
if [ "$(id -u)" = 0 ]; then as_pg=(runuser -u nobody --); fi

cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null || true
    [ -n "$pg_data" ] && "${as_pg[@]}" "$PG_BIN/pg_ctl" -D "$pg_data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# Starts a PostgreSQL cluster on a socket in $WORK/pg; sets PG_ADDRESS_BASE.
start_postgres() {
    mkdir -p "$WORK/pg"
    [ "$(id -u)" = 0 ] && chown nobody "$WORK/pg" && chmod 755 "$WORK"
    pg_data=$WORK/pg/data
    "${as_pg[@]}" "$PG_BIN/initdb" -D "$pg_data" -U mss --auth=trust -E UTF8 --locale=C >/dev/null
    "${as_pg[@]}" "$PG_BIN/pg_ctl" -D "$pg_data" -l "$WORK/pg/server.log" \
        -o "-c listen_addresses='' -k $WORK/pg -c shared_buffers=256MB" -w -t 60 start >/dev/null
    PG_ADDRESS_BASE="postgresql://mss@/"
}

store_location() {  # kind name
    if [ "$1" = sqlite ]; then
        echo "$WORK/$2.sqlite"
    else
        "${as_pg[@]}" "$PG_BIN/createdb" -h "$WORK/pg" -U mss "$2"
        echo "${PG_ADDRESS_BASE}$2?host=$WORK/pg"
    fi
}

start_service() {  # location
    "$STATS" --data "$WORK/data" --database "$1" >"$WORK/service.out" 2>"$WORK/service.err" &
    service_pid=$!
    for _ in $(seq 100); do
        grep -q listening "$WORK/service.out" 2>/dev/null && break
        sleep 0.1
    done
    UPLOAD_PORT=$(sed -n 's/.*upload_port=\([0-9]*\).*/\1/p' "$WORK/service.out")
    [ -n "$UPLOAD_PORT" ] || { echo "the service did not start:"; tail -5 "$WORK/service.err"; exit 1; }
}

stop_service() {
    kill "$service_pid"
    wait "$service_pid" 2>/dev/null || true
    service_pid=""
}

peak_memory() { awk '/VmHWM/ {printf "%.1f MiB", $2 / 1024}' "/proc/$service_pid/status"; }

huge_report() {
    python3 - "$WORK/huge.form" <<'PY'
import sys
numbers = ",".join(["0"] * ((31 << 20) // 2 - 64))
body = ('--b\r\nContent-Disposition: form-data; name="index"\r\n\r\ncommon_install_online_stash\r\n'
        '--b\r\nContent-Disposition: form-data; name="json_data"\r\n\r\n'
        '{"install_status":"downLoad_fail","numbers":[' + numbers + ']}\r\n'
        '--b\r\nContent-Disposition: form-data; name="upload_type"\r\n\r\ndownLoad_fail\r\n'
        '--b\r\nContent-Disposition: form-data; name="upload_file"; filename="U"\r\n\r\nlog\r\n--b--\r\n')
open(sys.argv[1], "w").write(body)
PY
    curl -s -o /dev/null -w "%{http_code}" --max-time 120 -H "Content-Type: multipart/form-data; boundary=b" \
        --data-binary @"$WORK/huge.form" "http://127.0.0.1:$UPLOAD_PORT/api/common_post/"
}

case "$STORES" in *postgres*) start_postgres ;; esac

for kind in $STORES; do
    echo "== $kind =="
    if [ "${DASHBOARD_ONLY:-0}" != 1 ]; then
    start_service "$(store_location "$kind" load)"
    # Alternated, so that a busy moment of the machine falls on both alike.
    for _ in $(seq "$ROUNDS"); do
        echo "load:            $("$LOAD" "$UPLOAD_PORT" 32 "$REPORTS" 0) peak=$(peak_memory)"
        echo "load beside $IDLE idle: $("$LOAD" "$UPLOAD_PORT" 32 "$REPORTS" "$IDLE") peak=$(peak_memory)"
    done
    stop_service

    start_service "$(store_location "$kind" huge)"
    echo "31 MiB report:   status $(huge_report), peak=$(peak_memory) ($(stat -c %s "$WORK/huge.form") bytes posted)"
    stop_service
    fi

    [ "$DASHBOARD_REPORTS" -gt 0 ] || continue
    location=$(store_location "$kind" dashboard)
    echo "seeding $DASHBOARD_REPORTS reports: $("$SEED" "$location" "$DASHBOARD_REPORTS" 60)"
    start_service "$location"
    echo "bench-password" | "$STATS" --data "$WORK/data" --database "$location" --add-user bench 2>/dev/null
    curl -s -o /dev/null -c "$WORK/cookies" -d 'user=bench&password=bench-password' "http://127.0.0.1:$UPLOAD_PORT/login"
    for run in 1 2 3 4 5; do
        curl -s -o "$WORK/dashboard.html" -b "$WORK/cookies" --max-time 60 \
            -w "dashboard load $run: %{time_total} s, %{http_code}, %{size_download} bytes\n" \
            "http://127.0.0.1:$UPLOAD_PORT/"
    done
    curl -s -o /dev/null -b "$WORK/cookies" --max-time 60 \
        -w "dashboard, one version and one tag: %{time_total} s\n" \
        "http://127.0.0.1:$UPLOAD_PORT/?version=1.0.6.0&tag=mail"
    stop_service
done
