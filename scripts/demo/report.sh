# shellcheck shell=bash
# What the demo prints after its runs: sourced by scripts/demo.sh, which sets
# sandbox, home, system_root, log, page_address and the loopback variables.

demo_section() { printf '\n===== %s =====\n' "$*"; }

# Runs mss-reg against the sandbox's registry store.
demo_reg() {
    env -i PATH="/usr/bin:/bin" HOME="$home" MSS_ROOT_PREFIX="$system_root" "${DEMO_AS[@]}" "$MSS_REG_PROGRAM" "$@"
}

demo_print_reports() {
    local db=$sandbox/stats/reports.sqlite
    if ! command -v sqlite3 >/dev/null; then
        demo_say "(sqlite3 is not installed: the report list page instead)"
        curl -s --max-time 5 -b "$sandbox/stats-cookies" "${page_address}reports" | sed -e 's/<[^>]*>/ /g' -e '/^[[:space:]]*$/d' || true
        return
    fi
    sqlite3 -header -column "$db" \
        "SELECT id, endpoint, install_status AS status, substr(uuid, 1, 8) AS uuid,
                upload_type, length(log) AS log_bytes,
                json_extract(json, '$.auto_install') AS auto_install,
                json_extract(json, '$.run_app') AS run_app,
                json_extract(json, '$.create_desktop') AS desktop,
                json_extract(json, '$.add_plan') AS add_plan,
                json_extract(json, '$.download_second') AS dl_s,
                json_extract(json, '$.average_speed_string') AS avg_speed
         FROM reports ORDER BY id"
}

# Prints everything; returns non-zero when the first run's installation is
# not complete in every respect the demo can see.
demo_print_report() {
    local ok=0 install_dir launches
    demo_section "install log ($log)"
    cat "$log" 2>/dev/null || { echo "(none)"; ok=1; }

    install_dir=$(find "$system_root" "$home" -type f -name 'Mirvak Serac Studio.exe' -printf '%h\n' 2>/dev/null | head -n1)
    demo_section "installed files (${install_dir:-nothing installed})"
    if [ -n "$install_dir" ]; then
        (cd "$install_dir" && find . -mindepth 1 -printf '%y %10s  %P\n' | sort -k3)
    else
        ok=1
    fi

    demo_section "uninstall entry (mss-reg query ... /s)"
    demo_reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Serac Studio' /s || ok=1

    demo_section "desktop entries"
    local entry found=0
    while IFS= read -r entry; do
        found=1
        echo "--- $entry"
        cat "$entry"
        if command -v desktop-file-validate >/dev/null; then
            desktop-file-validate "$entry" && echo "(desktop-file-validate: valid)" || ok=1
        fi
    done < <(find "$home" "$system_root" -name '*.desktop' 2>/dev/null | sort)
    [ "$found" = 1 ] || { echo "(none)"; ok=1; }

    local icon
    icon=$(sed -n 's/^Icon=//p' "$home/.local/share/applications/Mirvak Serac Studio/Mirvak Serac Studio.desktop" 2>/dev/null)
    demo_section "the product's icon as GTK's icon-theme lookup finds it (Icon=${icon:-none})"
    if [ -n "$icon" ]; then
        /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/icon-lookup.py" "$home/.local/share" "$icon" || ok=1
    else
        ok=1
    fi

    launches="$install_dir/launches.log"
    demo_section "the product's launches ($launches)"
    if [ -n "$install_dir" ] && [ -f "$launches" ]; then
        cat "$launches"
        grep -q '/install' "$launches" || { echo "(no /install run)"; ok=1; }
        grep -q -- '--installmode' "$launches" || { echo "(no --installmode launch)"; ok=1; }
    else
        echo "(none)"
        ok=1
    fi

    demo_section "reports the statistics service received"
    demo_print_reports
    if command -v sqlite3 >/dev/null; then
        [ "$(sqlite3 "$sandbox/stats/reports.sqlite" \
            "SELECT count(*) FROM reports WHERE install_status = 'success'")" = 1 ] || ok=1
    fi
    echo
    demo_dashboard_shot || echo "(no dashboard screenshot)"
    echo "Dashboard: $page_address  sign in as $DEMO_STATS_USER / $DEMO_STATS_PASSWORD (served while the demo ran; to look again:"
    echo "  $MSS_STATS_PROGRAM --data $sandbox/stats --json-port $MSS_LOOPBACK_STATS_JSON_PORT --upload-port $MSS_LOOPBACK_STATS_UPLOAD_PORT)"
    echo "Screenshots: $(cd "$sandbox" && ls ./*.png 2>/dev/null | tr '\n' ' ')"
    return "$ok"
}
