#!/usr/bin/env bash
# Debian's own kernel for the test machine, fetched without installing it: the package that
# linux-image-amd64 depends on, `apt-get download`ed and unpacked with `dpkg -x` in a private
# folder, of which vmlinuz and the modules of the guest's serial ports (the USB host controller,
# usbserial, ftdi_sio and what they need; what the kernel has built in is left out) are kept in
# CACHE/<kernel package>. A kept kernel is used again while it is Debian's current one.
# Usage: guest-kernel.sh CACHE WORK; prints the kernel's folder (vmlinuz, modules/, load-order).
# Exit status 77: no kernel to be had without root (apt's lists need an update).
set -euo pipefail
cache=$1
work=$2

# The drivers the guest loads, by module name; their dependencies come along.
wanted=(xhci_pci ftdi_sio)
# Built into Debian's kernel, which the guest relies on.
built_in=(8250)

package_name() {
    apt-cache depends linux-image-amd64 2>/dev/null |
        awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }'
}

package=$(package_name) || true
if [ -z "$package" ] && [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    package=$(package_name) || true
fi
if [ -z "$package" ]; then
    kept=$(find "$cache" -maxdepth 2 -name load-order 2>/dev/null | sort | tail -n1) || true
    if [ -n "$kept" ]; then
        dirname "$kept"
        exit 0
    fi
    echo "guest-kernel.sh: apt knows no linux-image-amd64; as root, run 'apt-get update'" >&2
    exit 77
fi
dest=$cache/$package
if [ -s "$dest/load-order" ] && [ -s "$dest/vmlinuz" ]; then
    echo "$dest"
    exit 0
fi

# A fresh machine may know the name but not yet the file's current version; an ordinary user
# then cannot have it, and the test is skipped.
status=0
"$(dirname "$0")/../../scripts/download-package.sh" "$package" "$work" || status=$?
[ "$status" -ne 3 ] || exit 77
[ "$status" -eq 0 ] || exit 1
unpacked=$work/kernel-package
dpkg -x "$work/$package"_*.deb "$unpacked"
release=${package#linux-image-}
modules=$unpacked/lib/modules/$release
[ -d "$modules" ] || modules=$unpacked/usr/lib/modules/$release

normal() { echo "${1//-/_}"; }
module_file() { # NAME: the module's file in the package (its name may have - for _)
    find "$modules/kernel" \( -name "$1.ko" -o -name "${1//_/-}.ko" \) -print -quit
}
is_built_in() { # NAME
    sed 's|.*/||; s|\.ko$||; s|-|_|g' "$modules/modules.builtin" | grep -qx "$1"
}
dependencies() { # FILE: the modules it needs, from its .modinfo section
    objcopy -O binary --only-section=.modinfo "$1" "$work/modinfo"
    tr '\0' '\n' <"$work/modinfo" | sed -n 's/^depends=//p' | tr ',' '\n' | sed '/^$/d'
}

for name in "${built_in[@]}"; do
    is_built_in "$name" || { echo "guest-kernel.sh: $package has no built-in $name" >&2; exit 1; }
done

staging=$work/kernel-kept
mkdir -p "$staging/modules"
# Depth first, so that each module follows what it needs.
order=()
add() { # NAME
    local name file
    name=$(normal "$1")
    is_built_in "$name" && return
    for done in "${order[@]}"; do [ "$done" = "$name" ] && return; done
    file=$(module_file "$name")
    [ -n "$file" ] || { echo "guest-kernel.sh: $package has no module $name" >&2; exit 1; }
    for needed in $(dependencies "$file"); do add "$needed"; done
    cp "$file" "$staging/modules/$name.ko"
    order+=("$name")
}
for name in "${wanted[@]}"; do add "$name"; done
cp "$unpacked/boot/vmlinuz-$release" "$staging/vmlinuz"
printf '%s\n' "${order[@]}" >"$staging/load-order"
rm -rf "$unpacked" "$work/$package"_*.deb
mkdir -p "$cache"
rm -rf "$dest"
mv "$staging" "$dest"
echo "$dest"
