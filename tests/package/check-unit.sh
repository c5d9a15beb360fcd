#!/usr/bin/env bash
# The service's unit as an install writes it: cmake/InstallSystemdUnits.cmake into a temporary
# prefix, with the service's program there (the built one, else a stand-in), then read by systemd's
# own checks. It must load without a single complaint, keep what the service's job needs, and
# score at most 3.0 in systemd-analyze security (lower is better; Debian's chrony.service: 3.7).
# Usage: check-unit.sh SOURCE_DIR [TAVRINED]
set -euo pipefail
source_dir=$(cd "$1" && pwd)
tavrined=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix="$work/prefix"
mkdir -p "$prefix/sbin"
if [ -n "$tavrined" ]; then
    cp "$tavrined" "$prefix/sbin/tavrined"
else
    printf '#!/bin/sh\nexit 0\n' >"$prefix/sbin/tavrined"
    chmod 0755 "$prefix/sbin/tavrined"
fi
cmake -DTAVRINE_UNIT_SOURCES="$source_dir/packaging/systemd" -DTAVRINE_SBINDIR=sbin \
      -DTAVRINE_DOCDIR=share/doc/tavrine -DCMAKE_INSTALL_PREFIX="$prefix" \
      -P "$source_dir/cmake/InstallSystemdUnits.cmake" >/dev/null
unit="$prefix/lib/systemd/system/tavrined.service"
[ -s "$unit" ] || { echo "FAIL: no unit at $unit"; exit 1; }

grep -qx "ExecStart=$prefix/sbin/tavrined --foreground" "$unit" ||
    fail "ExecStart of an install into $prefix: $(grep '^ExecStart=' "$unit")"
grep -q "$prefix/share/doc/tavrine/README.md" "$unit" || fail "Documentation= keeps another prefix"

# verify exits 0 also for an unknown or unreadable setting, which systemd then ignores: any word
# from it is a failure.
# The unit names its manual page, which verify looks up: put it where an install does.
mkdir -p "$prefix/share/man/man8"
man_check=()
if command -v scdoc >/dev/null; then
    scdoc <"$source_dir/docs/man/tavrined.8.scd" >"$prefix/share/man/man8/tavrined.8"
else
    echo "scdoc is missing: the unit's manual page is not looked up"
    man_check=(--man=no)
fi
said=$(MANPATH="$prefix/share/man" systemd-analyze verify "${man_check[@]}" "$unit" 2>&1) ||
    fail "systemd-analyze verify failed"
[ -z "$said" ] || fail "systemd-analyze verify: $said"

# What the service cannot do without, as systemd reads the unit; a setting that scores better but
# takes one of them away (ProtectClock=, SystemCallFilter=~@privileged, RestrictRealtime=) fails.
json=$(systemd-analyze security --offline=yes --json=short "$unit")
while read -r name want why; do
    got=$(grep -o "\"set\":[a-z]*,\"name\":\"$name\"" <<<"$json" | sed 's/"set":\([a-z]*\),.*/\1/')
    [ "$got" = "$want" ] || fail "$name is ${got:-missing}, not $want: $why"
done <<'TABLE'
User=/DynamicUser= true a system user, not root
CapabilityBoundingSet=~CAP_SYS_TIME false it sets the clock
ProtectClock= false that would take away the right to set the clock
SystemCallFilter=~@clock false clock_settime must pass the filter
CapabilityBoundingSet=~CAP_SYS_(NICE|RESOURCE) false real-time priority for the set moment
SystemCallFilter=~@resources false sched_setscheduler must pass the filter
RestrictRealtime= false real-time priority for the set moment
RestrictAddressFamilies=~AF_UNIX false its own socket and chronyd's
TABLE

# Devices by their class: systemd looks a path up once, as the service starts, so an adapter that
# came later stayed forbidden and every run failed. A class is in /proc/devices only once its
# driver is loaded, so the USB serial drivers come first.
if grep -q '^DeviceAllow=/' "$unit"; then
    fail "a device allowed by its path, looked up once at the start: $(grep '^DeviceAllow=/' "$unit")"
fi
for allowed in "char-ttyS rw" "char-ttyUSB rw" "char-ttyACM rw" "char-rtc r"; do
    grep -qx "DeviceAllow=$allowed" "$unit" || fail "DeviceAllow=$allowed is missing"
done
for module in usbserial cdc_acm; do
    for dependency in Wants After; do
        grep -Eq "^$dependency=(.* )?modprobe@$module\\.service( |\$)" "$unit" ||
            fail "$dependency=modprobe@$module.service is missing: ttyUSB or ttyACM may not be there yet"
    done
done

score=$(systemd-analyze security --offline=yes "$unit" |
        sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
echo "systemd-analyze security --offline=yes tavrined.service: ${score:-?}"
if [ -z "$score" ] || ! awk -v s="$score" 'BEGIN { exit !(s <= 3.0) }'; then
    fail "exposure ${score:-unknown}, above 3.0"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "the unit loads cleanly, keeps what the service needs and scores ${score}"
