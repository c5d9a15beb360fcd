#!/usr/bin/env bash
# The test machine's whole system, an initramfs: busybox, guest-init.sh as /init, the modules
# from guest-kernel.sh, and the command's and the receiver simulator's -sim builds with their
# shared libraries, the dynamic loader and glibc's CP932 converter (the logs' encoding).
# Usage: guest-initramfs.sh ROOT KERNEL_DIR SYNC_SIM RECEIVER_SIM; ROOT is a new folder to
# fill; prints the path of the gzipped archive made from it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$1
kernel=$2
sync_sim=$3
receiver_sim=$4

mkdir -p "$root"/{bin,sbin,usr/bin,usr/sbin,lib/modules,etc,root,proc,sys,dev,tmp}
cp "$here/guest-init.sh" "$root/init"
chmod 0755 "$root/init"
cp "$kernel"/modules/*.ko "$kernel/load-order" "$root/lib/modules/"

keep() { # FILE...: each at its own path, its links followed
    for file in "$@"; do
        mkdir -p "$root$(dirname "$file")"
        cp -L "$file" "$root$file"
    done
}
# The shared libraries FILE loads and the dynamic loader (none for a static busybox).
keep_libraries_of() {
    { ldd "$1" 2>/dev/null || true; } | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' |
        while read -r library; do keep "$library"; done
}

busybox=$(command -v busybox)
cp -L "$busybox" "$root/bin/busybox"
keep_libraries_of "$busybox"
for program in "$sync_sim" "$receiver_sim"; do
    cp -L "$program" "$root/usr/bin/"
    keep_libraries_of "$program"
done

# glibc looks for its converters where it was built to; CP932.so needs nothing but libc.
libc=$(ldd "$sync_sim" | awk '$1 ~ /^libc\.so/ { print $3 }')
gconv=/usr/lib/$(basename "$(dirname "$libc")")/gconv
keep "$gconv/CP932.so" "$gconv/gconv-modules"
[ -e "$gconv/gconv-modules.cache" ] && keep "$gconv/gconv-modules.cache"
for conf in "$gconv"/gconv-modules.d/*.conf; do keep "$conf"; done

# Root's own files, whoever builds it: the privileged copy trusts only files root alone may change.
(cd "$root" && find . | busybox cpio -o -H newc -R 0:0 2>/dev/null) | gzip -1 >"$root.cpio.gz"
echo "$root.cpio.gz"
