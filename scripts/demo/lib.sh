# shellcheck shell=bash
# Helpers of scripts/demo.sh: the servers, the display, the installer's window
# and what a person does with it. Sourced, not run. Every wait has a bound;
# every process started here is recorded in DEMO_PIDS and stopped by
# demo_stop_all (the demo's exit trap).

DEMO_PIDS=()

demo_say() { printf 'demo: %s\n' "$*"; }
demo_fail() { printf 'demo: FAILED: %s\n' "$*" >&2; exit 1; }

# demo_wait_for SECONDS DESCRIPTION COMMAND...: runs COMMAND every 0.2 s until
# it succeeds; false (with a message) when SECONDS pass first.
demo_wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        if ((SECONDS >= deadline)); then
            printf 'demo: gave up after %ss waiting for %s\n' "$seconds" "$what" >&2
            return 1
        fi
        sleep 0.2
    done
}

# Stops one process: SIGTERM, then SIGKILL after 5 s.
demo_stop_pid() {
    local pid=$1
    kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

demo_stop_all() {
    local pid
    for pid in "${DEMO_PIDS[@]}"; do demo_stop_pid "$pid"; done
    DEMO_PIDS=()
}

# demo_start_logged NAME LOGFILE PATTERN SECONDS COMMAND...: starts COMMAND in
# the background with its output in LOGFILE and waits until PATTERN shows in
# it. Sets DEMO_LAST_PID.
demo_start_logged() {
    local name=$1 log=$2 pattern=$3 seconds=$4
    shift 4
    "$@" >"$log" 2>&1 </dev/null &
    DEMO_LAST_PID=$!
    DEMO_PIDS+=("$DEMO_LAST_PID")
    if ! demo_wait_for "$seconds" "$name to start" grep -q -- "$pattern" "$log"; then
        cat "$log" >&2
        demo_fail "$name did not start"
    fi
}

# The three mirrors of the demo manifest, each serving the package. Extra
# arguments (faults, a rate) go to every mirror.
MIRROR_PIDS=()
demo_start_mirrors() {
    local mirror address port
    MIRROR_PIDS=()
    for mirror in $MSS_LOOPBACK_MIRRORS; do
        address=${mirror%:*}
        port=${mirror##*:}
        demo_start_logged "mirror $mirror" "$sandbox/mirror-$port.log" "listening" 15 \
            "$MSS_MIRROR_PROGRAM" --address "$address" --port "$port" --file "$MSS_LOOPBACK_PACKAGE" \
            --name "$MSS_LOOPBACK_PACKAGE_NAME" --access-log "$sandbox/mirror-$port.access" "$@"
        MIRROR_PIDS+=("$DEMO_LAST_PID")
    done
}

demo_stop_mirrors() {
    local pid
    for pid in "${MIRROR_PIDS[@]}"; do demo_stop_pid "$pid"; done
    MIRROR_PIDS=()
}

# The statistics service on the ports the loopback installer was built for,
# with a copy of the certificate it trusts.
demo_start_stats() {
    local data=$sandbox/stats
    mkdir -p "$data"
    cp "$MSS_LOOPBACK_CERT_DIR/cert.pem" "$MSS_LOOPBACK_CERT_DIR/key.pem" "$data/"
    demo_start_logged "statistics service" "$sandbox/stats.log" "^listening" 30 \
        "$MSS_STATS_PROGRAM" --data "$data" --json-port "$MSS_LOOPBACK_STATS_JSON_PORT" \
        --upload-port "$MSS_LOOPBACK_STATS_UPLOAD_PORT"
    # The dashboard and the report pages need a login: the demo's own user.
    echo "$DEMO_STATS_PASSWORD" | "$MSS_STATS_PROGRAM" --data "$data" --add-user "$DEMO_STATS_USER" 2>>"$sandbox/stats.log" ||
        demo_fail "could not add the dashboard's demo user"
}

DEMO_STATS_USER=maker
DEMO_STATS_PASSWORD=demo-password

# Signs in to the dashboard and saves a screenshot of it (headless Chromium
# on the page as the service served it).
demo_dashboard_shot() {
    local cookies=$sandbox/stats-cookies page=$sandbox/dashboard.html browser
    browser=$(command -v chromium || command -v chromium-browser || true)
    curl -s --max-time 10 -o /dev/null -c "$cookies" \
        -d "user=$DEMO_STATS_USER&password=$DEMO_STATS_PASSWORD" "${page_address}login" || return 1
    curl -s --max-time 10 -b "$cookies" -o "$page" "$page_address" || return 1
    [ -n "$browser" ] || { demo_say "(chromium is not installed: no dashboard screenshot)"; return 1; }
    timeout 60 "$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1280,3600 \
        --screenshot="$sandbox/07-dashboard.png" "file://$page" >/dev/null 2>&1 &&
        demo_say "screenshot $sandbox/07-dashboard.png"
}

# The display: the user's when DISPLAY answers (and MSS_DEMO_XVFB is not 1),
# else a private Xvfb. Root always gets the private one: there the installer
# runs as "nobody" (demo_choose_user), who may not use the user's display.
demo_display_answers() { xdotool getdisplaygeometry >/dev/null 2>&1; }
demo_start_display() {
    if [ -n "${DISPLAY:-}" ] && [ "${MSS_DEMO_XVFB:-0}" != 1 ] && [ "$(id -u)" != 0 ] && demo_display_answers; then
        demo_say "showing the installer on your display $DISPLAY"
        DEMO_OWN_DISPLAY=0
        return
    fi
    local fifo=$sandbox/xvfb.display
    Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$fifo" 2>"$sandbox/xvfb.log" </dev/null &
    DEMO_PIDS+=("$!")
    demo_wait_for 15 "Xvfb to choose a display" grep -q '[0-9]' "$fifo" || demo_fail "Xvfb did not start"
    DISPLAY=":$(head -n1 "$fifo")"
    export DISPLAY
    demo_wait_for 15 "Xvfb to answer" demo_display_answers || demo_fail "Xvfb does not answer on $DISPLAY"
    DEMO_OWN_DISPLAY=1
    demo_say "running the installer on a private Xvfb ($DISPLAY)"
}

# Who runs the installer. As root on the private display it runs as the
# unprivileged user "nobody", as a person at a desktop would: the installer
# never starts the product as root, so only then the launch can be seen.
DEMO_AS=()
demo_choose_user() {
    if [ "$(id -u)" = 0 ] && [ "$DEMO_OWN_DISPLAY" = 1 ]; then
        DEMO_AS=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        demo_say "running as root: the installer runs as the user nobody"
    fi
}

# demo_run_installer HOME ROOT: starts the loopback installer in the sandbox.
# Sets INSTALLER_PID.
demo_run_installer() {
    local home=$1 root=$2
    # A desktop user's home has a desktop folder; the shortcut goes there only then.
    mkdir -p "$home/Desktop" "$root"
    if [ ${#DEMO_AS[@]} -gt 0 ]; then chown -R 65534:65534 "$home" "$root"; fi
    # The web pages the installer opens are printed into $home.out instead of
    # opening a browser window over the installer's on the demo's display.
    mkdir -p "$sandbox/bin"
    printf '#!/bin/sh\necho "the installer opened: $*"\n' >"$sandbox/bin/xdg-open"
    chmod 755 "$sandbox/bin" "$sandbox/bin/xdg-open"
    env -i PATH="$sandbox/bin:/usr/bin:/bin" HOME="$home" LANG="${MSS_DEMO_LANG:-en_US.UTF-8}" DISPLAY="$DISPLAY" \
        MSS_ROOT_PREFIX="$root" NO_AT_BRIDGE=1 \
        "${DEMO_AS[@]}" "$MSS_LOOPBACK_SETUP" >"$home.out" 2>&1 </dev/null &
    INSTALLER_PID=$!
    DEMO_PIDS+=("$INSTALLER_PID")
}

demo_installer_window() { xdotool search --all --onlyvisible --pid "$INSTALLER_PID" --name "Installer" 2>/dev/null | head -n1; }
demo_window_found() { [ -n "$(demo_installer_window)" ]; }

# Waits for the installer's window and keeps its id in WINDOW.
demo_wait_window() {
    demo_wait_for 30 "the installer's window" demo_window_found || {
        cat "$1.out" >&2
        demo_fail "the installer showed no window"
    }
    WINDOW=$(demo_installer_window)
    if [ "$DEMO_OWN_DISPLAY" = 0 ]; then xdotool windowactivate "$WINDOW" 2>/dev/null || true; fi
    sleep 1  # the first frames
}

demo_window_height() { xdotool getwindowgeometry "$WINDOW" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p'; }
demo_window_height_is() { [ "$(demo_window_height)" = "$1" ]; }

# A click at a point of the window's design space (622 pixels wide, scaled
# with the screen), as a person's mouse.
demo_click() {
    local WIDTH=622
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    xdotool mousemove --window "$WINDOW" $(($1 * WIDTH / 622)) $(($2 * WIDTH / 622)) sleep 0.15 click 1
    sleep 0.3
}

# demo_hover X Y: moves the pointer to a point of the design space without
# clicking. Controls that were just enabled keep their disabled look until
# the pointer moves over the window, as a person's pointer always does.
demo_hover() {
    local WIDTH=622
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    xdotool mousemove --window "$WINDOW" $(($1 * WIDTH / 622)) $(($2 * WIDTH / 622))
    sleep 0.3
}

# demo_shot NAME: the window and its shadow as build/demo/NAME.png.
demo_shot() {
    local x y w h margin=24
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    x=$((X > margin ? X - margin : 0))
    y=$((Y > margin ? Y - margin : 0))
    w=$((WIDTH + 2 * margin))
    h=$((HEIGHT + 2 * margin))
    if import -window root -crop "${w}x${h}+${x}+${y}" +repage "$sandbox/$1.png" 2>/dev/null; then
        demo_say "screenshot $sandbox/$1.png"
    else
        demo_say "could not take the screenshot $1"
    fi
}

demo_log_has() { grep -qF -- "$2" "$1" 2>/dev/null; }
demo_exited() { ! kill -0 "$INSTALLER_PID" 2>/dev/null; }
