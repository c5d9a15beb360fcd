#!/usr/bin/env bash
# The Debian package as a user gets it: cpack in the build tree, then the .deb unpacked with
# dpkg -x into a temporary root, its files and control fields checked, and its maintainer scripts
# run for copies of that root.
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
for file in usr/bin/tavrine usr/bin/tavrine-sync usr/sbin/tavrined; do
    [ -x "$root/$file" ] || fail "$file is not an installed program"
    file -b "$root/$file" | grep -q 'ELF 64-bit' || fail "$file is not a program"
done
for file in usr/share/applications/tavrine.desktop \
            usr/share/icons/hicolor/48x48/apps/tavrine.png \
            usr/share/icons/hicolor/scalable/apps/tavrine.svg \
            usr/lib/systemd/system/tavrined.service \
            usr/lib/sysusers.d/tavrine.conf \
            usr/lib/tmpfiles.d/tavrine.conf \
            usr/share/doc/tavrine/README.md \
            usr/share/doc/tavrine/copyright \
            usr/share/doc/tavrine/changelog.gz \
            usr/share/doc/tavrine/tavrine.ini.example \
            usr/share/doc/tavrine/60-tavrine-receiver.rules; do
    [ -s "$root/$file" ] || fail "missing $file"
done
# The manual pages, where this build made them (it does where scdoc is installed).
for page in man1/tavrine.1 man1/tavrine-sync.1 man8/tavrined.8 man5/tavrine.ini.5; do
    if [ -f "$build/docs/man/$(basename "$page")" ]; then
        [ -s "$root/usr/share/man/$page.gz" ] || fail "missing usr/share/man/$page.gz"
    fi
done
# The README's and the documents' relative links lead to files of the package, as in the sources.
doc=$root/usr/share/doc/tavrine
for page in "$doc/README.md" "$doc"/docs/*.md; do
    for target in $(grep -o '\]([^)]*)' "$page" | sed 's/^\](//; s/)$//; s/#.*//' | grep -v -E '^($|[a-z]+:)' | sort -u); do
        [ -e "$(dirname "$page")/$target" ] ||
            fail "${page#$root/}: its link $target leads to no file of the package"
    done
done
# Nothing but the package's own folders; no demo, test or build-tree leftovers, and nothing in
# /etc: the settings and the udev rule are the administrator's, shipped as examples only.
unexpected=$(cd "$root" && find . -type f | grep -v -E '^\./usr/(bin/tavrine(-sync)?|sbin/tavrined|share/(applications|icons|doc/tavrine)/.*|lib/systemd/system/tavrined\.service|lib/(sysusers|tmpfiles)\.d/tavrine\.conf|share/man/man[158]/tavrine(-sync|d|\.ini)?\.[158]\.gz)$' || true)
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"

# The unit as tests/package/check-unit.sh checks it: an install under /usr changes nothing in it.
cmp -s "$root/usr/lib/systemd/system/tavrined.service" \
    "$(dirname "$0")/../../packaging/systemd/tavrined.service" ||
    fail "the packaged unit differs from packaging/systemd/tavrined.service"
grep -qx 'Exec=tavrine' "$root/usr/share/applications/tavrine.desktop" || fail "menu entry's Exec"

# No right to set the clock anywhere: no capability on the staged files (a .deb cannot carry
# one, so only a maintainer script could give it), no set-id bit, every program root's 0755.
if command -v getcap >/dev/null; then
    caps=$(getcap -r "$work/out/_CPack_Packages" 2>/dev/null)
    [ -z "$caps" ] || fail "staged files with capabilities: $caps"
else
    echo "getcap is missing (libcap2-bin): the staged files' capabilities are not checked"
fi
listing=$(dpkg-deb -c "$deb")
! grep -E '^-[^ ]*[sS]' <<<"$listing" || fail "a set-id file in the package"
for file in usr/bin/tavrine usr/bin/tavrine-sync usr/sbin/tavrined; do
    grep -qE "^-rwxr-xr-x root/root .* \./$file\$" <<<"$listing" || fail "$file is not root's 0755"
done
# Debian's own checks: no error. What it still warns of is known: the maintainer scripts call
# systemctl (daemon-reload, and stopping the service on removal), as a unit's package must.
if command -v lintian >/dev/null; then
    lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | grep -v "running with root" ||
        true
    lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian finds errors in the package"
