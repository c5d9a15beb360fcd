#!/usr/bin/env bash
# The command over the kernel's real serial drivers: a small Linux guest under QEMU (TCG) with
# Debian's own kernel, its ttyS1 (an emulated 16550A, the 8250 driver) and a usb-serial ttyUSB0
# (QEMU's FTDI chip, the ftdi_sio driver) each on a receiver simulator's pseudo-terminal here.
# The guest runs tavrine-sync-sim on each path (the UART at receive trigger levels 1, 8 and 14;
# the USB adapter as the command leaves it and with TAVRINE_SIM_LINE_AS_IS=1) and checks the
# privileged copy's serial-hardware test against real devices; this script prints each path's
# offsets (value set minus the guest's time at the set) and each path's median against the
# trigger-1 one. Timing is printed, never judged: the exit status says only whether the guest
# booted and every run and check came through.
# Usage: guest-serial.sh [--runs N] [--timeout SECONDS] [--sync-sim PATH] [--receiver-sim PATH]
#                        [BUILD_DIR, default build]
# The kernel is cached in BUILD_DIR/guest. Exit status 77: skipped (no QEMU or busybox, unless
# TAVRINE_REQUIRE_GUEST=1; no kernel to be had as an ordinary user).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/guest-lib.sh"

runs=3
timeout=""
sync_sim=""
receiver_sim=""
build=build
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --sync-sim) sync_sim=$2; shift 2 ;;
    --receiver-sim) receiver_sim=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "guest-serial.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
    esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "guest-serial.sh: --runs needs a number from 1" >&2; exit 2; }
# Boot and checks, then a run of each of the 5 paths takes a few seconds under TCG.
timeout=${timeout:-$((300 + runs * 5 * 15))}
sync_sim=${sync_sim:-$build/cli/tavrine-sync-sim}
receiver_sim=${receiver_sim:-$build/tavrine-receiver-sim}

skip() {
    echo "guest-serial.sh: skipped: $*"
    exit 77
}
for program in qemu-system-x86_64 busybox; do
    if ! command -v "$program" >/dev/null; then
        [ "${TAVRINE_REQUIRE_GUEST:-}" = 1 ] && { echo "guest-serial.sh: no $program" >&2; exit 1; }
        skip "no $program (scripts/setup.sh installs it)"
    fi
done
for program in "$sync_sim" "$receiver_sim"; do
    [ -x "$program" ] || { echo "guest-serial.sh: $program is not built" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
# Only this user may write there: nobody slips another package or program into the guest.
chmod 0700 "$work"

kernel=$("$here/guest-kernel.sh" "$build/guest" "$work") || {
    status=$?
    [ $status -eq 77 ] && skip "no kernel to be had (said above)"
    exit $status
}
initramfs=$("$here/guest-initramfs.sh" "$work/root" "$kernel" "$sync_sim" "$receiver_sim")

# The two receivers: each prints its pseudo-terminal's path first. Their replies tell UTC, as the
# guest's zone is.
start_receiver() { TZ=UTC guest_start_receiver "$1" "$work" "$receiver_sim"; }
start_receiver uart
uart_pty=$device
start_receiver usb
usb_pty=$device

# The guest's console goes to a file of ours, never to this machine's own serial ports. Its clock
# runs on QEMU's HPET, which counts this machine's time: its TSC, calibrated under emulation, ran
# 14 ppm off (0.5 ms a minute, more than the paths differ from each other). Its idle loop polls
# (idle=poll) instead of halting: waking a halted processor under TCG took about half a
# millisecond more, which real hardware does not, and it fell on the paths that wait longest.
console=$work/console.log
qemu=(qemu-system-x86_64 -accel tcg -machine pc -m 256 -nodefaults -no-user-config
    -display none -monitor none -no-reboot
    -chardev "file,id=console,path=$console" -device "isa-serial,chardev=console,index=0"
    -chardev "serial,id=uart,path=$uart_pty" -device "isa-serial,chardev=uart,index=1"
    -device "qemu-xhci,id=xhci"
    -chardev "serial,id=usb,path=$usb_pty" -device "usb-serial,bus=xhci.0,chardev=usb"
    -kernel "$kernel/vmlinuz" -initrd "$initramfs"
    -append "console=ttyS0 panic=-1 quiet clocksource=hpet idle=poll tavrine.runs=$runs")
guest_run_qemu "$timeout" "$work/qemu.out" "${qemu[@]}"
timed_out=$guest_timed_out
echo "guest-serial.sh: the guest ran $guest_ran s"

tr -d '\r' <"$console" >"$work/console.txt"
cat "$work/console.txt"
status=0
if [ $timed_out -eq 1 ]; then
    echo "FAIL: no end within $timeout s; QEMU stopped"
    status=1
fi
awk -v runs="$runs" -f "$here/guest-report.awk" "$work/console.txt" || status=1
[ -s "$work/qemu.out" ] && { echo "QEMU said:"; cat "$work/qemu.out"; }
exit $status
