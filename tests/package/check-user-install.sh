#!/usr/bin/env bash
# A user's own install (cmake --install into a prefix of theirs) never holds the right to set the
# clock and never suggests how to give it: a copy in a folder its user owns could be replaced by
# anything of theirs. Run as root, the install runs as nobody in a child.
# Usage: check-user-install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$prefix"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    # The install ends by writing its list of files into the build folder, root's here: that one
    # file is the user's, as in a user's own build.
    manifest=$build/install_manifest.txt
    touch "$manifest"
    chown 65534:65534 "$manifest"
    trap 'rm -rf "$prefix"; chown 0:0 "$manifest"' EXIT
fi
output=$(HOME="$prefix" "${as_user[@]}" cmake --install "$build" --prefix "$prefix" 2>&1) || {
    echo "$output"
    echo "check-user-install.sh: the install failed" >&2
    exit 1
}
fail() {
    echo "$output"
    echo "check-user-install.sh: $*" >&2
    exit 1
}
grep -q "tavrine-sync (a user's own copy never holds it" <<<"$output" ||
    fail "no word that the user's copy is installed without the right"
if grep -qiE "setcap|TAVRINE_CLOCK_GROUP|chown root" <<<"$output"; then
    fail "a user's own install suggests giving it the right to set the clock"
fi
if command -v getcap >/dev/null && [ -n "$(getcap -r "$prefix" 2>/dev/null)" ]; then
    fail "a file of the user's install holds a capability"
fi
echo "ok: a user's own install holds and suggests no right to set the clock"
