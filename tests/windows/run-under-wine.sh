#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, in a private Wine prefix, on an X server of its own
# (Xvfb on a free display, with the notification area trayer), against the receiver simulator of
# the Linux build. Every COM port of the prefix leads to a simulated receiver: COM3 to one that
# answers, COM9 to one that holds our output back, the others up to COM255 to one that is not
# adjusted; COM256 leads nowhere. No COM name is left for Wine to give to a serial device of this
# machine (/dev/ttyS0 is its console).
# Nothing here may set this machine's clock: every Wine process runs without the right to set it,
# and the programs run are the simulated-clock builds.
#   tests/windows/run-under-wine.sh BUILD_DIR SIMULATOR DIST_DIR
# BUILD_DIR holds the cross build (tests, tavrine-demo.exe, tavrine-sync-sim.exe), SIMULATOR is
# the Linux tavrine-receiver-sim, DIST_DIR holds the zip and the installer.
# TAVRINE_SCREENSHOT=FILE also saves a picture of the window after its run, and
# TAVRINE_CLIENT_SCREENSHOT=FILE one of the window as a service's client; TAVRINE_WINE_ONLY=TEXT
# runs only the checks whose names hold TEXT (the prefix is made and checked all the same).
set -euo pipefail

build=$(realpath "$1")
simulator=$(realpath "$2")
dist=$(realpath "$3")
version=$(sed -n 's/.*VersionText = "\(.*\)";/\1/p' "$(dirname "$0")/../../core/UConst.h")

work=$(mktemp -d /tmp/tavrine-wine-XXXXXX)
pids=()
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k 2>/dev/null || true # this prefix's server only (WINEPREFIX is set)
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

nosettime=(setpriv --bounding-set=-sys_time --inh-caps=-sys_time)
wine_run() { "${nosettime[@]}" wine "$@"; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }

passed=0
failed=0
check() { # check NAME COMMAND...: runs one check and counts it
    local name=$1
    shift
    [[ "$name" == *"${TAVRINE_WINE_ONLY:-}"* ]] || return 0
    echo "--- $name"
    if "$@"; then
        passed=$((passed + 1))
        echo "ok: $name"
    else
        failed=$((failed + 1))
        echo "FAILED: $name"
    fi
}
wait_for() { # wait_for SECONDS COMMAND...: until the command succeeds
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.2
    done
}

# --- An X server of our own, and a notification area on it. Xvfb takes a free display itself
# and says which (-displayfd): one looked for here could be taken by a run beside this one
# before Xvfb got it, and this run would then use that run's server.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$work/display")"
trayer --edge top --align right --widthtype request --height 24 --transparent false \
    --tint 0xcccccc >"$work/trayer.log" 2>&1 &
pids+=($!)

# --- The receivers.
"$simulator" --link "$work/receiver-answers" >"$work/sim-a.log" 2>&1 &
pids+=($!)
"$simulator" --not-adjusted --link "$work/receiver-not-adjusted" >"$work/sim-b.log" 2>&1 &
pids+=($!)
wait_for 10 test -e "$work/receiver-answers"
wait_for 10 test -e "$work/receiver-not-adjusted"
# A receiver that holds our output back, as one holding CTS low stops a real port: a pseudo-
# terminal has no CTS, so its line stops output on XOFF (IXON) and has been sent XOFF. `script`
# makes the pseudo-terminal and passes it the XOFF from a FIFO (it starts once the FIFO is open).
mkfifo "$work/holder-input"
script -q -c "stty raw -echo ixon && ln -s \"\$(tty)\" '$work/receiver-holding-output' &&
    exec sleep infinity" /dev/null <"$work/holder-input" >"$work/holder.log" 2>&1 &
pids+=($!)
exec {holder_input}>"$work/holder-input"
wait_for 10 test -e "$work/receiver-holding-output"
printf '\023' >&"$holder_input"
exec {holder_input}>&-

