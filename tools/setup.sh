#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the notifier needs.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libgl-dev zlib1g-dev libxcb1-dev libdbus-1-dev
  libglib2.0-dev
  # sound at run time (Qt Multimedia's GStreamer backend)
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # a sans-serif face with Cyrillic; Qt's own texts in Russian
  fonts-dejavu-core qt6-translations-l10n
  # the Debian package and its checks
  dpkg-dev debhelper lintian desktop-file-utils devscripts appstream
  # the locales the tests of the dates make (localedef reads their definitions here)
  locales
  # desktop test stack
  xvfb xauth xdotool trayer x11-utils x11-xserver-utils imagemagick dbus dbus-x11
  python3 python3-gi gir1.2-atspi-2.0 at-spi2-core
  pulseaudio pulseaudio-utils
  # real desktops on the virtual screen: a window manager, compositing managers, a terminal
  # to type in or to fill the screen, a headless Wayland compositor and Qt's Wayland platform
  openbox xcompmgr picom xterm weston qt6-wayland
  # the desktops' own settings stores, as GNOME and Xfce keep do-not-disturb: dconf's service
  # with GNOME's schemas and GLib's gsettings, and Xfce's settings daemon with xfconf-query
  dconf-service dconf-gsettings-backend gsettings-desktop-schemas libglib2.0-bin xfconf
  # KDE's window manager, for the pop-up as a notification under KWin
  kwin-x11
  # sway, the wlroots compositor, with its X11 display, a keyboard that types on it and its
  # screenshots (x11-xserver-utils above brings xhost, which lets root's programs onto the
  # display of sway's user)
  sway xwayland wtype grim
  # network namespaces and links for the tests of the connection's return
  iproute2
  # sanitizers and fuzzing
  clang libclang-rt-14-dev
)

# A package counts as installed also while its triggers wait to run: its files are there
# and configured.
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null |
    grep -Eq '^install ok (installed|triggers-pending|triggers-awaited)$' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

# Another install (apt, a software centre, the daily upgrades) may hold the package
# manager's locks, and apt gives up at once when it finds one held: wait for it, saying so,
# for up to ten minutes in all.
lock_deadline=$((SECONDS + 600))
apt_get() {
  local log status said=-1000
  log=$(mktemp)
  while true; do
    status=0
    "${sudo_cmd[@]}" apt-get "$@" 2>"$log" || status=$?
    if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$log" ||
       [ "$SECONDS" -ge "$lock_deadline" ]; then
      cat "$log" >&2
      rm -f "$log"
      return "$status"
    fi
    if [ $((SECONDS - said)) -ge 30 ]; then
      echo "tools/setup.sh: waiting for another install to finish ($(grep -m 1 -o 'Could not get lock.*' "$log"))" >&2
      said=$SECONDS
    fi
    sleep 2
  done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
