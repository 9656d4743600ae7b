#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds a release into
# build-package/ and writes zr58-config_<version>_<arch>.deb into the folder given as $1
# (default: zr58-config-packages next to the source tree, never inside it).
# Prints the package's path as the last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$(dirname "$root")/zr58-config-packages}
mkdir -p "$out"
out=$(cd "$out" && pwd)
case "$out/" in
    "$root"/*) echo "package.sh: $out is inside the source tree" >&2; exit 2 ;;
esac
dir=$root/build-package
"$root/scripts/deps.sh" --package
# Debian's hardening flags. Only the programs and the compressed pages are built; the
# install step builds nothing more.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
CFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$dir" --target zr58-config zr58ctl zr58-sim zr58_compressed_docs
rm -rf "$dir/cpack"
(cd "$dir" && cpack -G DEB -B "$dir/cpack" >/dev/null)
deb=$(ls "$dir"/cpack/*.deb)
cp "$deb" "$out/"
echo "$out/$(basename "$deb")"
