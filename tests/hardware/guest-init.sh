#!/bin/busybox sh
# /init of the test machine that guest-serial.sh boots: the command's runs over the kernel's own
# serial drivers (the 8250 UART on ttyS1, ftdi_sio on ttyUSB0), each reported on the console as
# one line that the host reads:
#   TAVRINE-CHECK name=NAME ok=1|0 [DETAIL]            something that must hold
#   TAVRINE-RESULT path=P run=N rc=RC [offset_ns=NS]  NS: value set minus this machine's time
#                                                     at the set
#   TAVRINE-LATENCY path=P phase=open|closed value=MS ttyUSB0's latency timer
#   TAVRINE-DONE
# Kernel command line: tavrine.runs=N.
/bin/busybox mkdir -p /proc /sys /dev /tmp /sbin /usr/bin /usr/sbin
/bin/busybox --install -s
mount -t devtmpfs dev /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sys /sys
mkdir -p /dev/pts
mount -t devpts devpts /dev/pts
mount -t tmpfs tmp /tmp
# Kernel messages would cut into the result lines.
echo 1 >/proc/sys/kernel/printk

export PATH=/usr/bin:/bin:/usr/sbin:/sbin TZ=UTC HOME=/root
export XDG_CONFIG_HOME=/root/.config XDG_STATE_HOME=/root/.local/state
mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" /tmp/log