# --- The prefix: its COM ports lead to the simulators, and a crash ends the process at once
# instead of waiting in a debugger.
# Wine gives each serial device it finds here (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*) the first
# COM name from COM1 to COM256 that the registry does not lead elsewhere, as a link in dosdevices,
# made anew whenever the prefix's server starts. The registry can name COM1 to COM255 only: all of
# them lead to simulators, and COM256 is kept by a folder of that name, which Wine's link cannot
# replace. Until the registry holds them, the prefix runs without its mount manager, which makes
# the links: none is made to this machine's devices even for a moment.
highest_port=256
start=$SECONDS
no_port_links=(env WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mountmgr.sys=d")
"${no_port_links[@]}" "${nosettime[@]}" wineboot -i >"$work/wineboot.log" 2>&1
mkdir "$WINEPREFIX/dosdevices/com$highest_port"
{
    echo 'REGEDIT4'
    echo
    echo '[HKEY_LOCAL_MACHINE\Software\Wine\Ports]'
    for n in $(seq 1 $((highest_port - 1))); do
        target="$work/receiver-not-adjusted"
        [ $n = 3 ] && target="$work/receiver-answers"
        [ $n = 9 ] && target="$work/receiver-holding-output"
        echo "\"COM$n\"=\"$target\""
    done
    echo
    echo '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]'
    echo '"Debugger"="false"'
} >"$work/ports.reg"
"${no_port_links[@]}" "${nosettime[@]}" wine regedit /S "$(winpath "$work/ports.reg")"
# The port links are made when the prefix's server starts.
wineserver -k 2>/dev/null || true
wine_run cmd /c exit >/dev/null 2>&1
# Every COM name of the prefix leads to a simulator's pseudo-terminal, but COM256, which leads
# nowhere; and nothing in dosdevices leads to another character device (a serial port of this
# machine).
ports_lead_to_simulators() {
    local n entry link target bad=0
    for n in $(seq 1 $((highest_port - 1))); do
        link=$(readlink "$WINEPREFIX/dosdevices/com$n" || true)
        case "$link" in
        "$work"/receiver-*) ;;
        *) echo "COM$n leads to '$link', not to a simulator" >&2; bad=1 ;;
        esac
    done
    entry="$WINEPREFIX/dosdevices/com$highest_port"
    [ -d "$entry" ] && [ ! -L "$entry" ] || { echo "COM$highest_port is not kept" >&2; bad=1; }
    for entry in "$WINEPREFIX"/dosdevices/*; do
        target=$(readlink -f "$entry" || true)
        if [ -c "$target" ] && [[ "$target" != /dev/pts/* ]]; then
            echo "${entry##*/} leads to the device $target" >&2
            bad=1
        fi
    done
    [ $bad = 0 ]
}
ports_lead_to_simulators || { echo "stopping: a COM port could reach a device of this machine" >&2; exit 1; }
echo "Wine prefix ready in $((SECONDS - start)) s"

# --- The core's tests and the Windows backends' own, the serial ones through COM3 and COM9.
core_tests() {
    TAVRINE_TEST_COM=COM3 TAVRINE_TEST_HELD_COM=COM9 \
        wine_run "$build/tests/windows/tavrine_core_tests.exe" \
        --gtest_filter=-IniFileLocation.SitsBesideTheExecutableWithTheExtensionIni --gtest_brief=1
}
check "core and backend tests" core_tests

# --- The window in the test's process: controls, tab order, a run, the tray icon.
window_tests() {
    TAVRINE_TEST_COM=COM3 TAVRINE_TEST_TRAY=1 wine_run "$build/tests/windows/tavrine_window_tests.exe" \
        --gtest_brief=1
}
check "window tests" window_tests

# --- The command against the receiver, with the simulated clock.
sync_command() {
    local dir="$work/sync"
    mkdir -p "$dir"
    printf '[Tavrine]\r\nCOM=COM3\r\n' >"$dir/tavrine.ini"
    local out status=0
    out=$(TAVRINE_SIM_OFFSET=-30 wine_run "$build/cli/tavrine-sync-sim.exe" --json \
        --config "$(winpath "$dir/tavrine.ini")" --log-dir "$(winpath "$dir")" 2>"$dir/err") || status=$?
    echo "$out"
    [ $status = 0 ] && grep -q '"outcome":"adjusted"' <<<"$out" && grep -q '"port":"COM3"' <<<"$out" \
        || { cat "$dir/err"; return 1; }
    grep -aq '\[AdjustTime\] (' "$dir"/tavrine*.log || { echo "no [AdjustTime] in the log"; return 1; }
    # A receiver that is not adjusted: no answer, exit status 2.
    status=0
    out=$(wine_run "$build/cli/tavrine-sync-sim.exe" --json --port COM4 \
        --config "$(winpath "$dir/tavrine.ini")" --log-dir "$(winpath "$dir")" 2>/dev/null) || status=$?
    echo "$out"
    [ $status = 2 ] && grep -q '"outcome":"no-answer"' <<<"$out" || return 1
    # The real command, only for what sets nothing.
    out=$(wine_run "$build/cli/tavrine-sync.exe" --version)
    [ "$(tr -d '\r' <<<"$out")" = "tavrine-sync $version" ]
}
check "tavrine-sync against the receiver" sync_command

