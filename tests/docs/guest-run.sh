#!/bin/bash
# Runs in the throw-away Debian 12 guest that docs-commands.sh boots, as root, once the system is
# up: the README's step 1 (the Debian package installed with apt, as docs/installing.md shows),
# then every command that the README and the manual pages show, in their order (records of
# extract-commands.awk), each in /root/src, a source folder whose build/ holds the package and
# the built programs. A command runs as it is shown, unless it is exempt (exempt.txt, with why)
# or has a scripted equivalent below (an editor session, a line for cron, a command that runs
# until Ctrl+C). A "$ command" block's output must match what is shown: digits stand for digits,
# "..." for anything. Each result is one line of /root/docs-check/results:
#   PASS|FAIL|EXEMPT|DONE FILE:LINE COMMAND [why]
# The guest powers itself off at the end.
set -uo pipefail
here=/root/docs-check
results=$here/results
export HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
cd /root/src || exit 1
: >"$results"
failures=0
after_background=0

say() { echo "$*" >>"$results"; echo "docs-check: $*" >/dev/console; }
fail() { # WHERE COMMAND WHY
    say "FAIL $1 $2: $3"
    failures=$((failures + 1))
}
tail_of() { tail -n 15 "$1" | sed 's/^/    | /'; }

# Runs COMMAND as a person would type it into root's shell: in bash, its input empty, within 120 s
# (a command that runs until stopped needs a scripted equivalent below). Its output is in
# $here/out; its exit status is returned.
run_command() { # COMMAND
    local status=0
    timeout -k 5 120 bash -c "$1" </dev/null >"$here/out" 2>&1 || status=$?
    # A job started in the background gets the moment a person takes to type the next line.
    case $1 in *'&') sleep 2 ;; esac
    return $status
}
run_shown() { # WHERE COMMAND
    local status=0 tries=1
    # Right after a job started in the background (a simulator, a service) a person who sees the
    # next command fail because the job is not ready yet tries again a moment later.
    [ "$after_background" = 1 ] && tries=15
    after_background=0
    while :; do
        status=0
        run_command "$2" || status=$?
        tries=$((tries - 1))
        [ $status -ne 0 ] && [ $tries -gt 0 ] || break
        sleep 1
    done
    case $2 in *'&') after_background=1 ;; esac
    if [ $status -eq 0 ]; then
        say "PASS $1 $2"
        return 0
    fi
    [ $status -eq 124 ] && status="124 (still running after 120 s)"
    fail "$1" "$2" "exit status $status; its output:
$(tail_of "$here/out")
  A command that cannot run as shown in a fresh Debian 12 (as root, after the commands shown
  before it) needs a scripted equivalent in tests/docs/guest-run.sh, or a line in
  tests/docs/exempt.txt that says why it is not run."
    return 1
}

