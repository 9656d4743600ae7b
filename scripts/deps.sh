#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the tools need, when missing.
# With --package also those that build the Debian package and check it; with --windows
# those that cross-build for Windows, run it under Wine and make its installer.
set -euo pipefail
packages=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev qt6-translations-l10n
          libqt6svg6 libgl-dev fonts-dejavu-core xvfb xauth clang libclang-rt-14-dev
          clang-format clang-tidy cppcheck poppler-utils
          postgresql libqt6sql6-psql)
# postgresql: the tests' and scripts/try-database.sh's servers are initdb'd and started in
# throw-away folders of their own; the system cluster the package sets up is never used.
for option in "$@"; do
    case $option in
        --package) packages+=(dpkg-dev file fakeroot lintian desktop-file-utils appstream udev) ;;
        --windows) packages+=(g++-mingw-w64-x86-64-posix wine64 wine nsis icoutils librsvg2-bin) ;;
        *) echo "deps.sh: unknown option $option" >&2; exit 2 ;;
    esac
done
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
