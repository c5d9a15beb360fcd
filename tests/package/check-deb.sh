#!/usr/bin/env bash
# The Debian package as a user gets it: cpack in the build tree, then the .deb unpacked with
# dpkg -x into a temporary root and its files and control fields checked.
# Usage: check-deb.sh BUILD_DIR [CPACK]
set -euo pipefail
build=$(cd "$1" && pwd)
cpack=${2:-cpack}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && "$cpack" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$work"/out/tavrine_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls -l "$work/out"; echo "FAIL: one .deb"; exit 1; }
deb=${debs[0]}
echo "built $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

root="$work/root"
dpkg -x "$deb" "$root"
for file in usr/bin/tavrine usr/bin/tavrine-sync; do
    [ -x "$root/$file" ] || fail "$file is not an installed program"
    file -b "$root/$file" | grep -q 'ELF 64-bit' || fail "$file is not a program"
done
for file in usr/share/applications/tavrine.desktop \
            usr/share/icons/hicolor/48x48/apps/tavrine.png \
            usr/share/icons/hicolor/scalable/apps/tavrine.svg \
            usr/lib/systemd/system/tavrine-sync.service \
            usr/lib/systemd/system/tavrine-sync.timer \
            usr/share/doc/tavrine/README.md; do
    [ -s "$root/$file" ] || fail "missing $file"
done
# Nothing but the package's own folders; no demo, test or build-tree leftovers.
unexpected=$(cd "$root" && find . -type f | grep -v -E '^\./usr/(bin/tavrine(-sync)?|share/(applications|icons|doc/tavrine)/.*|lib/systemd/system/tavrine-sync\.(service|timer))$' || true)
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"

service="$root/usr/lib/systemd/system/tavrine-sync.service"
grep -qx 'ExecStart=/usr/bin/tavrine-sync' "$service" || fail "ExecStart: $(grep ExecStart "$service")"
grep -qx 'LogsDirectory=tavrine' "$service" || fail "the service has no log folder"
! grep -q '/opt/tavrine' "$service" || fail "the service still names /opt/tavrine"
grep -qx 'Exec=tavrine' "$root/usr/share/applications/tavrine.desktop" || fail "menu entry's Exec"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tavrine ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
for library in libc6 'libstdc\+\+6' libqt6widgets6 libqt6charts6 qt6-qpa-plugins; do
    echo "$depends" | grep -Eq "(^|, )$library( |,|$)" || fail "Depends lacks $library"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "the package holds the programs, icons, menu entry, units and README"
