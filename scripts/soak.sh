#!/bin/sh
# Runs the tests of one build folder again and again, two at a time, beside two
# busy loops that keep both cores loaded, and stops at the first round with a
# failure. Faults that only show when threads are starved come out here.
#
#   scripts/soak.sh <test folder> [rounds] [log folder]
#   scripts/soak.sh build/tests/download 200
#
# Each round's ctest output goes to <log folder>/round-N.log; a passing
# round's log is removed, so what is left after a failure is the failing round.
set -u
dir=${1:?usage: soak.sh <test folder> [rounds] [log folder]}
rounds=${2:-200}
logs=${3:-$(mktemp -d /tmp/soak.XXXXXX)}
mkdir -p "$logs"

# Started in this shell, not in a command substitution, which would wait for
# the loops' copy of its output to close.
sh -c 'while :; do :; done' >/dev/null 2>&1 &
load1=$!
sh -c 'while :; do :; done' >/dev/null 2>&1 &
load2=$!
# A signal ends the soak too, not only its busy loops, once the running
# round's ctest has returned.
trap 'kill "$load1" "$load2" 2>/dev/null' EXIT
trap 'exit 130' INT TERM

start=$(date +%s)
round=1
while [ "$round" -le "$rounds" ]; do
    log="$logs/round-$round.log"
    if ! ctest --test-dir "$dir" -j2 --timeout 600 --output-on-failure >"$log" 2>&1; then
        echo "soak: round $round of $rounds failed after $(( $(date +%s) - start )) s; see $log"
        grep -E '^\s*[0-9]+ - |tests passed' "$log"
        exit 1
    fi
    tests=$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$log")
    rm -f "$log"
    echo "soak: round $round of $rounds passed ($tests tests, $(( $(date +%s) - start )) s so far)"
    round=$((round + 1))
done
echo "soak: $rounds rounds in a row passed in $(( $(date +%s) - start )) s"
