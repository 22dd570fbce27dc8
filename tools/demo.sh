#!/usr/bin/env bash
# Shows the notifier working without the real exchange: installs what is missing, builds
# the program and the exchange stand-in, starts the stand-in on 127.0.0.1 with sample
# projects (and a fresh one every 40 seconds), lays out a program folder pointed at it and
# starts the program there. Within seconds the tray icon and the pop-up appear; the program
# polls every minute, so a new project shows up now and then.
#
#   tools/demo.sh           on a desktop session (DISPLAY set); Ctrl+C ends the demo
#   tools/demo.sh --xvfb    on a virtual screen (the default without a display): saves a
#                           screenshot of the pop-up to <build>/demo-screenshot.png and ends
#
# The build goes to build-demo/ (or $TN_DEMO_BUILD); the program folder is a temporary
# folder that is removed when the demo ends.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TN_DEMO_BUILD:-$root/build-demo}
use_xvfb=0

usage() {
  sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

for arg in "$@"; do
  case $arg in
    --xvfb) use_xvfb=1 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "tools/demo.sh: unknown option $arg (try --help)" >&2; exit 2 ;;
  esac
done

if [ "$use_xvfb" -eq 0 ] && [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<'EOF'
tools/demo.sh: there is no display to show the program on (DISPLAY is not set), so the demo
runs on a virtual screen and proves itself with a screenshot. From a desktop session it
shows the program on your own screen.
EOF
  use_xvfb=1
fi

step() { printf '\n== %s\n' "$*"; }

step "Installing missing packages (tools/setup.sh)"
"$root/tools/setup.sh"

step "Building the program and the exchange stand-in in $build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
fi
cmake --build "$build" --target tarvolink-notify tarvolink-standin

program_file=$build/program/tarvolink-notify
standin_file=$build/tools/standin/tarvolink-standin

demo=$(mktemp -d "${TMPDIR:-/tmp}/tarvolink-demo.XXXXXX")
pids=()
cleanup() {
  local pid
  # The program first: it stores the pop-up's place when it ends.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$demo"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() { # seconds description command...
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "tools/demo.sh: gave up waiting for $what" >&2
      return 1
    fi
    sleep 0.2
  done
}

if [ "$use_xvfb" -eq 1 ]; then
  step "Starting a virtual screen (Xvfb, 1024 x 768) with a tray in a 30-pixel task bar"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$demo/display" \
    >"$demo/xvfb.log" 2>&1 &
  pids+=($!)
  wait_for 15 "the virtual screen" test -s "$demo/display"
  export DISPLAY=":$(head -n 1 "$demo/display")"
  xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA 0,0,1024,738
  trayer --edge bottom --align right --widthtype request --height 30 \
    --SetDockType true --SetPartialStrut true >"$demo/trayer.log" 2>&1 &
  pids+=($!)
  wait_for 10 "the tray" sh -c 'xwininfo -root -tree | grep -q "(\"panel\" \"trayer\")"'
fi

step "Starting the exchange stand-in"
"$standin_file" --port 0 --port-file "$demo/port" --projects 6 --add-every 40 \
  --use-categories 5,12,1,23 >"$demo/standin.log" 2>&1 &
pids+=($!)
wait_for 10 "the stand-in" test -s "$demo/port"
site="http://127.0.0.1:$(cat "$demo/port")"
echo "The stand-in serves $site/rss/projects.rss"

step "Laying out a program folder in $demo/program"
folder=$demo/program
mkdir "$folder"
cp "$program_file" "$folder/"
cp "$root/assets/categories.txt" "$root/assets/notify.wav" "$folder/"
cat >"$folder/tarvolink-notify.INI" <<EOF
[Options]
Refresh=1
category_id_5=1
category_id_12=1
category_id_1=1
category_id_23=1

[Main]
Site=$site
EOF
echo "Watched: Web-разработка, Сайты под ключ, Программирование, Мобильные приложения"

step "Starting the program"
QT_QPA_PLATFORM=xcb "$folder/tarvolink-notify" >"$demo/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

# The pop-up itself: a visible window of the program with the pop-up's title. xdotool joins
# its conditions with OR unless told --all, and the tray icon is a visible window of the
# program too.
popup_shown() {
  xdotool search --all --onlyvisible --pid "$program_pid" \
    --name '^Информер новых проектов Tarvolink$' >/dev/null 2>&1
}

if [ "$use_xvfb" -eq 1 ]; then
  if ! wait_for 20 "the pop-up" popup_shown; then
    cat "$demo/program.log" >&2
    exit 1
  fi
  sleep 1.5 # the fade-in
  screenshot=$build/demo-screenshot.png
  /usr/bin/import -window root "$screenshot"
  echo "The pop-up came up with the newest projects; the screen is in $screenshot"
  exit 0
fi

cat <<EOF
The program runs in the tray; its pop-up shows the newest watched projects. The stand-in
posts a new project every 40 seconds and the program polls every minute. Leave the demo
with the tray menu's "Выйти из программы", or press Ctrl+C here.
EOF
status=0
wait "$program_pid" || status=$?
exit "$status"
