#!/usr/bin/env bash
# Idle-page CPU: what the installer and the X server spend while the window
# shows a page on which nothing changes. The installer runs on a private Xvfb
# in a throw-away home; the options panel is opened, which stops the
# countdown, so the start page is still. Then the CPU time of the installer
# and of the X server is read from /proc over a fixed span and printed as a
# share of one core.
#
#   bench/idle_cpu.sh <build dir> [seconds, default 20]
#   environment: SETUP (another installer program to measure instead, for
#                comparing two builds)
#
# Runs the loopback installer (its reports go to 127.0.0.1 only; nothing
# needs to listen there). Needs Xvfb and xdotool. Run it alone:
#   flock /tmp/mss-bench.lock bench/idle_cpu.sh build
set -euo pipefail

build_dir="${1:?build dir}"
seconds="${2:-20}"
setup="${SETUP:-$build_dir/tests/setup/e2e/mirvak-setup-loopback}"
[ -x "$setup" ] || { echo "missing $setup (build the mirvak-setup-loopback target)" >&2; exit 1; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb and xdotool are needed" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
setup_pid=""
cleanup() {
  [ -n "$setup_pid" ] && kill "$setup_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Clock ticks of user and system time of a process so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"

mkdir -p "$work/home"
env -i HOME="$work/home" PATH=/usr/bin:/bin DISPLAY="$display" LANG=en_US.UTF-8 NO_AT_BRIDGE=1 \
  TMPDIR="$work" "$setup" > "$work/setup.log" 2>&1 &
setup_pid=$!
window="$(DISPLAY="$display" timeout 30 xdotool search --sync --onlyvisible --pid "$setup_pid" --name Installer | head -n1)"
sleep 1
# "Custom": the options open and the countdown stops for good.
DISPLAY="$display" xdotool mousemove --window "$window" 541 372 click 1
sleep 3

hz="$(getconf CLK_TCK)"
setup_before="$(cpu_ticks "$setup_pid")"
xvfb_before="$(cpu_ticks "$xvfb_pid")"
sleep "$seconds"
setup_after="$(cpu_ticks "$setup_pid")"
xvfb_after="$(cpu_ticks "$xvfb_pid")"

share() { awk -v t="$1" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }
echo "still start page, ${seconds} s:"
echo "  installer  $(share $((setup_after - setup_before))) % of one core"
echo "  Xvfb       $(share $((xvfb_after - xvfb_before))) % of one core"
