#!/usr/bin/env bash
# Builds the Debian package as a distribution builds one: a Release build in a clean folder
# of its own, compiled and linked with the flags Debian's dpkg-buildflags gives for full
# hardening, its program folder the system-wide /usr/lib/tarvolink-notify; then
# `cpack -G DEB`. Leaves tarvolink-notify_<version>_<arch>.deb in OUTDIR (default: the current
# folder).
#
#   tools/package.sh [OUTDIR]
#
# The build folder is build-package/ in the source tree, made afresh each time, or
# $TN_PACKAGE_BUILD_DIR.
set -euo pipefail

out=$(realpath -m "${1:-.}")
source=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${TN_PACKAGE_BUILD_DIR:-$source/build-package}")

bash "$source/tools/setup.sh"
rm -rf "$build"
mkdir -p "$out"

# dpkg-buildflags maps the current folder to "." in the debugging information.
cd "$source"
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# One step beyond them, which Debian 12's compiler and C library support: _FORTIFY_SOURCE
# at level 3 in place of 2. Level 2 checks the calls whose buffer sizes the compiler knows
# while compiling and cannot prove safe; the program has none of those, so level 2 adds no
# check at all. Level 3 also checks the copies into buffers whose sizes are known only at
# run time (those of Qt's containers, for one).
CPPFLAGS=${CPPFLAGS/-D_FORTIFY_SOURCE=2/-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3}
# CMake takes CXXFLAGS and LDFLAGS from the environment, but not the preprocessor's
# CPPFLAGS: they go with the compiler's.
export CXXFLAGS="$CPPFLAGS $CXXFLAGS" LDFLAGS

cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DBUILD_TESTING=OFF
cmake --build "$build"
cpack --config "$build/CPackConfig.cmake" -B "$build/package"
mv "$build"/package/tarvolink-notify_*.deb "$out"/
ls "$out"/tarvolink-notify_*.deb
