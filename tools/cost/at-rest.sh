#!/usr/bin/env bash
# The memory and threads of two builds of the program at rest, side by side: each program
# alone on one desktop (Xvfb, the tray host trayer, a session bus and a silent sound server),
# polling the exchange stand-in once at its start; some seconds after the start, its
# proportional memory (the sum of /proc/PID/smaps_rollup Pss), its anonymous part, its
# resident memory and its threads (/proc/PID/status). The two programs take turns, several
# starts each, and the median of each figure is printed, with the largest differences by
# mapped file. Pss shares each page among the processes that map it, so other Qt programs on
# the machine lower both programs' Pss of the Qt libraries, and unevenly from start to start;
# the resident memory (Rss) counts each page the program uses whole, whoever else maps it.
#
# Usage: tools/cost/at-rest.sh [--after N] [--runs N] [--system-bus] PROGRAM_A PROGRAM_B
#   PROGRAM_A, PROGRAM_B  the two program files to compare (e.g. an older build's and this)
#   --after N      seconds after the start at which the figures are taken (default 8)
#   --runs N       starts of each program (default 3)
#   --system-bus   a stand-in system bus with a stand-in login manager on it, as a desktop
#                  machine has; without it the programs find whatever this machine has
# Needs build/tools/standin/tarvolink-standin (or $TN_BUILD_DIR's).
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${TN_BUILD_DIR:-$repo/build}
after=8
runs=3
system_bus=0
programs=()

fail() {
    echo "at-rest.sh: $*" >&2
    exit 2
}

arguments=("$@")
while [ $# -gt 0 ]; do
    case $1 in
    --after) after=${2:?--after wants a number}; shift 2 ;;
    --runs) runs=${2:?--runs wants a number}; shift 2 ;;
    --system-bus) system_bus=1; shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) fail "unknown argument $1 (see --help)" ;;
    *) programs+=("$(realpath "$1")"); shift ;;
    esac
done
[ "${#programs[@]}" -eq 2 ] || fail "two program files wanted (see --help)"
for program in "${programs[@]}"; do [ -x "$program" ] || fail "$program is no program"; done
standin=$build/tools/standin/tarvolink-standin
[ -x "$standin" ] || fail "$standin is missing (cmake --build $build --target tarvolink-standin)"

if [ -z "${TN_AT_REST_ON_BUS:-}" ]; then
    export TN_AT_REST_ON_BUS=1
    exec dbus-run-session -- bash "$0" "${arguments[@]}"
fi

sound=1
. "$repo/tools/cost/desktop.sh"
start_desktop
if [ "$system_bus" = 1 ]; then
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/system-bus" \
        >"$work/logs/system-bus.log" 2>&1 &
    started+=($!)
    wait_for '[ -S "$work/system-bus" ]' 10 || fail "the stand-in system bus did not start"
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system-bus
    /usr/bin/python3 "$repo/tests/e2e/logind_standin.py" "$DBUS_SYSTEM_BUS_ADDRESS" \
        >"$work/logs/logind.log" 2>&1 &
    started+=($!)
    wait_for 'grep -q ready "$work/logs/logind.log"' 10 || fail "the login manager did not start"
fi

# Each program in a folder of its own with the same category list, sound and settings.
for i in 0 1; do
    mkdir -p "$work/p$i"
    cp "${programs[i]}" "$work/p$i/tarvolink-notify"
    cp "$repo/assets/categories.txt" "$repo/assets/notify.wav" "$work/p$i/"
    write_settings "$work/p$i/tarvolink-notify.INI" 60
done

for ((run = 1; run <= runs; run++)); do
    for i in 0 1; do
        (cd "$work/p$i" && exec ./tarvolink-notify) >>"$work/logs/p$i.log" 2>&1 &
        pid=$!
        started+=("$pid")
        sleep "$after"
        kill -0 "$pid" 2>/dev/null || fail "${programs[i]} ended: $(tail -5 "$work/logs/p$i.log")"
        echo "$(rollup_kib "$pid" Pss) $(rollup_kib "$pid" Pss_Anon) $(rollup_kib "$pid" Rss)" \
            "$(status_kib "$pid" Threads)" >>"$work/figures.$i"
        smaps_table "$pid" | awk '{ print $1, $3, $2 }' >"$work/smaps.$i.$run"
        kill -TERM "$pid"
        wait_for '! kill -0 "$pid" 2>/dev/null' 5 || kill -KILL "$pid"
        wait "$pid" 2>/dev/null || true
    done
done

column() { awk -v c="$2" '{ print $c }' "$1" | median; }

echo "at rest, $after s after the start, the median of $runs starts each$([ "$system_bus" = 1 ] && echo ', on a stand-in system bus')"
printf '%-4s %10s %14s %10s %8s  %s\n' "" "Pss, KiB" "Pss_Anon, KiB" "Rss, KiB" "threads" "program"
for i in 0 1; do
    printf '%-4s %10s %14s %10s %8s  %s\n' "$([ $i = 0 ] && echo A || echo B)" \
        "$(column "$work/figures.$i" 1)" "$(column "$work/figures.$i" 2)" \
        "$(column "$work/figures.$i" 3)" "$(column "$work/figures.$i" 4)" "${programs[i]}"
done
echo "each start, Pss Pss_Anon Rss threads: A $(tr '\n' ';' <"$work/figures.0")  B $(tr '\n' ';' <"$work/figures.1")"
# The median of each file's figure over the starts, a file missing from a start counting 0.
for i in 0 1; do
    cat "$work"/smaps."$i".* | awk -v runs="$runs" '{ sub(/.*\/p[01]\//, "(program)/", $1)
            pss[$1] = pss[$1] " " $2; rss[$1] = rss[$1] " " $3; seen[$1]++ }
        END { for (n in seen) { pad = ""; for (k = seen[n]; k < runs; k++) pad = pad " 0"
              print n, "|" pss[n] pad, "|" rss[n] pad } }' |
        while IFS='|' read -r name pss rss; do
            echo "$name $(echo "$pss" | median)" \
                "$(echo "$rss" | median)"
        done >"$work/file.$i"
done
echo "by mapped file, B - A, KiB (the medians of the starts; differences of 16 KiB or more):"
printf '  %7s %7s  %s\n' "Pss" "Rss" "file (Pss A -> B)"
awk 'NR == FNR { pa[$1] = $2; ra[$1] = $3; next } { pb[$1] = $2; rb[$1] = $3 }
    END { for (n in pa) if (!(n in pb)) { pb[n] = 0; rb[n] = 0 }
          for (n in pb) { if (!(n in pa)) { pa[n] = 0; ra[n] = 0 }
              dp = pb[n] - pa[n]; dr = rb[n] - ra[n]
              if (dp >= 16 || dp <= -16 || dr >= 16 || dr <= -16)
                  printf "  %+7d %+7d  %s (%d -> %d)\n", dp, dr, n, pa[n], pb[n] } }' \
    "$work/file.0" "$work/file.1" | sort -k2 -rn