# The output a "$ command" showed, line by line, as patterns: each must match a line of $here/out.
check_shown_output() { # WHERE COMMAND
    local line pattern
    for line in "${shown[@]}"; do
        pattern=$(printf '%s' "$line" | sed -E 's/[][\\.*^$+?(){}|]/\\&/g; s/\\\.\\\.\\\./.*/g;
            s/[0-9]+/[0-9]+/g; s/[[:space:]]+/[[:space:]]+/g')
        grep -Eq "^[[:space:]]*$pattern[[:space:]]*\$" "$here/out" ||
            fail "$1" "$2" "no line of its output is like \"$line\"; it printed:
$(tail_of "$here/out")"
    done
}

# A settings file edited as the comment after "editor FILE" says: "[Section] Key=Value ...".
edit_ini() { # FILE COMMENT
    local section="" word
    for word in $2; do
        case $word in
        \[*\]) section=${word#[}; section=${section%]} ;;
        *=*)
            awk -v section="$section" -v key="${word%%=*}" -v value="${word#*=}" '
                function put() { if (!done) print key "=" value; done = 1 }
                /^\[/ { if (inside) put(); inside = ($0 == "[" section "]") }
                inside && index($0, key "=") == 1 { put(); next }
                { print }
                END { if (inside) put(); else if (!done) { print "[" section "]"; put() } }
            ' "$1" >"$here/ini" && cat "$here/ini" >"$1"
            ;;
        esac
    done
}

# The example udev rule filled in as its comment asks: the USB adapter's rule kept, with this
# adapter's vendor, product and serial number (udevadm's names for them), the other rule dropped.
edit_udev_rule() { # FILE
    local vendor product serial
    eval "$(udevadm info -q property -n /dev/ttyUSB0 |
        sed -n 's/^ID_VENDOR_ID=/vendor=/p; s/^ID_MODEL_ID=/product=/p; s/^ID_SERIAL_SHORT=/serial=/p')"
    sed -i -E "/^#SUBSYSTEM==/d; /ATTRS\{idVendor\}/ {
        s/(ATTRS\{idVendor\}==\")[^\"]*/\1$vendor/; s/(ATTRS\{idProduct\}==\")[^\"]*/\1$product/
        s/(ATTRS\{serial\}==\")[^\"]*/\1$serial/ }" "$1"
}

# A "[Service]" block the docs show for "systemctl edit tavrined", written by that command with an
# editor that puts the block where systemctl's file says the new contents go.
apply_drop_in() { # WHERE
    printf '%s\n' "${text[@]}" >"$here/drop-in"
    cat >"$here/editor" <<'EDITOR'
#!/bin/sh
awk -v block=/root/docs-check/drop-in '
    /^### Anything between here/ { print; while ((getline line < block) > 0) print line; skip = 1; next }
    /^### Lines below this comment/ { skip = 0 }
    !skip { print }' "$1" >"$1.new" && cat "$1.new" >"$1" && rm -f "$1.new"
EDITOR
    chmod 0755 "$here/editor"
    # systemctl edit wants a terminal, as a person has: script gives it one.
    run_shown "$1" "script -qec 'SYSTEMD_EDITOR=$here/editor systemctl edit tavrined' /dev/null # with the drop-in shown" &&
        grep -qFx "${text[-1]}" /etc/systemd/system/tavrined.service.d/override.conf ||
        fail "$1" "systemctl edit tavrined" "the drop-in did not take the lines shown"
}

# A whole settings file the docs show ("COM=" in it): the command must take it.
try_settings() { # WHERE
    printf '%s\r\n' "${text[@]}" >"$here/settings.ini"
    run_shown "$1" "tavrine-sync --query --config $here/settings.ini # the settings shown"
}

# A command that runs until Ctrl+C, run for one service run: a sync asked once the service
# allows another (one per 10 s), then SIGINT; it must have printed that run.
watch_one_run() { # WHERE COMMAND
    local watcher
    # With job control, as in a terminal, so that the job takes SIGINT as Ctrl+C sends it.
    set -m
    bash -c "exec $2" >"$here/watch" 2>&1 </dev/null &
    watcher=$!
    set +m
    sleep 11
    tavrine-sync --service sync >"$here/out" 2>&1 || fail "$1" "$2" "the sync asked meanwhile failed: $(cat "$here/out")"
    sleep 2
    kill -INT "$watcher"
    for _ in $(seq 10); do kill -0 "$watcher" 2>/dev/null || break; sleep 1; done
    if kill -0 "$watcher" 2>/dev/null; then
        kill -KILL "$watcher"
        fail "$1" "$2" "still running 10 s after Ctrl+C"
    fi
    wait "$watcher" 2>/dev/null
    if grep -q '"outcome"' "$here/watch"; then
        say "PASS $1 $2 (one run watched, then Ctrl+C)"
    else
        fail "$1" "$2" "printed no run: $(cat "$here/watch")"
    fi
}

# What would "cmake --install build" put in /usr/local/bin: the build's own programs. The right to
# set the clock is then given by the commands shown after it.
install_programs() { # WHERE COMMAND
    install -m 0755 build/app/tavrine build/cli/tavrine-sync /usr/local/bin/ &&
        say "PASS $1 $2 (the build's tavrine and tavrine-sync copied to /usr/local/bin)" ||
        fail "$1" "$2" "could not copy the programs"
}

# A line for /etc/cron.d: its user must exist, and its command succeed as cron runs it (sh, with
# cron's PATH and the user's home) once.
run_cron_line() { # WHERE LINE USER COMMAND
    local status=0 home
    home=$(getent passwd "$3" | cut -d: -f6) || { fail "$1" "$2" "no user $3"; return; }
    (cd "$home" && timeout -k 5 120 runuser -u "$3" -- env -i PATH=/usr/bin:/bin SHELL=/bin/sh \
        HOME="$home" LOGNAME="$3" sh -c "$4") </dev/null >"$here/out" 2>&1 || status=$?
    if [ $status -eq 0 ]; then
        say "PASS $1 $2 (its command run once as cron would)"
    else
        fail "$1" "$2" "its command, run as cron would, exited $status:
$(tail_of "$here/out")"
    fi
}

exempt_reason() { # COMMAND: prints why it is not run, if it is in exempt.txt
    awk -F '\t' -v command="$1" '$1 == command { print $2; found = 1; exit } END { exit !found }' \
        "$here/exempt.txt"
}

# What a command's comment shows as its output.
comment_is_output() { # COMMAND
    case $1 in
    'ls -lL /dev/tavrine-receiver' | "timedatectl | grep 'NTP service'") return 0 ;;
    esac
    return 1
}

handle_command() { # WHERE COMMAND COMMENT
    local where=$1 command=$2 comment=$3 reason
    if reason=$(exempt_reason "$command"); then
        say "EXEMPT $where $command: $reason"
        return
    fi
    if [[ $command =~ ^([0-9*/,-]+\ +){5}([a-z_][a-z0-9_-]*)\ +(.*)$ ]]; then
        run_cron_line "$where" "$command" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}"
        return
    fi
    case $command in
    'editor /etc/tavrine/tavrine.ini')
        edit_ini /etc/tavrine/tavrine.ini "$comment" &&
            say "PASS $where $command (set as its comment says: $comment)" ;;
    'editor /etc/udev/rules.d/60-tavrine-receiver.rules')
        edit_udev_rule /etc/udev/rules.d/60-tavrine-receiver.rules &&
            say "PASS $where $command (the USB adapter's rule kept and filled in)" ;;
    'tavrine-sync --service watch'*) watch_one_run "$where" "$command" ;;
    'sudo cmake --install build') install_programs "$where" "$command" ;;
    *)
        run_shown "$where" "$command" || return
        [ ${#shown[@]} -gt 0 ] && check_shown_output "$where" "$command"
        if comment_is_output "$command"; then
            shown=("$comment")
            check_shown_output "$where" "$command"
        fi
        ;;
    esac
}

handle_text() { # WHERE
    case ${text[0]} in
    '[Service]') apply_drop_in "$1" ;;
    *)
        printf '%s\n' "${text[@]}" | grep -q '^COM=' && try_settings "$1"
        ;;
    esac
}

