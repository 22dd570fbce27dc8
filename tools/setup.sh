#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the notifier needs.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libgl-dev zlib1g-dev libxcb1-dev libglib2.0-dev
  # sound at run time (Qt Multimedia's GStreamer backend)
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # a sans-serif face with Cyrillic; Qt's own texts in Russian
  fonts-dejavu-core qt6-translations-l10n
  # the Debian package and its checks
  dpkg-dev lintian desktop-file-utils devscripts appstream
  # desktop test stack
  xvfb xauth xdotool trayer x11-utils imagemagick dbus dbus-x11
  python3 python3-gi gir1.2-atspi-2.0 at-spi2-core
  pulseaudio pulseaudio-utils
  # real desktops on the virtual screen: a window manager, compositing managers, a terminal
  # to type in or to fill the screen, a headless Wayland compositor and Qt's Wayland platform
  openbox xcompmgr picom xterm weston qt6-wayland
  # KDE's window manager, for the pop-up as a notification under KWin
  kwin-x11
  # network namespaces and links for the tests of the connection's return
  iproute2
  # sanitizers and fuzzing
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
