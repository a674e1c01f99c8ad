#!/usr/bin/env bash
# Download engine benchmark, one run of each:
#  1. the 1,250,109,064-byte file from five local mirrors (127.0.0.2 to
#     127.0.0.6, two connections each): all bytes written, verified and
#     finished, their ratio, CPU time and peak memory (GNU time);
#  2. md5sum of the downloaded file, for scale;
#  3. the same download again with the file complete on disk: the check at
#     the start alone;
#  4. "Try Again": a download stopped at 60 %, then started again: what the
#     second start fetches;
#  5. a SLOW_SIZE file from the five mirrors, then with one of them throttled
#     to 100 kB/s per answer.
#
#   bench/download_bench.sh [BUILD_DIR]     (default: build)
#
# The virtual machines this runs on give freed memory back to the host a few
# seconds after a large write, which makes write-heavy timings swing: every
# run waits a fixed PAUSE seconds first.
#
# Environment: SIZE (bytes, default 1250109064), SLOW_SIZE (default 67108864),
# PAUSE (seconds, default 10), WORK (scratch folder, default
# /tmp/mss-download-bench; removed at the end).
set -euo pipefail

BUILD=${1:-build}
SIZE=${SIZE:-1250109064}
SLOW_SIZE=${SLOW_SIZE:-67108864}
PAUSE=${PAUSE:-10}
WORK=${WORK:-/tmp/mss-download-bench}
BENCH=$BUILD/bench/download/mss-download-bench
MIRROR=$BUILD/tools/mirror-server/mss-mirror

for program in "$BENCH" "$MIRROR" /usr/bin/time md5sum; do
    if [ ! -x "$program" ] && ! command -v "$program" > /dev/null; then
        echo "missing $program (build the targets mss-download-bench and mss-mirror; Debian package time)" >&2
        exit 1
    fi
done

mkdir -p "$WORK"
# The payloads and the downloaded copies, with room to spare.
needed=$(( (SIZE + SLOW_SIZE) * 2 / 1024 + 1048576 ))
free=$(df -Pk "$WORK" | awk 'NR == 2 { print $4 }')
if [ "$free" -lt "$needed" ]; then
    echo "not enough space in $WORK: ${free} KiB free, ${needed} KiB needed" >&2
    exit 1
fi

source "$(dirname "$0")/mirrors.sh"

# start_mirrors NAME FILE [ARGS for the mirror on 127.0.0.6]: five mirrors of
# FILE; their URLs in the array urls.
start_mirrors() {
    local name=$1 file=$2
    shift 2
    urls=()
    for n in 2 3 4 5 6; do
        local extra=()
        [ "$n" = 6 ] && extra=("$@")
        launch_mirror "$n" "$file" "$WORK/$name$n.out" "${extra[@]}"
    done
    for n in 2 3 4 5 6; do
        await_mirror "$n" "$WORK/$name$n.out"
    done
}

report_time() {  # GNU time -v output -> one line
    awk -F': ' '
        /Elapsed \(wall clock\)/ { wall = $2 }
        /User time/ { user = $2 }
        /System time/ { sys = $2 }
        /Maximum resident set size/ { rss = $2 }
        END { printf "  wall %s, CPU %.2f s (user %s + system %s), peak memory %.1f MB\n", wall, user + sys, user, sys, rss / 1024 }
    ' "$1"
}

timed_download() {  # MANIFEST TARGET
    sleep "$PAUSE"
    /usr/bin/time -v -o "$WORK/time.txt" "$BENCH" download "$1" "$2"
    report_time "$WORK/time.txt"
}

echo "generating $SIZE bytes ..."
head -c "$SIZE" /dev/urandom > "$WORK/payload.bin"
start_mirrors big "$WORK/payload.bin"
"$BENCH" manifest "$WORK/payload.bin" "$WORK/manifest.xml" "${urls[@]}"
echo "file: $SIZE bytes, mirrors: ${urls[*]}"

echo "== download"
rm -f "$WORK/target.bin"
timed_download "$WORK/manifest.xml" "$WORK/target.bin"

echo "== md5sum of the file"
sleep "$PAUSE"
/usr/bin/time -f "  md5sum wall %e s, CPU %U + %S s" md5sum "$WORK/target.bin" > /dev/null

echo "== the file already complete on disk"
timed_download "$WORK/manifest.xml" "$WORK/target.bin"

echo "== stopped at 60 %, then started again"
rm -f "$WORK/target.bin"
sleep "$PAUSE"
"$BENCH" resume "$WORK/manifest.xml" "$WORK/target.bin" 0.6
rm -f "$WORK/target.bin"
stop_mirrors

echo "== $SLOW_SIZE bytes, five healthy mirrors, then one throttled to 100 kB/s"
head -c "$SLOW_SIZE" "$WORK/payload.bin" > "$WORK/slow.bin"
rm -f "$WORK/payload.bin"
start_mirrors healthy "$WORK/slow.bin"
"$BENCH" manifest "$WORK/slow.bin" "$WORK/slow-healthy.xml" "${urls[@]}"
timed_download "$WORK/slow-healthy.xml" "$WORK/slow-target.bin"
rm -f "$WORK/slow-target.bin"
stop_mirrors
start_mirrors throttled "$WORK/slow.bin" --rate 100000
"$BENCH" manifest "$WORK/slow.bin" "$WORK/slow-throttled.xml" "${urls[@]}"
timed_download "$WORK/slow-throttled.xml" "$WORK/slow-target.bin"
