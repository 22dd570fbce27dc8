# What the cost measurements (compare.sh, at-rest.sh) share, sourced by them: a work folder
# that goes at the end with every process started, waits with a deadline, and the desktop the
# programs run on: Xvfb, the tray host trayer, a silent sound server when $sound is 1 and the
# exchange stand-in, and the readings of a process's memory. The caller defines fail(), $repo,
# $build and $sound, and runs on a session bus of its own.

work=$(mktemp -d /tmp/tn-cost.XXXXXX)
started=()
cleanup() {
    local i pid
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        pid=${started[i]}
        kill -TERM "$pid" 2>/dev/null || continue
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}

# The median of numbers given on standard input, separated by blanks or lines.
median() { tr ' ' '\n' | awk 'NF' | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A process's figures in KiB: a line of /proc/PID/status or of its smaps_rollup.
status_kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
rollup_kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/smaps_rollup"; }

# Resident and proportional memory by mapping: "file rss pss" per line, anonymous mappings
# under their kind ([heap], [stack], [anon]).
smaps_table() {
    awk '$1 ~ /^[0-9a-f]+-[0-9a-f]+$/ { name = (NF >= 6) ? $6 : "[anon]"; next }
        $1 == "Rss:" { rss[name] += $2 } $1 == "Pss:" { pss[name] += $2 }
        END { for (n in rss) printf "%s %d %d\n", n, rss[n], pss[n] }' "/proc/$1/smaps"
}
trap cleanup EXIT
trap 'exit 2' INT TERM

now_us() { echo "${EPOCHREALTIME/./}"; }

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
    local deadline=$(($(now_us) + $2 * 1000000))
    until eval "$1"; do
        [ "$(now_us)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# The user's folders in the work folder, and the desktop; sets DISPLAY and $port.
start_desktop() {
    mkdir -p "$work/home" "$work/logs"
    mkdir -m 700 "$work/run"
    unset WAYLAND_DISPLAY SESSION_MANAGER http_proxy https_proxy HTTP_PROXY HTTPS_PROXY \
        all_proxy ALL_PROXY XAUTHORITY QT_QPA_PLATFORM
    export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config \
        XDG_CACHE_HOME=$work/home/.cache XDG_DATA_HOME=$work/home/.local/share \
        LANG=C.UTF-8 LC_ALL=C.UTF-8 no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost \
        QT_QPA_PLATFORM=xcb

    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
        >"$work/logs/xvfb.log" 2>&1 &
    started+=($!)
    wait_for '[ -s "$work/display" ]' 10 || fail "Xvfb did not start: $(cat "$work/logs/xvfb.log")"
    export DISPLAY=:$(tr -d '\n' <"$work/display")

    trayer --edge bottom --align right --widthtype request --height 30 --SetDockType true \
        --transparent false >"$work/logs/trayer.log" 2>&1 &
    started+=($!)
    wait_for 'xwininfo -root -tree | grep -q "\"panel\": (\"panel\" \"trayer\")"' 10 ||
        fail "the tray host did not start"

    if [ "$sound" = 1 ]; then
        export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
            --load=module-native-protocol-unix --load="module-null-sink sink_name=silent" \
            >"$work/logs/pulseaudio.log" 2>&1 &
        started+=($!)
        wait_for 'pactl info >/dev/null 2>&1' 15 || fail "the sound server did not start"
    fi

    "$build/tools/standin/tarvolink-standin" --port 0 --projects 5 --port-file "$work/port" \
        >"$work/logs/standin.log" 2>&1 &
    started+=($!)
    wait_for '[ -s "$work/port" ]' 10 || fail "the stand-in did not start"
    port=$(tr -d '\n' <"$work/port")
}

# Writes the settings file $1 for the exchange stand-in, polling every $2 minutes and watching
# every category of the program's list.
write_settings() {
    {
        printf '[Main]\r\nSite=http://127.0.0.1:%s\r\n[Options]\r\nRefresh=%s\r\n' "$port" "$2"
        tr -d '\r' <"$repo/assets/categories.txt" | sed -n 's/^[^=]*=\(.*\)$/category_id_\1=1/p' |
            sed 's/$/\r/'
    } >"$1"
}
