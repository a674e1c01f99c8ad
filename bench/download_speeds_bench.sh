#!/usr/bin/env bash
# Download engine benchmark against mirrors of different speed:
#  1. mixed: a MIXED_SIZE file (default 256 MiB) from five local mirrors whose
#     total rates are capped (mss-mirror --total-rate) at 2, 4, 8, 16 and
#     32 MB/s: the time to a verified file against the physical limit
#     (size / 62 MB/s), ROUNDS rounds (default 5), and the median;
#  2. throttled: a SLOW_SIZE file (default 64 MiB) from five mirrors, first
#     all healthy (ROUNDS rounds, their median is the reference), then with
#     one throttled to 100 kB/s per answer (RUNS runs, default 20): each
#     run's time against the healthy median, and the worst.
#
#   bench/download_speeds_bench.sh [BUILD_DIR]     (default: build)
#
# Times are from the start to the verified, finished download (the mirror
# check included). Each mixed round, and each throttled run slower than 1.5x,
# is followed by one line per mirror: its GETs, its bytes, and how long it had
# no range running before the download's last byte. Environment: MIXED_SIZE,
# SLOW_SIZE, ROUNDS, RUNS, PARTS (default "mixed throttled"), WORK (scratch
# folder, default /tmp/mss-speeds-bench; removed at the end).
set -euo pipefail
export MSS_BENCH_MIRRORS=1

BUILD=${1:-build}
MIXED_SIZE=${MIXED_SIZE:-268435456}
SLOW_SIZE=${SLOW_SIZE:-67108864}
ROUNDS=${ROUNDS:-5}
RUNS=${RUNS:-20}
PARTS=${PARTS:-mixed throttled}
WORK=${WORK:-/tmp/mss-speeds-bench}
BENCH=$BUILD/bench/download/mss-download-bench
MIRROR=$BUILD/tools/mirror-server/mss-mirror

for program in "$BENCH" "$MIRROR"; do
    [ -x "$program" ] || { echo "missing $program (build mss-download-bench and mss-mirror)" >&2; exit 1; }
done
mkdir -p "$WORK"

source "$(dirname "$0")/mirrors.sh"
started=0

# start_mirror N FILE [ARGS]: a mirror on 127.0.0.N; its URL appended to urls.
start_mirror() {
    local n=$1 file=$2
    shift 2
    started=$((started + 1))
    launch_mirror "$n" "$file" "$WORK/mirror$started.out" "$@"
    await_mirror "$n" "$WORK/mirror$started.out"
}

# one_run MANIFEST: prints the seconds to the verified, finished file, and
# (in first_write) the seconds to the first byte written: the mirror check.
one_run() {
    rm -f "$WORK/target.bin"
    local line
    line=$("$BENCH" download "$1" "$WORK/target.bin")
    case $line in
        *"download: Finished"*) ;;
        *) echo "download failed: $line" >&2; exit 1 ;;
    esac
    sed -n 's/.*first write after \([0-9.]*\) s.*/\1/p' <<< "$line" > "$WORK/first_write"
    grep '^  mirror ' <<< "$line" > "$WORK/mirrors" || true
    sed -n 's/.*verified and finished after \([0-9.]*\) s.*/\1/p' <<< "$line"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

mixed() {
    echo "== mixed: $MIXED_SIZE bytes from mirrors capped at 2, 4, 8, 16 and 32 MB/s"
    head -c "$MIXED_SIZE" /dev/urandom > "$WORK/mixed.bin"
    urls=()
    n=2
    for rate in 2000000 4000000 8000000 16000000 32000000; do
        start_mirror "$n" "$WORK/mixed.bin" --total-rate "$rate"
        n=$((n + 1))
    done
    "$BENCH" manifest "$WORK/mixed.bin" "$WORK/mixed.xml" "${urls[@]}"
    limit=$(awk -v size="$MIXED_SIZE" 'BEGIN { printf "%.3f", size / 62000000 }')
    times=()
    transfers=()
    for round in $(seq "$ROUNDS"); do
        t=$(one_run "$WORK/mixed.xml")
        f=$(cat "$WORK/first_write")
        times+=("$t")
        transfers+=("$(awk -v t="$t" -v f="$f" 'BEGIN { printf "%.3f", t - f }')")
        awk -v t="$t" -v f="$f" -v l="$limit" -v r="$round" 'BEGIN {
            printf "  round %d: %.2f s = %.3f x the limit (%.2f s); after the mirror check (%.2f s): %.3f x\n",
                   r, t, t / l, l, f, (t - f) / l }'
        cat "$WORK/mirrors"
    done
    m=$(printf '%s\n' "${times[@]}" | median)
    mt=$(printf '%s\n' "${transfers[@]}" | median)
    awk -v m="$m" -v mt="$mt" -v l="$limit" 'BEGIN {
        printf "  median %.2f s = %.3f x the limit; after the mirror check %.3f x\n", m, m / l, mt / l }'
    stop_mirrors
    rm -f "$WORK/mixed.bin" "$WORK/target.bin"
}

throttled() {
    echo "== throttled: $SLOW_SIZE bytes, five healthy mirrors, then one of them at 100 kB/s per answer"
    head -c "$SLOW_SIZE" /dev/urandom > "$WORK/slow.bin"
    for n in 2 3 4 5 6; do
        start_mirror "$n" "$WORK/slow.bin"
    done
    "$BENCH" manifest "$WORK/slow.bin" "$WORK/healthy.xml" "${urls[@]}"
    healthy=()
    for round in $(seq "$ROUNDS"); do
        healthy+=("$(one_run "$WORK/healthy.xml")")
    done
    reference=$(printf '%s\n' "${healthy[@]}" | median)
    echo "  healthy: ${healthy[*]} s; median $reference s"
    stop_mirrors
    for n in 2 3 4 5; do
        start_mirror "$n" "$WORK/slow.bin"
    done
    start_mirror 6 "$WORK/slow.bin" --rate 100000
    "$BENCH" manifest "$WORK/slow.bin" "$WORK/throttled.xml" "${urls[@]}"
    worst=0
    for run in $(seq "$RUNS"); do
        t=$(one_run "$WORK/throttled.xml")
        ratio=$(awk -v t="$t" -v h="$reference" 'BEGIN { printf "%.2f", t / h }')
        echo "  run $run: $t s = $ratio x healthy"
        if awk -v r="$ratio" 'BEGIN { exit !(r > 1.5) }'; then
            cat "$WORK/mirrors"
        fi
        worst=$(awk -v a="$worst" -v b="$ratio" 'BEGIN { print (b > a) ? b : a }')
    done
    echo "  worst: $worst x healthy"
}

for part in $PARTS; do
    "$part"
done
