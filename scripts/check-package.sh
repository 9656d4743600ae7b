#!/usr/bin/env bash
# Checks a built package (scripts/check-package.sh PATH.deb): every file it must carry is
# there, lintian finds no error, the desktop entry and the AppStream metainfo validate,
# and udev accepts the rule. With --install also installs it with apt, runs the installed
# program, and removes it again (needs root).
set -euo pipefail
deb=$(readlink -f "$1")
app_id=ru.zr58.Config
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

expected=(
    ./usr/bin/zr58-config
    ./usr/bin/zr58ctl
    ./usr/bin/zr58-sim
    ./usr/share/applications/$app_id.desktop
    ./usr/share/metainfo/$app_id.metainfo.xml
    ./usr/share/icons/hicolor/scalable/apps/$app_id.svg
    ./usr/share/man/man1/zr58-config.1.gz
    ./usr/share/man/man1/zr58ctl.1.gz
    ./usr/share/man/man1/zr58-sim.1.gz
    ./usr/lib/udev/rules.d/70-zr58-config.rules
    ./usr/share/doc/zr58-config/copyright
    ./usr/share/doc/zr58-config/changelog.gz
)
dpkg-deb --contents "$deb" | awk '{print $6}' >"$work/list"
for f in "${expected[@]}"; do
    grep -qxF "$f" "$work/list" || fail "the package lacks $f"
done
echo "files: all ${#expected[@]} present"

dpkg-deb --field "$deb" Depends Recommends
dpkg-deb --field "$deb" Depends | grep -q 'libqt6serialport6' || fail "no shared-library dependencies"
dpkg-deb --field "$deb" Recommends | grep -q 'qt6-translations-l10n' || fail "no qt6-translations-l10n"
dpkg-deb --field "$deb" Recommends | grep -q 'libqt6sql6-psql' || fail "no libqt6sql6-psql"

# Errors fail the check; warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "lintian: no errors"

root=$work/root
dpkg-deb --extract "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml"
for page in zr58-config zr58ctl zr58-sim; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man page $page: $out"
done
echo "desktop entry, metainfo and man pages: valid"

# udev of Debian 12 has no "udevadm verify": the rule is put where udev reads runtime
# rules and "udevadm test" parses every rule file; any complaint about ours fails.
rule=$root/usr/lib/udev/rules.d/70-zr58-config.rules
if udevadm verify --help >/dev/null 2>&1; then
    udevadm verify "$rule"
else
    [ "$(id -u)" -eq 0 ] || fail "the rule check needs root (it writes /run/udev/rules.d)"
    mkdir -p /run/udev/rules.d
    runtime=/run/udev/rules.d/70-zr58-config-check.rules
    cp "$rule" "$runtime"
    log=$(udevadm test --action=add /sys/class/tty/tty0 2>&1 || true)
    rm -f "$runtime"
    grep -q "Reading rules file: $runtime" <<<"$log" || fail "udevadm test did not read the rule"
    if grep -F "$runtime:" <<<"$log"; then fail "udev rejects the rule"; fi
fi
echo "udev rule: accepted"

if [ "${2:-}" = "--install" ]; then
    [ "$(id -u)" -eq 0 ] || fail "--install needs root"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt cannot install the package"; }
    version=$(/usr/bin/zr58-config --version)
    /usr/bin/zr58-sim --version
    /usr/bin/zr58ctl --version
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq zr58-config >/dev/null 2>&1
    [ "$version" = "zr58-config $(dpkg-deb --field "$deb" Version)" ] ||
        fail "installed zr58-config says: $version"
    echo "installed with apt: $version; removed again"
fi