# --- The command in a folder with Japanese characters, under a Japanese locale (the ANSI code
# page 932, which cannot hold every name and is not UTF-8): it finds the settings beside it and
# takes Japanese paths, and its Japanese texts reach a pipe as UTF-8. Wine's console is not
# there without a terminal, so the wide text a console gets is not seen here.
japanese_locale() {
    local dir="$work/locale"
    # Made here when the system has not got it (the rig needs no installed locale).
    mkdir -p "$dir"
    [ -d "$dir/ja_JP.UTF-8" ] || localedef -i ja_JP -f UTF-8 "$dir/ja_JP.UTF-8" >/dev/null 2>&1 || true
    # Without it, Wine would read the paths' UTF-8 as ASCII and find none of them.
    [ -d "$dir/ja_JP.UTF-8" ] || { echo "no Japanese locale (localedef failed)"; return 1; }
    export LOCPATH="$dir" LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 2>/dev/null
    wine_run reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2>/dev/null |
        tr -d '\r' | grep -q 'ACP *REG_SZ *932$' \
        || { echo "Wine does not take the Japanese locale (code page 932)"; return 1; }
}
sync_command_japanese() (
    japanese_locale || exit 1
    local home="$work/日本語のフォルダ"
    local dir="$home/プログラム"
    mkdir -p "$dir" "$home/設定" "$home/記録"
    cp "$build/cli/tavrine-sync-sim.exe" "$build/cli/tavrine-sync.exe" "$dir/"
    # Beside it: COM3 answers; were the file missed, the run would take COM1, which does not.
    printf '[Tavrine]\r\nCOM=COM3\r\n' >"$dir/tavrine.ini"
    local out status=0
    # Started from another folder: the program's own folder counts, not the current one.
    out=$(cd "$home" && TAVRINE_SIM_OFFSET=-30 wine_run "$dir/tavrine-sync-sim.exe" --json \
        2>"$home/err") || status=$?
    echo "$out"
    [ $status = 0 ] && grep -q '"port":"COM3"' <<<"$out" || { cat "$home/err"; return 1; }
    ls "$dir"/tavrine*.log >/dev/null 2>&1 || { echo "no log beside the program"; return 1; }
    # Japanese --config and --log-dir; a refused set, said in Japanese and with Windows' right.
    printf '[Tavrine]\r\nCOM=COM3\r\n' >"$home/設定/設定.ini"
    status=0
    TAVRINE_SIM_OFFSET=-30 TAVRINE_SIM_SET_FAILS=denied wine_run "$dir/tavrine-sync-sim.exe" \
        --config "$(winpath "$home/設定/設定.ini")" --log-dir "$(winpath "$home/記録")" \
        >"$home/out" 2>"$home/err" || status=$?
    cat "$home/out" "$home/err"
    [ $status = 5 ] || { echo "exit status $status, not 5"; return 1; }
    grep -q '\[Error\]時刻を設定できません。' "$home/err" || { echo "not UTF-8 Japanese"; return 1; }
    iconv -f UTF-8 -t UTF-8 "$home/err" >/dev/null || { echo "not UTF-8"; return 1; }
    grep -q 'needs the right "Change the system time" (SeSystemtimePrivilege)' "$home/err" \
        || return 1
    ls "$home/記録"/tavrine*.log >/dev/null 2>&1 || { echo "no log in --log-dir"; return 1; }
    # The real command, only for what sets nothing: no feed on Windows, refused at once.
    local option
    for option in "--ntp-shm 2" "--chrony-socket chrony.sock"; do
        status=0
        # shellcheck disable=SC2086 # the option and its value
        timeout 30 "${nosettime[@]}" wine "$dir/tavrine-sync.exe" $option >/dev/null 2>"$home/err" \
            || status=$?
        [ $status = 64 ] || { echo "$option: exit status $status, not 64"; cat "$home/err"; return 1; }
    done
    # --help names Windows' own right and folders, and nothing of Linux's.
    wine_run "$dir/tavrine-sync.exe" --help >"$home/help"
    grep -q 'SeSystemtimePrivilege' "$home/help" && grep -qF '%APPDATA%\Tavrine' "$home/help" \
        || { echo "--help lacks Windows' words"; return 1; }
    if grep -E 'cap_sys_time|tavrined\.sock|/run/|/etc/|root|XDG_|--ntp-shm|--chrony-socket' "$home/help"; then
        echo "--help speaks of what Windows lacks"
        return 1
    fi
)
check "tavrine-sync in a Japanese folder" sync_command_japanese

