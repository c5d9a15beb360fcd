# Pieces of the QEMU test machines, sourced by guest-serial.sh and tests/docs/docs-commands.sh:
# a receiver simulator on a pseudo-terminal here, and QEMU run with a time limit and without the
# right to set this machine's clock. The caller keeps the ids of what they start in the array
# pids and stops them by id when it ends.

# Starts the receiver simulator RECEIVER_SIM with ARGS; its output goes to WORK/NAME.out and
# .err, its pseudo-terminal's path into $device. Started here, not in a subshell, so that its id
# is the caller's to stop.
guest_start_receiver() { # NAME WORK RECEIVER_SIM [ARGS...]
    local name=$1 work=$2 program=$3
    shift 3
    "$program" "$@" >"$work/$name.out" 2>"$work/$name.err" &
    pids+=($!)
    for _ in $(seq 100); do
        device=$(head -n1 "$work/$name.out")
        [ -n "$device" ] && return
        sleep 0.1
    done
    echo "the receiver simulator $name did not start: $(cat "$work/$name.err")" >&2
    exit 1
}

# Runs QEMU (the command line in ARGS) until it ends or TIMEOUT seconds have passed, when it is
# stopped and guest_timed_out is 1; its own output goes to OUTPUT. Only root has the right to set
# the clock to give up, and gives it up here: neither QEMU nor anything it starts can use it.
guest_run_qemu() { # TIMEOUT OUTPUT ARGS...
    local timeout=$1 output=$2 started qemu_pid
    shift 2
    local qemu=("$@")
    if [ "$(id -u)" -eq 0 ]; then
        qemu=(setpriv --bounding-set=-sys_time --inh-caps=-sys_time "${qemu[@]}")
    fi
    started=$(date +%s)
    "${qemu[@]}" >"$output" 2>&1 &
    qemu_pid=$!
    pids+=("$qemu_pid")
    guest_timed_out=0
    while kill -0 "$qemu_pid" 2>/dev/null; do
        if [ $(($(date +%s) - started)) -ge "$timeout" ]; then
            guest_timed_out=1
            kill "$qemu_pid"
            break
        fi
        sleep 1
    done
    wait "$qemu_pid" || true
    guest_ran=$(($(date +%s) - started))
}
