#!/usr/bin/env bash
# Builds the Debian source package and its binary packages as Debian builds them: the tree
# as it stands (the files git knows, changed or not, and new ones it does not ignore) becomes
# the upstream tarball, debian/ the Debian tarball, and `dpkg-buildpackage -us -uc` builds
# both in a clean copy of the tree. Leaves in OUTDIR (default: the current folder) the .dsc
# with its two tarballs, the .buildinfo, the .changes and every .deb, the -dbgsym one too.
#
#   tools/package.sh [OUTDIR]
#
# The .dsc alone rebuilds the binary packages: `dpkg-source -x X.dsc`, then
# `dpkg-buildpackage -us -uc -b` in the folder it made. DEB_BUILD_OPTIONS is passed on
# (nocheck, nostrip, noopt, parallel=N; parallel is the number of processors unless given).
# Two runs on the same tree give byte-identical binary packages: every date in them comes
# from debian/changelog. The build folder is build-package/ in the source tree, made afresh
# each time, or $TN_PACKAGE_BUILD_DIR.
set -euo pipefail

out=$(realpath -m "${1:-.}")
source=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${TN_PACKAGE_BUILD_DIR:-$source/build-package}")

bash "$source/tools/setup.sh"

changelog=$source/debian/changelog
name=$(dpkg-parsechangelog -l "$changelog" -S Source)
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
upstream=${version%-*}
stamp=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)

rm -rf "$build"
mkdir -p "$build/$name-$upstream" "$out"

# The clean copy: the files of the tree, without the build folders and whatever else git
# ignores, and without those deleted but not yet committed.
cd "$source"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard
else
  find . -path ./.git -prune -o -path './build*' -prune -o \( -type f -o -type l \) -printf '%P\0'
fi | while IFS= read -r -d '' file; do
  if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
done | tar --create --null --files-from=- | tar --extract -C "$build/$name-$upstream"
# Every file of it gets the changelog's date, as it has in the tarballs: the packages then
# carry no date of the checkout, and the build's own files, all newer, get the same date
# from dpkg-deb.
find "$build/$name-$upstream" -exec touch --no-dereference --date="@$stamp" {} +

# The upstream tarball: root as owner and plain permissions, in the order of the names, so
# that the same tree gives the same tarball.
cd "$build"
tar --create --sort=name --owner=0 --group=0 --numeric-owner --mode=u+rw,go=rX,a-s \
    --exclude="$name-$upstream/debian" "$name-$upstream" | xz -6 >"${name}_$upstream.orig.tar.xz"

case " ${DEB_BUILD_OPTIONS:-} " in
  *" parallel="*) ;;
  *) export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)" ;;
esac
(cd "$name-$upstream" && dpkg-buildpackage -us -uc)

# The .changes and every file it names.
changes=${name}_${version}_$(dpkg-architecture -q DEB_HOST_ARCH).changes
dcmd cp "$changes" "$out"/
cd "$out"
dcmd ls "$changes"
