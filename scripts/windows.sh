#!/usr/bin/env bash
# The Windows build, proven under Wine: installs what is missing, unpacks the given Qt for
# Windows (never rebuilt here) into build-windows/, cross-builds zr58-config.exe,
# zr58ctl.exe and the tests that need no pseudo-terminal, runs those tests under Wine,
# then zr58ctl.exe finding and opening COM ports that Wine maps to zr58-sim's
# pseudo-terminals (tests/windows/ports.sh) and exchanging data through them
# (tests/windows/exchange.sh), and builds and tries the installer
# (tests/windows/installer.sh) and the portable .zip.
#   scripts/windows.sh
# The Qt tree is looked for beside the clone, in ../shared/windows/, unless
# ZR58_QT_MINGW_TARBALL names it. ZR58_WERROR=ON turns warnings into errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-windows
tarball=${ZR58_QT_MINGW_TARBALL:-$root/../shared/windows/qt6-mingw-6.4.2.tar.xz}

"$root/scripts/deps.sh" --windows

if [ ! -e "$out/qt6-mingw/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
    [ -f "$tarball" ] || { echo "windows.sh: no Qt for Windows at $tarball" >&2; exit 1; }
    mkdir -p "$out"
    tar -xJf "$tarball" -C "$out"
fi

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows-mingw.cmake" \
    -DZR58_WERROR="${ZR58_WERROR:-OFF}" "${launcher[@]}" >/dev/null
cmake --build "$out/build" -j2
# The simulated taximeter and the Linux zr58ctl the exchanges are compared with: from the
# README's build when there is one (CI has just built them), else built here.
host=${ZR58_HOST_BUILD:-$root/build}
if [ ! -f "$host/CMakeCache.txt" ]; then
    host=$out/host
    cmake -S "$root" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZR58_WERROR="${ZR58_WERROR:-OFF}" "${launcher[@]}" >/dev/null
fi
cmake --build "$host" -j2 --target zr58-sim zr58ctl

# A throw-away Wine prefix: the Windows user's profile (application data) of this run.
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
wineserver -w

ctest --test-dir "$out/build" --output-on-failure -j2
"$root/tests/windows/ports.sh" "$out/build" "$host/bin/zr58-sim"
"$root/tests/windows/exchange.sh" "$out/build" "$host"
(cd "$out/build" && cpack -G "NSIS;ZIP" >/dev/null)
version=$(sed -n 's/^project(zr58-config VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
"$root/tests/windows/installer.sh" "$out/build/zr58-config-$version-win64.exe" "$version"
ls -l "$out/build/zr58-config-$version-win64.exe" "$out/build/zr58-config-$version-win64.zip"
