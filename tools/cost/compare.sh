#!/usr/bin/env bash
# What the notifier costs the desktop, side by side with a bare Qt tray program (tools/cost,
# a tray icon and a timer of minutes, nothing else), both on one X server (Xvfb) with the
# tray host trayer, a session bus and a silent sound server, the notifier polling the
# exchange stand-in:
#   - time from the process start until its tray icon is embedded in the tray host (the
#     median of several starts; the tray's window tree is polled every few milliseconds);
#   - resident (VmRSS) and proportional (Pss) memory at rest, after the first poll settled;
#   - CPU time and context switches (all threads, voluntary and involuntary) over a rest
#     period between two polls; the poll interval is set longer than the period.
# Prints one table with the ratios notifier / bare program and whether the goals are met:
# at rest no more context switches than the bare program, memory and time to the icon at
# most 1.5 times the bare program's. Exits 1 when a goal is missed, 2 when it cannot measure.
#
# Usage: tools/cost/compare.sh [--seconds N] [--runs N] [--build DIR] [--no-sound] [--trace]
#   --seconds N  length of the rest period (default 60)
#   --runs N     starts of each program for the time to the icon (default 9)
#   --build DIR  the build folder (default $TN_BUILD_DIR or build); the three programs are
#                built there first
#   --no-sound   no sound server on the desktop
#   --trace      after the measurement, one more rest period under strace, which lists
#                every system call that woke a thread of either program
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
seconds=60
runs=9
build=${TN_BUILD_DIR:-$repo/build}
sound=1
trace=0
settle=5

fail() {
    echo "compare.sh: $*" >&2
    exit 2
}

arguments=("$@")
while [ $# -gt 0 ]; do
    case $1 in
    --seconds) seconds=${2:?--seconds wants a number}; shift 2 ;;
    --runs) runs=${2:?--runs wants a number}; shift 2 ;;
    --build) build=${2:?--build wants a folder}; shift 2 ;;
    --no-sound) sound=0; shift ;;
    --trace) trace=1; shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) fail "unknown argument $1 (see --help)" ;;
    esac
done
[[ $seconds =~ ^[1-9][0-9]*$ ]] || fail "--seconds wants a whole number of 1 or more"
[[ $runs =~ ^[1-9][0-9]*$ ]] || fail "--runs wants a whole number of 1 or more"
# The poll interval in minutes, longer than the settling and the rest together, so that no
# poll but the first falls into the measurement.
minutes=$(((settle + seconds) / 60 + 2))
[ "$minutes" -le 60 ] || fail "--seconds may be at most $((60 * 58 - settle))"

needed=(Xvfb trayer xwininfo dbus-run-session)
[ "$sound" = 1 ] && needed+=(pulseaudio pactl)
[ "$trace" = 1 ] && needed+=(strace)
for tool in "${needed[@]}"; do
    command -v "$tool" >/dev/null && continue
    [ "$tool" = strace ] && fail "strace is missing (apt-get install strace)"
    fail "$tool is missing (tools/setup.sh installs it)"
done

# Everything runs on a session bus of its own.
if [ -z "${TN_COST_ON_BUS:-}" ]; then
    export TN_COST_ON_BUS=1
    exec dbus-run-session -- bash "$0" "${arguments[@]}"
fi

. "$repo/tools/cost/desktop.sh"

mkdir -p "$work/logs" "$work/program" "$work/bare"
{
    [ -f "$build/CMakeCache.txt" ] ||
        cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" --target tarvolink-notify bare-tray tarvolink-standin
} >"$work/logs/build.log" 2>&1 || fail "the build in $build failed: $(tail -20 "$work/logs/build.log")"

# --- the desktop ------------------------------------------------------------------------

start_desktop

# The feed requests the stand-in has answered so far.
feed_requests() {
    exec 4<>"/dev/tcp/127.0.0.1/$port"
    printf 'GET /control/state HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&4
    sed -n 's/.*"feedRequests":\([0-9]*\).*/\1/p' <&4
    exec 4<&-
}

# --- the two program folders --------------------------------------------------------------

cp "$build/program/tarvolink-notify" "$repo/assets/categories.txt" "$repo/assets/notify.wav" \
    "$work/program/"
write_settings "$work/program/tarvolink-notify.INI" "$minutes"
cp "$build/tools/cost/bare-tray" "$work/bare/"

# The window class each program's icon carries, and how each is started.
declare -A class=([bare]=bare-tray [program]=tarvolink-notify)
declare -A name=([bare]=bare-tray [program]=tarvolink-notify)
declare -A pid
launch() {
    case $1 in
    bare) (cd "$work/bare" && exec ./bare-tray "$minutes") >>"$work/logs/bare.log" 2>&1 & ;;
    program) (cd "$work/program" && exec ./tarvolink-notify) >>"$work/logs/program.log" 2>&1 & ;;
    esac
    pid[$1]=$!
    started+=($!)
}