runs=3
for word in $(cat /proc/cmdline); do
    case $word in tavrine.runs=*) runs=${word#tavrine.runs=} ;; esac
done

check() { # NAME OK DETAIL...
    name=$1 ok=$2
    shift 2
    echo "TAVRINE-CHECK name=$name ok=$ok $*"
}
ok_if() { # TEST...: 1 when it holds, else 0
    "$@" && echo 1 || echo 0
}

finish() {
    echo "up $(cut -d' ' -f1 /proc/uptime) s: done"
    echo "TAVRINE-DONE"
    sync
    poweroff -f
}

for module in $(cat /lib/modules/load-order); do
    insmod "/lib/modules/$module.ko" || check "module-$module" 0 "insmod failed"
done

wait_for() { # PATH: up to 60 s, for a slow emulated boot
    tries=0
    while [ ! -e "$1" ] && [ $tries -lt 600 ]; do
        usleep 100000
        tries=$((tries + 1))
    done
    [ -e "$1" ]
}

for device in /dev/ttyS1 /dev/ttyUSB0; do
    if wait_for "$device"; then
        check "device-${device#/dev/}" 1 "driver=$(basename "$(readlink "/sys/class/tty/${device#/dev/}/device/driver")")"
    else
        check "device-${device#/dev/}" 0 "$device did not appear"
        finish
    fi
done
echo "uart: $(dmesg | grep -m1 'ttyS1 at')"
echo "clock source: $(cat /sys/devices/system/clocksource/clocksource0/current_clocksource)"
echo "up $(cut -d' ' -f1 /proc/uptime) s: the ports are there"
# QEMU's FTDI chip answers 0 where a real one starts at 16 ms: the setting a run finds on a real
# adapter. (QEMU hands bytes over at once whatever it says.)
echo 16 >/sys/bus/usb-serial/devices/ttyUSB0/latency_timer

# The user's settings, and the administrator's for the privileged checks: the same ports.
ports="[Ports]
COM2=/dev/ttyS1
COM3=/dev/ttyUSB0"
printf '%s\n' "$ports" >/root/tavrine.ini
mkdir -p /etc/tavrine
printf '%s\n' "$ports" >/etc/tavrine/tavrine.ini

sync_sim() {
    tavrine-sync-sim --config /root/tavrine.ini --log-dir /tmp/log "$@"
}

for port in COM2 COM3; do
    echo "query $port:"
    sync_sim --query --port "$port"
    rc=$?
    check "query-$port" "$(ok_if [ $rc -eq 0 ])" "rc=$rc"
done

# One run of PATH on PORT: its offset from the set log.
measured_run() { # PATH RUN PORT
    setlog=/tmp/set-$1-$2.log
    rm -f "$setlog"
    TAVRINE_SIM_SET_LOG=$setlog sync_sim --port "$3" >/tmp/run.out 2>&1
    rc=$?
    if [ $rc -ne 0 ] || [ ! -s "$setlog" ]; then
        echo "TAVRINE-RESULT path=$1 run=$2 rc=$rc"
        sed 's/^/  /' /tmp/run.out
        return
    fi
    read -r value at <"$setlog"
    echo "TAVRINE-RESULT path=$1 run=$2 rc=0 offset_ns=$((value - at))"
}

set_trigger() { # BYTES: false, and said, when the UART does not read it back
    echo "$1" >/sys/class/tty/ttyS1/rx_trig_bytes
    now=$(cat /sys/class/tty/ttyS1/rx_trig_bytes)
    [ "$now" = "$1" ] && return
    check "rx-trig-bytes-$1" 0 "reads back '$now'"
    return 1
}

# The latency timer while a run holds the port, and after: OPEN ms while held (1: the driver's
# low-latency mode), and the 16 ms it found once the run is over, whatever happened meanwhile.
latency_probe() { # PATH OPEN
    sync_sim --port COM3 >/tmp/probe.out 2>&1 &
    run=$!
    usleep 500000
    open=$(cat /sys/bus/usb-serial/devices/ttyUSB0/latency_timer)
    wait $run
    rc=$?
    closed=$(cat /sys/bus/usb-serial/devices/ttyUSB0/latency_timer)
    echo "TAVRINE-LATENCY path=$1 phase=open value=$open"
    echo "TAVRINE-LATENCY path=$1 phase=closed value=$closed"
    check "latency-$1" "$(ok_if [ "$open" = "$2" -a "$closed" = 16 -a $rc -eq 0 ])" \
        "open=$open (want $2) closed=$closed (want 16) rc=$rc"
}

for bytes in 1 8 14; do
    set_trigger $bytes && check "rx-trig-bytes-$bytes" 1
done
latency_probe usb 1
TAVRINE_SIM_LINE_AS_IS=1 latency_probe usb-as-is 16

# Round by round, so that a drift of this machine's clock from the host's falls on every path alike.
run=1
while [ $run -le "$runs" ]; do
    for bytes in 1 8 14; do
        set_trigger $bytes && measured_run "uart$bytes" $run COM2
    done
    measured_run usb $run COM3
    TAVRINE_SIM_LINE_AS_IS=1 measured_run usb-as-is $run COM3
    run=$((run + 1))
done
# Every run gave the adapter back as it found it.
latency=$(cat /sys/bus/usb-serial/devices/ttyUSB0/latency_timer)
check latency-after-runs "$(ok_if [ "$latency" = 16 ])" "latency_timer=$latency (want 16)"

# A copy with the right to set the clock: serial hardware is accepted, a pseudo-terminal refused.
privileged_query() { # PORT: its output in /tmp/privileged.out
    echo "privileged query $1:"
    TAVRINE_SIM_PRIVILEGED=/etc/tavrine/tavrine.ini sync_sim --query --port "$1" \
        >/tmp/privileged.out 2>&1
    rc=$?
    cat /tmp/privileged.out
    return $rc
}
for port in COM2 COM3; do
    privileged_query $port
    rc=$?
    check "privileged-$port" "$(ok_if [ $rc -eq 0 ])" "rc=$rc"
done
# The device itself: its link would be refused before, as a link of this user's (root's here).
tavrine-receiver-sim --link /tmp/receiver >/tmp/receiver.out 2>&1 &
receiver=$!
wait_for /tmp/receiver
printf '%s\nCOM4=%s\n' "$ports" "$(readlink /tmp/receiver)" >/etc/tavrine/tavrine.ini
privileged_query COM4
rc=$?
refused=0
[ $rc -ne 0 ] && grep -q "a pseudo-terminal" /tmp/privileged.out && refused=1
check privileged-pseudo-terminal $refused "rc=$rc"
kill $receiver
wait $receiver

finish