# Step 1 of the README, as docs/installing.md shows it for the package in the build folder.
user=alice
useradd --create-home "$user"
install_line=$(grep -m1 -E '^ +sudo apt install \./build/tavrine_' "$here/installing.md" | sed 's/^ *//')
if [ -z "$install_line" ]; then
    fail "docs/installing.md" "sudo apt install ./build/..." "the package's install command is not shown"
else
    run_shown "docs/installing.md" "$install_line"
fi

# The records, one block at a time: a command waits for the output shown under it, a text block
# is handled when it ends.
pending_where="" pending_command="" pending_comment=""
shown=() text=() text_where=""
finish_command() {
    [ -n "$pending_command" ] || return 0
    handle_command "$pending_where" "$pending_command" "$pending_comment"
    pending_command="" shown=()
}
finish_text() {
    [ ${#text[@]} -gt 0 ] || return 0
    handle_text "$text_where"
    text=()
}
while IFS=$'\037' read -r kind where line comment; do
    case $kind in
    C) finish_command; finish_text; pending_where=$where pending_command=$line pending_comment=$comment ;;
    O) shown+=("$line") ;;
    T)
        finish_command
        # A new block starts where the last one's lines do not go on.
        if [ ${#text[@]} -gt 0 ] && [ "${where%:*}:$((${text_where#*:} + ${#text[@]}))" != "$where" ]; then
            finish_text
        fi
        [ ${#text[@]} -eq 0 ] && text_where=$where
        text+=("$line")
        ;;
    esac
done <"$here/records"
finish_command
finish_text

# Where the first hour ends: the service runs, and has set the clock from the receiver.
if systemctl is-active --quiet tavrined && grep -q "\\[AdjustTime\\]" /var/log/tavrine/tavrine*.log; then
    say "PASS the end of the first hour: tavrined runs and has set the clock"
else
    fail "the end of the first hour" "systemctl is-active tavrined" "the service does not run, or set no clock: $(systemctl status --no-pager tavrined 2>&1 | tail -n 5)"
fi

# The service sets the battery-backed clock after it sets the system clock (the unit allows it
# the device, the udev rule of step 4 gives it to the service's user): put that clock a minute
# behind, as hwclock --set would (RTC_SET_TIME), ask the service for a run, and it must be back.
rtc_behind() { echo $(($(date +%s) - $(cat /sys/class/rtc/rtc0/since_epoch))); }
if ! perl -e 'open(my $rtc, "<", "/dev/rtc0") or die "/dev/rtc0: $!\n"; my @t = gmtime(time - 60);
        ioctl($rtc, 0x4024700a, pack("i9", @t[0 .. 5], 0, 0, 0)) or die "RTC_SET_TIME: $!\n"' \
        >"$here/out" 2>&1; then
    fail "the hardware clock" "RTC_SET_TIME" "$(cat "$here/out")"
else
    before=$(rtc_behind) status=75
    # At most one run per 10 s: a run the pages asked for may have been a moment ago.
    for _ in $(seq 10); do
        status=0
        tavrine-sync --service sync >"$here/out" 2>&1 || status=$?
        [ $status -eq 75 ] || break
        sleep 2
    done
    after=$(rtc_behind)
    if [ $status -eq 0 ] && [ "$after" -ge -2 ] && [ "$after" -le 2 ]; then
        say "PASS the hardware clock: $before s behind, $after s after a run of tavrined"
    else
        fail "the hardware clock" "tavrine-sync --service sync" "exit status $status; the hardware clock $after s behind after the run ($before s before); $(ls -l /dev/rtc0):
$(tail_of "$here/out")"
    fi
fi

say "DONE failures=$failures"
sync
systemctl poweroff