# A window of Wine's shell docked into trayer's panel.
icon_docked() {
    local w
    for w in $(xdotool search --class trayer 2>/dev/null); do
        xwininfo -tree -id "$w" 2>/dev/null
    done | grep -q '"explorer.exe"'
}

# --- The window as a person sees it: it shows, its icon docks in the notification area, a
# click on 時刻合せ runs a synchronisation and logs it, and it ends when asked.
window_smoke() {
    local dir="$work/demo"
    mkdir -p "$dir"
    printf '[Tavrine]\r\nCOM=COM3\r\n' >"$dir/tavrine.ini"
    TAVRINE_DEMO_FOLDER="$(winpath "$dir")" wine_run "$build/app/win32/tavrine-demo.exe" \
        >"$dir/out.log" 2>&1 &
    local window
    wait_for 30 xdotool search --name '^Tavrine \[' >/dev/null 2>&1 || { echo "no window"; return 1; }
    window=$(xdotool search --name '^Tavrine \[' 2>/dev/null | head -1)
    # The icon: a window of Wine's shell docked into trayer.
    wait_for 10 icon_docked || { echo "no icon in the notification area"; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # 時刻合せ at (102, 128, 60 x 25) of the client area, at 96 dots per inch.
    # A click while Wine still lays the window out can be lost: one more, after saying so.
    local attempt
    for attempt in 1 2; do
        xdotool mousemove $((X + 132)) $((Y + 140)) click 1
        wait_for 20 grep -aq '\[AdjustTime\] (' "$dir"/tavrine*.log && break
        echo "no [AdjustTime] in the log $attempt click(s) later; the log so far:"
        cat "$dir"/tavrine*.log 2>/dev/null
        [ $attempt = 2 ] && { tail -n 20 "$dir/out.log"; return 1; }
    done
    if [ -n "${TAVRINE_SCREENSHOT:-}" ]; then
        sleep 0.5
        import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" \
            "$TAVRINE_SCREENSHOT"
    fi
    # Ended as a logout or taskkill ends it: "Exit Program" is logged.
    wine_run taskkill /im tavrine-demo.exe >/dev/null 2>&1 || true
    wait_for 15 grep -aq '\] Exit Program' "$dir"/tavrine*.log || { echo "no Exit Program"; return 1; }
}
check "window on the desktop" window_smoke

# --- The service's client server over a named pipe of the test's own, with Win32 clients.
service_pipe_tests() {
    wine_run "$build/tests/windows/tavrine_service_tests.exe" --gtest_brief=1
}
check "service pipe tests" service_pipe_tests

# --- The command and the demo window as the clients of a service on a named pipe: a fake
# service here (the real one has checks of its own), with the pipe's name of this run.
service_clients() {
    local dir="$work/clients" pipe="\\\\.\\pipe\\tavrine-rig-$$"
    mkdir -p "$dir"
    wine_run "$build/tests/windows/tavrine_fake_service.exe" "$pipe" 90 >"$dir/fake.log" 2>&1 &
    pids+=($!)
    wait_for 30 grep -q listening "$dir/fake.log" || { echo "no fake service"; cat "$dir/fake.log"; return 1; }
    local out status=0
    out=$(wine_run "$build/cli/tavrine-sync-sim.exe" --service status --socket "$pipe" 2>"$dir/err") \
        || status=$?
    echo "$out"
    [ $status = 0 ] && grep -q 'sets the clock from COM5' <<<"$out" || { cat "$dir/err"; return 1; }
    status=0
    out=$(wine_run "$build/cli/tavrine-sync-sim.exe" --service sync --json --socket "$pipe" \
        2>"$dir/err") || status=$?
    echo "$out"
    [ $status = 0 ] && grep -q '"status":"AdjustTime 10:00:01(-0.0042s)' <<<"$out" \
        || { echo "sync: exit status $status"; cat "$dir/err"; return 1; }
    # No service at the shipped pipe: said with its name, exit status 69.
    status=0
    wine_run "$build/cli/tavrine-sync-sim.exe" --service status >/dev/null 2>"$dir/err" || status=$?
    cat "$dir/err"
    [ $status = 69 ] && grep -qF '\\.\pipe\tavrined: ' "$dir/err" || { echo "exit status $status"; return 1; }
    # --help names the pipe and the service's settings.
    wine_run "$build/cli/tavrine-sync-sim.exe" --help >"$dir/help"
    grep -qF '(default \\.\pipe\tavrined)' "$dir/help" &&
        grep -qF '%ProgramData%\Tavrine\tavrine.ini' "$dir/help" \
        || { echo "--help names neither the pipe nor the service's settings"; return 1; }

    # The demo window: the service's client, its settings locked; 時刻合せ asks for a run.
    printf '[Tavrine]\r\nCOM=COM3\r\n' >"$dir/tavrine.ini"
    TAVRINE_DEMO_FOLDER="$(winpath "$dir")" TAVRINE_DEMO_SERVICE_PIPE="$pipe" \
        wine_run "$build/app/win32/tavrine-demo.exe" >"$dir/demo.log" 2>&1 &
    local window
    wait_for 30 xdotool search --name '^Tavrine \[' >/dev/null 2>&1 || { echo "no window"; return 1; }
    window=$(xdotool search --name '^Tavrine \[' 2>/dev/null | head -1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    local attempt
    for attempt in 1 2; do
        xdotool mousemove $((X + 132)) $((Y + 140)) click 1
        wait_for 20 grep -q '^run 2 finished' "$dir/fake.log" && break
        [ $attempt = 2 ] && { echo "the window asked for no run"; cat "$dir/fake.log"; return 1; }
    done
    wine_run taskkill /im tavrine-demo.exe >/dev/null 2>&1 || true
    wait_for 15 sh -c "! xdotool search --name '^Tavrine \\[' >/dev/null 2>&1"
    # A client keeps no log of its own.
    if ls "$dir"/tavrine*.log >/dev/null 2>&1; then echo "the client wrote a log"; return 1; fi
}
check "service clients on a named pipe" service_clients

# --- The service under the service control manager: registered with sc, started, a run in its
# log; its clients over its pipe (service_clients_of); its settings read again on a parameter
# change (and kept when wrong), stopped, removed.
# Its simulated clock's settings come from its command line: services.exe's environment is not
# ours. A name of its own, which no install of the real service takes.
service_sc() {
    local dir="$work/service" name=tavrined-test pipe="\\\\.\\pipe\\tavrined-test-$$"
    mkdir -p "$dir/logs" "$dir/window"
    # A run at the start, the next an hour later: every other run here is one a client asked for.
    printf '[Tavrine]\r\nCOM=COM3\r\nInterval=60\r\n' >"$dir/tavrine.ini"
    local exe config logs
    exe=$(winpath "$build/service/tavrined-sim.exe")
    config=$(winpath "$dir/tavrine.ini")
    logs=$(winpath "$dir/logs")
    state() { wine_run sc query "$name" 2>/dev/null | tr -d '\r' | grep -q "STATE *: *[0-9]* *$1"; }
    logged() { grep -aq "$1" "$dir"/logs/tavrine*.log 2>/dev/null; }
    runs() { cat "$dir"/logs/tavrine*.log 2>/dev/null | grep -ac '\[AdjustTime\] ('; }
    runs_past() { [ "$(runs)" -gt "$1" ]; }
    # The console's: --help and --version, and no run without --console.
    local out status=0
    out=$(wine_run "$build/service/tavrined-sim.exe" --version 2>&1)
    [ "$(tr -d '\r' <<<"$out")" = "tavrined-sim $version" ] || { echo "--version: $out"; return 1; }
    wine_run "$build/service/tavrined-sim.exe" --help >"$dir/help" 2>&1
    grep -q -- '--console' "$dir/help" && grep -q -- '--sim-offset' "$dir/help" \
        || { cat "$dir/help"; return 1; }
    wine_run "$build/service/tavrined-sim.exe" --config "$config" --log-dir "$logs" \
        >"$dir/out" 2>&1 || status=$?
    [ $status = 64 ] && grep -q 'not started by the service control manager' "$dir/out" \
        || { echo "without --console: status $status"; cat "$dir/out"; return 1; }
    # The service.
    wine_run sc create "$name" binPath= "\"$exe\" --config \"$config\" --log-dir \"$logs\" --socket $pipe --sim-offset -30" \
        >"$dir/sc.log" 2>&1 || { cat "$dir/sc.log"; return 1; }
    wine_run sc start "$name" >>"$dir/sc.log" 2>&1 || true
    wait_for 30 state RUNNING || { echo "not running"; wine_run sc query "$name"; cat "$dir/sc.log"; return 1; }
    wait_for 60 logged '\[AdjustTime\] (' || { echo "no [AdjustTime] in the log"; cat "$dir"/logs/*; return 1; }
    service_clients_of || return 1
    printf '[Tavrine]\r\nCOM=COM3\r\nInterval=2\r\n' >"$dir/tavrine.ini"
    wine_run "$build/tests/windows/tavrine-sc-control.exe" "$name" paramchange >>"$dir/sc.log" 2>&1
    wait_for 30 logged '\[Service\] Settings read' || { echo "no Settings read"; cat "$dir"/logs/* "$dir/sc.log"; return 1; }
    printf '[Tavrine]\r\nCOM=COM3\r\nInterval=0\r\n' >"$dir/tavrine.ini"
    wine_run "$build/tests/windows/tavrine-sc-control.exe" "$name" paramchange >>"$dir/sc.log" 2>&1
    wait_for 30 logged '\[Service\] Settings kept' || { echo "no Settings kept"; cat "$dir"/logs/*; return 1; }
    state RUNNING || { echo "a wrong file stopped it"; return 1; }
    wine_run sc stop "$name" >>"$dir/sc.log" 2>&1 || true
    wait_for 60 state STOPPED || { echo "not stopped"; wine_run sc query "$name"; return 1; }
    logged '\[Service\] Stopped' || { echo "no [Service] Stopped"; cat "$dir"/logs/*; return 1; }
    wine_run sc delete "$name" >>"$dir/sc.log" 2>&1 || { cat "$dir/sc.log"; return 1; }
    ! wine_run sc query "$name" >/dev/null 2>&1 || { echo "still registered"; return 1; }
}
# The real service's clients, within service_sc (its dir, pipe and runs): the shipped command,
# which sets nothing itself, asks for the status and for a run; the demo window follows the
# service, and 時刻合せ asks for a run. A run a moment after another is refused as busy: asked
# again.
service_clients_of() {
    local out status attempt
    out=$(wine_run "$build/cli/tavrine-sync.exe" --service status --socket "$pipe" 2>"$dir/err") \
        || { echo "status refused"; cat "$dir/err"; return 1; }
    echo "$out"
    grep -q 'from COM3' <<<"$out" || { echo "not the service's status"; return 1; }
    for attempt in $(seq 1 15); do
        status=0
        out=$(wine_run "$build/cli/tavrine-sync.exe" --service sync --json --socket "$pipe" \
            2>"$dir/err") || status=$?
        printf '%s\n' "$out" | cat - "$dir/err" | grep -q busy || break
        sleep 2
    done
    echo "$out"
    [ $status = 0 ] && grep -q '"outcome":"adjusted"' <<<"$out" \
        || { echo "sync: exit status $status"; cat "$dir/err"; return 1; }
    local before window
    before=$(runs)
    printf '[Tavrine]\r\nCOM=COM3\r\n' >"$dir/window/tavrine.ini"
    TAVRINE_DEMO_FOLDER="$(winpath "$dir/window")" TAVRINE_DEMO_SERVICE_PIPE="$pipe" \
        wine_run "$build/app/win32/tavrine-demo.exe" >"$dir/window/out.log" 2>&1 &
    wait_for 30 xdotool search --name '^Tavrine \[' >/dev/null 2>&1 || { echo "no window"; return 1; }
    window=$(xdotool search --name '^Tavrine \[' 2>/dev/null | head -1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # Past the service's rate limit since the command's run; a click lost while Wine lays the
    # window out is made again.
    for attempt in 1 2 3; do
        sleep 11
        xdotool mousemove $((X + 132)) $((Y + 140)) click 1
        wait_for 20 runs_past "$before" && break
        [ $attempt = 3 ] && { echo "the window's 時刻合せ made no run"; cat "$dir"/logs/*; return 1; }
    done
    if [ -n "${TAVRINE_CLIENT_SCREENSHOT:-}" ]; then
        # The run's answer, a moment after its log line.
        sleep 3
        import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$TAVRINE_CLIENT_SCREENSHOT"
    fi
    wine_run taskkill /im tavrine-demo.exe >/dev/null 2>&1 || true
    wait_for 15 sh -c "! xdotool search --name '^Tavrine \\[' >/dev/null 2>&1"
    # A client keeps no log of its own.
    if ls "$dir"/window/tavrine*.log >/dev/null 2>&1; then echo "the client wrote a log"; return 1; fi
}
# Wine ends its own system processes (services.exe and the services it started) a moment after
# the last other program of the prefix has ended, as at a log-off: a program that waits keeps the
# service running between the sc commands.
service_sc_kept_running() {
    local input="$work/service-keeper-input" keeper keep status=0
    mkfifo "$input"
    wine_run cmd <"$input" >/dev/null 2>&1 &
    keeper=$!
    exec {keep}>"$input"
    service_sc || status=$?
    # The end of its input ends it, unless a Wine process started meanwhile (Wine's desktop, for
    # one) holds that input too: then it is ended here, and the prefix's own end takes the rest.
    exec {keep}>&-
    kill "$keeper" 2>/dev/null || true
    wait "$keeper" 2>/dev/null || true
    return $status
}
check "service under sc" service_sc_kept_running

# --- The portable zip, unpacked into a folder with Japanese characters under a Japanese locale:
# its files, and the settings file made beside the program at its first start (shown with the
# simulated-clock build beside them; the shipped one is never started).
portable_zip() (
    japanese_locale || exit 1
    local dir="$work/持ち運び用"
    mkdir -p "$dir"
    unzip -q "$dist/tavrine-$version-windows-x64.zip" -d "$dir"
    for f in tavrine.exe tavrine-sync.exe README.txt LICENSE.txt; do
        [ -f "$dir/Tavrine/$f" ] || { echo "$f missing"; return 1; }
    done
    out=$(wine_run "$dir/Tavrine/tavrine-sync.exe" --version)
    [ "$(tr -d '\r' <<<"$out")" = "tavrine-sync $version" ] || return 1
    cp "$build/app/win32/tavrine-demo.exe" "$dir/Tavrine/"
    (cd "$dir/Tavrine" && wine_run ./tavrine-demo.exe >/dev/null 2>&1 &)
    wait_for 30 test -f "$dir/Tavrine/tavrine-demo.ini" || { echo "no settings file beside it"; return 1; }
    wine_run taskkill /im tavrine-demo.exe >/dev/null 2>&1 || true
    wait_for 15 sh -c "! xdotool search --name '^Tavrine \\[' >/dev/null 2>&1"
)
check "portable zip" portable_zip

# --- The installer, silent, into the prefix; then again with the start with Windows; then the
# uninstaller. The installed programs are not started.
installer() {
    local setup="$dist/tavrine-$version-setup.exe"
    local home
    home=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData | grep -v /Public/ | head -1)
    local installed="$home/Local/Programs/Tavrine"
    local run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
    wine_run "$setup" /S
    for f in tavrine.exe tavrine-sync.exe README.txt LICENSE.txt uninstall.exe; do
        [ -f "$installed/$f" ] || { echo "$f not installed"; return 1; }
    done
    [ -f "$home/Roaming/Microsoft/Windows/Start Menu/Programs/Tavrine.lnk" ] \
        || { echo "no Start-menu entry"; return 1; }
    if wine_run reg query "$run_key" /v Tavrine >/dev/null 2>&1; then
        echo "starts with Windows though not chosen"
        return 1
    fi
    wine_run "$setup" /S /AUTOSTART
    wine_run reg query "$run_key" /v Tavrine | grep -q 'tavrine.exe' \
        || { echo "no start with Windows"; return 1; }
    local installedWin
    installedWin=$(wine_run winepath -w "$installed" | tr -d '\r')
    wine_run "$installed/uninstall.exe" /S "_?=$installedWin"
    [ ! -e "$installed/tavrine.exe" ] || { echo "still installed"; return 1; }
    [ ! -e "$home/Roaming/Microsoft/Windows/Start Menu/Programs/Tavrine.lnk" ] || return 1
    ! wine_run reg query "$run_key" /v Tavrine >/dev/null 2>&1
}
check "installer" installer

# --- The administrator's installer, silent, into a folder with Japanese characters under a
# Japanese locale: the programs, the service registered to start at boot as LOCAL SERVICE (not
# started: /NOSTART; the shipped service is not run here), its settings and logs' folder in
# ProgramData, its event source, the window in every user's start-up. Again over it: the
# administrator's settings kept. Then the uninstaller: the service gone, its settings kept.
service_installer() (
    japanese_locale || exit 1
    local setup="$dist/tavrine-$version-service-setup.exe"
    local folder="$work/管理者のフォルダ/Tavrine"
    local data="$WINEPREFIX/drive_c/ProgramData/Tavrine"
    local run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
    local service_key='HKLM\SYSTEM\CurrentControlSet\Services\tavrined'
    local f out
    wine_run "$setup" /S /NOSTART "/D=$(winpath "$folder")"
    for f in tavrine.exe tavrine-sync.exe tavrined.exe README.txt LICENSE.txt uninstall.exe; do
        [ -f "$folder/$f" ] || { echo "$f not installed"; return 1; }
    done
    [ -f "$data/tavrine.ini" ] && [ -d "$data/logs" ] || { echo "nothing in ProgramData"; return 1; }
    out=$(wine_run reg query "$service_key" | tr -d '\r')
    echo "$out"
    grep -qF 'tavrined.exe' <<<"$out" && grep -q 'Start *REG_DWORD *0x2$' <<<"$out" &&
        grep -qF 'NT AUTHORITY\LocalService' <<<"$out" || { echo "not registered so"; return 1; }
    wine_run sc query tavrined | tr -d '\r' | grep -q 'STOPPED' || { echo "started"; return 1; }
    wine_run reg query "$run_key" /v Tavrine | grep -q 'tavrine.exe' || { echo "no start-up"; return 1; }
    wine_run reg query 'HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\tavrined' \
        /v EventMessageFile | grep -q 'tavrined.exe' || { echo "no event source"; return 1; }
    [ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tavrine.lnk" ] \
        || { echo "no Start-menu entry for all users"; return 1; }
    out=$(wine_run "$folder/tavrine-sync.exe" --version)
    [ "$(tr -d '\r' <<<"$out")" = "tavrine-sync $version" ] || return 1
    printf 'COM=COM3\r\n' >>"$data/tavrine.ini"
    wine_run "$setup" /S /NOSTART "/D=$(winpath "$folder")"
    grep -q 'COM=COM3' "$data/tavrine.ini" || { echo "settings replaced"; return 1; }
    wine_run reg query "$service_key" | grep -qF 'tavrined.exe' || { echo "not registered again"; return 1; }
    wine_run "$folder/uninstall.exe" /S "_?=$(winpath "$folder")"
    [ ! -e "$folder/tavrined.exe" ] || { echo "still installed"; return 1; }
    ! wine_run sc query tavrined >/dev/null 2>&1 || { echo "the service is still registered"; return 1; }
    ! wine_run reg query "$run_key" /v Tavrine >/dev/null 2>&1 || { echo "still in the start-up"; return 1; }
    grep -q 'COM=COM3' "$data/tavrine.ini" || { echo "settings lost"; return 1; }
)
check "administrator's installer" service_installer

# The links are made anew at each start of the prefix's server: still none to this machine's ports.
TAVRINE_WINE_ONLY= check "COM ports still lead to the simulators only" ports_lead_to_simulators

echo "windows: $passed passed, $failed failed"
[ "$failed" = 0 ]
