#!/usr/bin/env bash
# Every command the README and the manual pages show, run in a throw-away Debian 12 as a new user
# would: a bookworm root made with debootstrap (cached in BUILD_DIR/docs-root), booted under QEMU
# (TCG) with its own Debian kernel and systemd, its USB serial adapter ttyUSB0 on a receiver
# simulator here that tells Japan time. In it, guest-run.sh installs the package the build makes
# (cpack) as docs/installing.md shows, then runs the README's steps and the pages' examples in
# order, each as shown, or by the scripted equivalent or the exemption (exempt.txt) it names.
# Fails when a command fails, its shown output does not match, or a command is new and cannot run
# as shown; prints one line per command.
# Usage: docs-commands.sh [--timeout SECONDS] [--keep] SOURCE_DIR BUILD_DIR [CPACK]
# Exit status 77: skipped (not root, no debootstrap or QEMU, or no Debian mirror to make the root
# from), unless TAVRINE_REQUIRE_DOCS_ROOT=1.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../hardware/guest-lib.sh"

timeout=900
keep=0
while [ $# -gt 0 ]; do
    case $1 in
    --timeout) timeout=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "docs-commands.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
    esac
done
[ $# -ge 2 ] || { echo "usage: docs-commands.sh [--timeout SECONDS] SOURCE_DIR BUILD_DIR [CPACK]" >&2; exit 2; }
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
cpack=${3:-cpack}

skip() {
    if [ "${TAVRINE_REQUIRE_DOCS_ROOT:-}" = 1 ]; then
        echo "docs-commands.sh: $* (TAVRINE_REQUIRE_DOCS_ROOT=1)" >&2
        exit 1
    fi
    echo "docs-commands.sh: skipped: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "debootstrap and chroot need root"
for program in debootstrap qemu-system-x86_64 mke2fs debugfs; do
    command -v "$program" >/dev/null || skip "no $program (scripts/setup.sh installs it)"
done
for program in tavrine-receiver-sim app/tavrine cli/tavrine-sync cli/tavrine-sync-sim service/tavrined-sim; do
    [ -x "$build/$program" ] || { echo "docs-commands.sh: $build/$program is not built" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ $keep -eq 1 ]; then echo "docs-commands.sh: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT
chmod 0700 "$work"
# Nothing run for the root on this machine may set its clock.
without_clock_right=(setpriv --bounding-set=-sys_time --inh-caps=-sys_time)
in_root() { "${without_clock_right[@]}" chroot "$cache" env DEBIAN_FRONTEND=noninteractive "$@"; }

# The package, as docs/installing.md makes it, but into a folder of this run.
(cd "$build" && "$cpack" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(echo "$work"/out/tavrine_*.deb)
[ -f "$deb" ] || { echo "FAIL: cpack made no .deb"; exit 1; }

# A fresh Debian 12 as its installer leaves it with the standard system utilities, as far as this
# check needs: required and important packages, systemd and udev, D-Bus and systemd-timesyncd
# (standard), sudo, and the kernel (with its initramfs). Made once; what the package needs from
# Debian is added to it (apt would fetch it; the guest has no network).
cache=$build/docs-root/bookworm
include=dbus,systemd-timesyncd,sudo,linux-image-amd64
if [ "$(cat "$cache.made" 2>/dev/null)" != "$include" ]; then
    echo "docs-commands.sh: making a Debian 12 root in $cache (debootstrap, once)"
    rm -rf "$cache" "$cache.made" "$cache.new"
    mkdir -p "$(dirname "$cache")"
    # From the mirror this machine's apt uses, as CI's may be another than Debian's own.
    mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Identifier: Packages' 'Release: bookworm' |
        head -n1)
    "${without_clock_right[@]}" debootstrap --include="$include" bookworm "$cache.new" \
        "${mirror:-http://deb.debian.org/debian}" >"$work/debootstrap.log" 2>&1 ||
        { tail -n 20 "$work/debootstrap.log"; skip "debootstrap could not make the root (said above)"; }
    mv "$cache.new" "$cache"
    echo "$include" >"$cache.made"
fi
satisfy() { in_root apt-get satisfy -y -q --no-install-recommends "$(dpkg-deb -f "$deb" Depends)" \
    "$(dpkg-deb -f "$deb" Recommends)" >"$work/satisfy.log" 2>&1; }
satisfy || { in_root apt-get update -q >"$work/update.log" 2>&1 && satisfy; } ||
    { tail -n 20 "$work/satisfy.log"; skip "apt could not add the package's dependencies to the root (said above)"; }
in_root apt-get clean

# This run's system: the cached root linked, not copied (only new files are added to it), with
# a source folder /root/src whose build/ holds the package and the built programs, the commands
# to run, and a unit that runs them once the system is up.
root=$work/root
cp -al "$cache" "$root"
src=$root/root/src
mkdir -p "$src/build/app" "$src/build/cli" "$src/build/service" "$root/root/docs-check"
cp "$deb" "$src/build/"
cp "$build/tavrine-receiver-sim" "$src/build/"
cp "$build/app/tavrine" "$src/build/app/"
cp "$build/cli/tavrine-sync" "$build/cli/tavrine-sync-sim" "$src/build/cli/"
cp "$build/service/tavrined-sim" "$src/build/service/"
check=$root/root/docs-check
cp "$here/guest-run.sh" "$here/exempt.txt" "$source_dir/docs/installing.md" "$check/"
# The README first, then the pages, the service's before the command's (whose examples ask it).
pages=("$source_dir"/docs/man/tavrine.1.scd "$source_dir"/docs/man/tavrined.8.scd
    "$source_dir"/docs/man/tavrine.ini.5.scd "$source_dir"/docs/man/tavrine-sync.1.scd)
for page in "$source_dir"/docs/man/*.scd; do
    [[ " ${pages[*]} " == *" $page "* ]] || pages+=("$page")
done
(cd "$source_dir" && awk -f "$here/extract-commands.awk" README.md "${pages[@]#"$source_dir"/}") \
    >"$check/records"
cat >"$root/etc/systemd/system/docs-check.service" <<'UNIT'
[Unit]
Description=Run the commands the docs show
After=multi-user.target

[Service]
Type=oneshot
ExecStart=/root/docs-check/guest-run.sh
StandardOutput=journal+console
UNIT
mkdir -p "$root/etc/systemd/system/multi-user.target.wants"
ln -s ../docs-check.service "$root/etc/systemd/system/multi-user.target.wants/docs-check.service"
rm -f "$root/etc/hostname" "$root/etc/hosts"
echo debian >"$root/etc/hostname"
printf '127.0.0.1\tlocalhost\n127.0.1.1\tdebian\n' >"$root/etc/hosts"

disk=$work/disk.img
truncate -s "$(($(du -sm "$root" | cut -f1) + 1024))M" "$disk"
mke2fs -q -t ext4 -d "$root" "$disk"
kernel=$(ls "$root"/boot/vmlinuz-* | tail -n1)
initrd=$(ls "$root"/boot/initrd.img-* | tail -n1)

# The receiver, on the guest's USB serial adapter; it tells Japan time, as the README's settings
# say (TimeZone=Asia/Tokyo). The guest's console goes to a file, never to this machine's ports.
# The guest's clock starts 5 s behind, as a PC clock that needs setting is: the README shows a
# query of such a clock ("the PC clock is behind"), and the service then sets it.
guest_start_receiver receiver "$work" "$build/tavrine-receiver-sim" --japan-time
console=$work/console.log
guest_run_qemu "$timeout" "$work/qemu.out" \
    qemu-system-x86_64 -accel tcg -machine pc -m 1024 -nodefaults -no-user-config \
    -display none -monitor none -no-reboot \
    -chardev "file,id=console,path=$console" -device "isa-serial,chardev=console,index=0" \
    -chardev null,id=unused -device "isa-serial,chardev=unused,index=1" \
    -device qemu-xhci,id=xhci \
    -chardev "serial,id=usb,path=$device" -device "usb-serial,bus=xhci.0,chardev=usb" \
    -drive "file=$disk,format=raw,if=virtio" \
    -rtc "base=$(date -u -d -5sec +%Y-%m-%dT%H:%M:%S)" \
    -kernel "$kernel" -initrd "$initrd" \
    -append "root=/dev/vda rw console=ttyS0 panic=-1 quiet"
echo "docs-commands.sh: the guest ran $guest_ran s"

debugfs -R "dump /root/docs-check/results $work/results" "$disk" >/dev/null 2>&1 || true
status=0
if [ -s "$work/results" ]; then
    cat "$work/results"
else
    echo "FAIL: the guest wrote no results"
    status=1
fi
if [ "$guest_timed_out" -eq 1 ]; then
    echo "FAIL: no end within $timeout s; QEMU stopped"
    status=1
fi
grep -qx 'DONE failures=0' "$work/results" 2>/dev/null || status=1
if [ $status -ne 0 ]; then
    echo "The guest's console:"
    tr -d '\r' <"$console" | tail -n 60
    [ -s "$work/qemu.out" ] && { echo "QEMU said:"; cat "$work/qemu.out"; }
fi
exit $status
