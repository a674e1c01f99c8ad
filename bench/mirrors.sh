# Local mirrors for the download benchmarks; sourced, not run. Needs MIRROR
# (the mss-mirror program) and WORK (a scratch folder, removed at exit).

mirror_pids=()
urls=()

_mirrors_cleanup() {
    for pid in "${mirror_pids[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    wait 2> /dev/null || true
    rm -rf "$WORK"
}
trap _mirrors_cleanup EXIT

# launch_mirror N FILE OUT [ARGS]: a mirror of FILE on 127.0.0.N, its output in OUT.
launch_mirror() {
    local n=$1 file=$2 out=$3
    shift 3
    "$MIRROR" --address "127.0.0.$n" --port 0 --file "$file" --name payload.bin "$@" > "$out" &
    mirror_pids+=($!)
}

# await_mirror N OUT: waits for the mirror launched with OUT to listen; its URL appended to urls.
await_mirror() {
    local n=$1 out=$2
    for _ in $(seq 100); do
        grep -q '^listening ' "$out" 2> /dev/null && break
        sleep 0.1
    done
    local base
    base=$(sed -n 's/^listening //p' "$out")
    [ -n "$base" ] || { echo "mirror on 127.0.0.$n did not start" >&2; exit 1; }
    urls+=("$base/download/payload.bin")
}

stop_mirrors() {
    for pid in "${mirror_pids[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    wait "${mirror_pids[@]}" 2> /dev/null || true
    mirror_pids=()
    urls=()
}