# True when an icon of window class $1 sits inside the tray host's panel.
icon_in_tray() {
    xwininfo -root -tree 2>/dev/null | awk -v want="(\"$1\" " '
        { match($0, /^ */); depth = RLENGTH }
        /"panel": \("panel" "trayer"\)/ { inside = depth; next }
        inside > 0 && depth <= inside { inside = 0 }
        inside > 0 && index($0, want) { found = 1 }
        END { exit !found }'
}

# Starts program $1 and adds the milliseconds from its start until its icon is in the tray to
# times[$1].
declare -A times=([bare]="" [program]="")
polls_at_start=0
time_to_icon() {
    local start end
    [ "$1" = program ] && polls_at_start=$(feed_requests)
    start=$(now_us)
    launch "$1"
    until icon_in_tray "${class[$1]}"; do
        kill -0 "${pid[$1]}" 2>/dev/null || fail "${name[$1]} ended: $(tail -5 "$work/logs/$1.log")"
        [ $(($(now_us) - start)) -lt 20000000 ] || fail "${name[$1]} put no icon in the tray"
    done
    end=$(now_us)
    times[$1]+="$(((end - start + 500) / 1000)) "
}

# The program has fetched the feed since its last start.
polled() { [ "$(feed_requests)" -gt "$polls_at_start" ]; }

stop() {
    local p=${pid[$1]} c=${class[$1]}
    # A start ends with the first poll.
    [ "$1" = program ] && { wait_for polled 10 || fail "the program did not poll the stand-in"; }
    kill -TERM "$p" 2>/dev/null || return 0
    wait_for '! kill -0 "$p" 2>/dev/null' 5 || kill -KILL "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
    wait_for '! icon_in_tray "$c"' 5 || true
}

# --- time to the icon -----------------------------------------------------------------------

for ((run = 1; run <= runs; run++)); do
    for who in bare program; do
        time_to_icon "$who"
        [ "$run" -eq "$runs" ] || stop "$who"
    done
done

# --- memory and rest ------------------------------------------------------------------------

sleep "$settle"
for who in bare program; do
    kill -0 "${pid[$who]}" 2>/dev/null || fail "${name[$who]} ended: $(tail -5 "$work/logs/$who.log")"
done
wait_for polled 10 || fail "the program did not poll the stand-in at its start"

# CPU time in clock ticks (utime + stime of the whole process, living and ended threads).
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
# Per thread: id, voluntary and involuntary switches, time on a CPU in ns, name.
thread_table() {
    local task
    for task in /proc/"$1"/task/*; do
        awk -v tid="${task##*/}" -v comm="$(cat "$task/comm" 2>/dev/null)" \
            -v ns="$(cut -d' ' -f1 "$task/schedstat" 2>/dev/null)" '
            $1 == "voluntary_ctxt_switches:" { v = $2 }
            $1 == "nonvoluntary_ctxt_switches:" { n = $2 }
            END { if (v != "") printf "%s %d %d %d %s\n", tid, v, n, ns, comm }' "$task/status" \
            2>/dev/null || true
    done
}

declare -A rss pss anon threads
for who in bare program; do
    smaps_table "${pid[$who]}" >"$work/smaps.$who"
    rss[$who]=$(status_kib "${pid[$who]}" VmRSS)
    pss[$who]=$(rollup_kib "${pid[$who]}" Pss)
    anon[$who]=$(rollup_kib "${pid[$who]}" Pss_Anon)
    threads[$who]=$(status_kib "${pid[$who]}" Threads)
done

polls_before=$(feed_requests)
declare -A ticks0 ticks1
for who in bare program; do
    ticks0[$who]=$(cpu_ticks "${pid[$who]}")
    thread_table "${pid[$who]}" >"$work/threads0.$who"
done
sleep "$seconds"
for who in bare program; do
    ticks1[$who]=$(cpu_ticks "${pid[$who]}")
    thread_table "${pid[$who]}" >"$work/threads1.$who"
done
polls_after=$(feed_requests)

hz=$(getconf CLK_TCK)
declare -A cpu_ms sched_ms switches vol invol
for who in bare program; do
    cpu_ms[$who]=$(((ticks1[$who] - ticks0[$who]) * 1000 / hz))
    # Threads that ended or began during the period count with what they did within it.
    read -r vol[$who] invol[$who] sched_ms[$who] < <(awk '
        NR == FNR { v0[$1] = $2; n0[$1] = $3; t0[$1] = $4; next }
        { v += $2 - v0[$1]; n += $3 - n0[$1]; t += $4 - t0[$1] }
        END { printf "%d %d %.1f\n", v, n, t / 1e6 }' "$work/threads0.$who" "$work/threads1.$who")
    switches[$who]=$((vol[$who] + invol[$who]))
done

# --- the table ------------------------------------------------------------------------------

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else if (a == 0) print "-"; else print "inf" }'; }
# Met when the ratio is at most $3 (a bare figure of 0 is met only by 0).
meets() { awk -v a="$1" -v b="$2" -v limit="$3" 'BEGIN { exit !((b > 0) ? a / b <= limit : a == 0) }'; }

