#!/usr/bin/env bash
# `make demo`: one whole installation on this machine that a newcomer can watch.
#
# It starts the three local mirrors of the demo manifest and the statistics
# service, runs the loopback installer (mirvak-setup-loopback, linked to
# report to that service and to trust its certificate; see
# tests/setup/e2e/CMakeLists.txt) in its window, and acts as a person would:
# it opens and closes the options panel, presses the main button, waits for
# the finish page and starts the product from there. A second run with the mirrors down shows the retry page.
# Every page passed is saved as a screenshot in build/demo/. Then it prints
# what happened: the install log, the installed files, the uninstall entry,
# the desktop entries, the product's launches and the reports the service got.
#
# The window shows on your display when DISPLAY answers (MSS_DEMO_XVFB=1
# forces a private Xvfb); without one it runs on a private Xvfb. Everything the
# installer writes stays in build/demo/: HOME and the system-root prefix point
# there. Exits non-zero when the installation did not succeed.
set -euo pipefail

build_dir="${1:-build}"
root_dir="$(cd "$(dirname "$0")/.." && pwd)"
case "$build_dir" in /*) ;; *) build_dir="$root_dir/$build_dir" ;; esac
# shellcheck source=demo/lib.sh
. "$root_dir/scripts/demo/lib.sh"
# shellcheck source=demo/report.sh
. "$root_dir/scripts/demo/report.sh"

env_file="$build_dir/loopback-installer.env"
[ -f "$env_file" ] || demo_fail "$env_file is missing: build first (make build)"
# shellcheck disable=SC1090
. "$env_file"
for program in "$MSS_LOOPBACK_SETUP" "$MSS_MIRROR_PROGRAM" "$MSS_STATS_PROGRAM" "$MSS_REG_PROGRAM"; do
    [ -x "$program" ] || demo_fail "$program is missing: build first (make build)"
done
for tool in xdotool Xvfb import; do
    command -v "$tool" >/dev/null || demo_fail "$tool is missing (scripts/install-deps.sh installs it)"
done

sandbox="$build_dir/demo"
rm -rf "$sandbox"
mkdir -p "$sandbox"
home="$sandbox/home"
system_root="$sandbox/root"
log="$home/Documents/Mirvak/Serac Studio/Log/install.log"

# The installer was built for fixed loopback ports: wait for an end-to-end
# test or another demo that uses them to finish.
# Read-only and open to everyone: root and a developer share the lock.
[ -e "$MSS_LOOPBACK_LOCK" ] || { : >"$MSS_LOOPBACK_LOCK" && chmod 666 "$MSS_LOOPBACK_LOCK"; } 2>/dev/null || true
exec 9<"$MSS_LOOPBACK_LOCK"
flock -w 600 9 || demo_fail "the loopback ports stayed busy (lock $MSS_LOOPBACK_LOCK)"
trap demo_stop_all EXIT
trap 'exit 130' INT TERM

demo_start_display
demo_choose_user
demo_start_stats
page_address="http://127.0.0.1:$MSS_LOOPBACK_STATS_UPLOAD_PORT/"
# A slow download, so that the progress page can be watched.
demo_start_mirrors --rate 120000

# --- First run: a whole installation. ---
demo_say "first run: a whole installation (HOME=$home, system root $system_root)"
demo_run_installer "$home" "$system_root"
demo_wait_window "$home"
demo_shot 01-start-page

demo_say "opening the options panel (\"Custom\")"
demo_click 541 372
demo_wait_for 10 "the options panel to open" demo_window_height_is 580 || true
demo_hover 300 520
demo_shot 02-options-open
demo_say "closing the options panel"
demo_click 541 372
demo_wait_for 10 "the options panel to close" demo_window_height_is 405 || true

demo_say "pressing \"Click to Install\""
demo_click 311 374
demo_wait_for 10 "the installation to start" demo_log_has "$log" "OnBtnInstall(OnInstall)" ||
    demo_fail "the main button did not start the installation"
sleep 2
demo_shot 03-progress
demo_wait_for 60 "the download to end" demo_log_has "$log" "Download Finish Result" || true
if demo_wait_for 30 "the install phase" demo_log_has "$log" "Begin depack file."; then
    demo_shot 04-installing
fi
installed=1
demo_wait_for 120 "the finish page" demo_log_has "$log" "Finish(AfterInstall)" || installed=0
sleep 1
demo_shot 05-finish-page
if [ "$installed" = 1 ]; then
    demo_say "pressing \"Start Mirvak Serac Studio\""
    demo_click 311 374
else
    demo_say "the installation did not reach its end: closing the window"
    demo_click 608 10
fi
demo_wait_for 60 "the installer to exit" demo_exited || demo_fail "the installer did not exit"
demo_stop_mirrors

# --- Second run: the mirrors are down, the retry page shows. ---
retry_home="$sandbox/retry-home"
retry_root="$sandbox/retry-root"
retry_log="$retry_home/Documents/Mirvak/Serac Studio/Log/install.log"
demo_say "second run with every mirror down (HOME=$retry_home)"
demo_run_installer "$retry_home" "$retry_root"
demo_wait_window "$retry_home"
demo_click 311 374
if demo_wait_for 90 "the retry page" demo_log_has "$retry_log" "Download Failed. Show retry."; then
    sleep 1
    demo_shot 06-retry-page
else
    demo_say "the retry page did not show"
fi
demo_click 608 10
demo_wait_for 60 "the installer to exit" demo_exited || demo_fail "the second installer did not exit"

# --- What happened. ---
complete=0
demo_print_report || complete=1
if [ "$installed" != 1 ] || [ "$complete" != 0 ]; then
    demo_fail "the installation did not succeed (see above)"
fi
demo_say "done: the installation succeeded"