else
    echo "lintian is missing: the package is not checked against Debian's policy"
fi
control="$work/control"
dpkg-deb -e "$deb" "$control"
for script in postinst prerm postrm; do
    [ -x "$control/$script" ] || fail "no maintainer script $script"
done
! grep -n -E 'setcap|chmod [^ ]*[ug]\+s|systemctl (enable|start|--now)|enable --now' \
    "$control"/postinst "$control"/prerm "$control"/postrm || fail "a maintainer script gives a right or starts the service"

# The maintainer scripts on the unpacked package as dpkg runs them for another root (DPKG_ROOT):
# the service's user and group, the settings folder, and nothing done to this machine's systemd.
# Once on an empty system, once where the group tavrine already exists with a member (the
# capability copies of earlier versions used it): that group, its number and its members stay.
if command -v systemd-sysusers >/dev/null && command -v systemd-tmpfiles >/dev/null; then
    made=yes
else
    made=no
    echo "systemd-sysusers or systemd-tmpfiles is missing: the scripts' users and folders are not checked"
fi
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "systemctl $*" >>"%s/systemctl.calls"\n' "$work" >"$work/bin/systemctl"
chmod 0755 "$work/bin/systemctl"
while read -r case group_line; do
    target="$work/target-$case"
    cp -a "$root" "$target"
    mkdir -p "$target/etc"
    if [ "$group_line" != - ]; then
        echo "$group_line" >"$target/etc/group"
        echo 'alice:x:1000:1000::/home/alice:/bin/bash' >"$target/etc/passwd"
        mkdir -m 0775 "$target/etc/tavrine"
    fi
    for run in first again; do
        DPKG_ROOT="$target" PATH="$work/bin:$PATH" sh "$control/postinst" configure >"$work/postinst.log" 2>&1 ||
            { cat "$work/postinst.log"; fail "$case: postinst configure ($run run)"; }
        if [ "$made" = yes ]; then
            cp "$target/etc/passwd" "$work/passwd.$run"
            cp "$target/etc/group" "$work/group.$run"
        fi
    done
    DPKG_ROOT="$target" PATH="$work/bin:$PATH" sh "$control/prerm" remove || fail "$case: prerm remove"
    DPKG_ROOT="$target" PATH="$work/bin:$PATH" sh "$control/postrm" purge || fail "$case: postrm purge"
    if [ "$made" = no ]; then
        continue
    fi
    if ! cmp -s "$work/passwd.first" "$work/passwd.again" || ! cmp -s "$work/group.first" "$work/group.again"; then
        fail "$case: postinst's second run changed the users or groups"
    fi
    gid=$(awk -F: '$1 == "tavrine" { print $3 }' "$target/etc/group")
    [ -n "$gid" ] || fail "$case: no group tavrine"
    user=$(grep '^tavrined:' "$target/etc/passwd" || true)
    [[ "$user" =~ ^tavrined:x:[0-9]+:$gid:[^:]*:/:/usr/sbin/nologin$ ]] ||
        fail "$case: tavrined is not a system user of group tavrine without home and shell: $user"
    if [ "$group_line" != - ]; then
        grep -qx "$group_line" "$target/etc/group" || fail "$case: the group changed: $(grep '^tavrine:' "$target/etc/group")"
    fi
    [ "$(stat -c %a "$target/etc/tavrine")" = 755 ] || fail "$case: /etc/tavrine is $(stat -c %a "$target/etc/tavrine")"
    if [ "$(id -u)" = 0 ]; then
        [ "$(stat -c %U:%G "$target/etc/tavrine")" = root:root ] || fail "$case: /etc/tavrine is not root's"
    fi
done <<'CASES'
fresh -
existing-group tavrine:x:1234:alice
CASES
[ ! -e "$work/systemctl.calls" ] || fail "systemctl run for another root: $(cat "$work/systemctl.calls")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tavrine ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
for library in libc6 'libstdc\+\+6' libqt6widgets6 libqt6charts6 qt6-qpa-plugins procps; do
    echo "$depends" | grep -Eq "(^|, )$library( |,|$)" || fail "Depends lacks $library"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "the package holds the programs, icons, menu entry, the service's unit, user and folders, and README, and gives no right"