missed=0
row() { # label, bare figure, program figure, goal text, ratio limit (empty: no goal)
    local verdict=""
    if [ -n "$5" ]; then
        if meets "$3" "$2" "$5"; then verdict="met"; else verdict="MISSED"; missed=1; fi
    fi
    printf '%-44s %12s %12s %7s  %s %s\n' "$1" "$2" "$3" "$(ratio "$3" "$2")" "$4" "$verdict"
}

bare_ms=$(echo "${times[bare]}" | median)
program_ms=$(echo "${times[program]}" | median)

echo
echo "Cost of the notifier against a bare Qt tray program (Qt $(dpkg-query -W -f='${Version}' libqt6core6 2>/dev/null || echo 6))"
echo "desktop: Xvfb $DISPLAY, trayer, session bus$([ "$sound" = 1 ] && echo ", silent sound server"); feed: the stand-in on 127.0.0.1:$port, 5 projects"
echo "poll interval of both: $minutes minutes; rest period: $seconds s, $settle s after the last start"
echo
printf '%-44s %12s %12s %7s  %s\n' "" "bare-tray" "notifier" "ratio" "goal"
row "time to the tray icon, ms (median of $runs)" "$bare_ms" "$program_ms" "<= 1.5x" 1.5
row "resident memory at rest (VmRSS), KiB" "${rss[bare]}" "${rss[program]}" "<= 1.5x" 1.5
row "proportional memory at rest (Pss), KiB" "${pss[bare]}" "${pss[program]}" "<= 1.5x" 1.5
row "  of it anonymous (Pss_Anon), KiB" "${anon[bare]}" "${anon[program]}" "" ""
row "threads" "${threads[bare]}" "${threads[program]}" "" ""
row "CPU time over the rest (utime+stime), ms" "${cpu_ms[bare]}" "${cpu_ms[program]}" "" ""
row "CPU time over the rest (schedstat), ms" "${sched_ms[bare]}" "${sched_ms[program]}" "" ""
row "context switches over the rest" "${switches[bare]}" "${switches[program]}" "<= 1x" 1
row "  voluntary (wake-ups)" "${vol[bare]}" "${vol[program]}" "" ""
row "  involuntary" "${invol[bare]}" "${invol[program]}" "" ""
echo "(Pss shares each library page among the processes that map it: the two programs share"
echo " Qt, and whatever else runs on the machine shares too; Pss_Anon is each one's own.)"
echo
echo "time to the icon of each start, ms: bare-tray ${times[bare]}; notifier ${times[program]}"
for who in bare program; do
    echo "context switches over the rest by thread, ${name[$who]}:"
    awk 'NR == FNR { v0[$1] = $2; n0[$1] = $3; next }
        { name = $5; for (i = 6; i <= NF; i++) name = name " " $i
          printf "  %-20s %6d voluntary %6d involuntary\n", name, $2 - v0[$1], $3 - n0[$1] }' \
        "$work/threads0.$who" "$work/threads1.$who"
done
echo "where the notifier's resident memory goes beyond the bare program's (KiB, the largest"
echo "differences by mapping; a library the bare program does not load counts whole):"
awk 'NR == FNR { b[$1] = $2; next } { d = $2 - b[$1]; if (d != 0) printf "%d %d %d %s\n", d, b[$1], $2, $1 }' \
    "$work/smaps.bare" "$work/smaps.program" | sort -rn | head -n 15 |
    awk '{ printf "  %+7d  (%6d -> %6d)  %s\n", $1, $2, $3, $4 }'
[ "$polls_after" = "$polls_before" ] ||
    echo "note: the program polled the feed during the rest period ($polls_before -> $polls_after requests)"

# --- what wakes the programs ----------------------------------------------------------------

if [ "$trace" = 1 ]; then
    echo
    echo "system calls of each thread over another $seconds s at rest (strace):"
    tracers=()
    for who in bare program; do
        timeout --signal=INT "$seconds" strace -f -tt -qq -o "$work/trace.$who" \
            -p "${pid[$who]}" 2>/dev/null &
        tracers+=($!)
        started+=($!)
    done
    wait "${tracers[@]}" || true
    for who in bare program; do
        echo "${name[$who]}:"
        # Each thread's first line is the call it was waiting in when strace attached, and
        # its last may be strace detaching: neither is a wake-up.
        awk '!seen[$1]++ { next } /<detached \.\.\.>/ { next } { print }' \
            "$work/trace.$who" >"$work/wakes.$who"
        if [ -s "$work/wakes.$who" ]; then
            awk '$3 !~ /^</ { call = $3; sub(/\(.*/, "", call); n[$1 " " call]++ }
                END { for (k in n) printf "  thread %s: %d calls\n", k, n[k] }' \
                "$work/wakes.$who" | sort
            echo "  the last calls:"
            tail -n 8 "$work/wakes.$who" | sed 's/^/    /'
        else
            echo "  nothing woke it"
        fi
    done
fi

exit "$missed"
