#!/usr/bin/env bash
# A user's own install (cmake --install into a prefix of theirs) never holds the right to set the
# clock and never suggests how to give it: a copy in a folder its user owns could be replaced by
# anything of theirs. Run as root, the install runs as nobody in a child, from nobody's own copy
# of what it reads, as a user's build is that user's: root's tree may lie where nobody cannot
# reach it (a checkout in root's home, mode 0700 on Debian).
# Usage: check-user-install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
mkdir "$prefix"
as_user=()
install_from=$build
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    # The install scripts, and every file and folder of the sources or the build they name,
    # copied under their own paths into the stage, with the scripts' paths led there.
    stage=$work/stage
    mkdir "$stage"
    mapfile -t scripts < <(find "$build" -name cmake_install.cmake)
    mapfile -t named < <(grep -ho '"/[^"$]*"' "${scripts[@]}" | tr -d '"' | sort -u)
    for path in "${scripts[@]}" "${named[@]}"; do
        case ${path%/} in
        "$source_dir" | "$build") continue ;;
        "$source_dir"/* | "$build"/*) [ ! -e "$path" ] || (cd / && cp -a --parents "${path#/}" "$stage") ;;
        esac
    done
    # The longer of the two first, so that a build inside the sources is led to its own copy.
    if [ ${#build} -gt ${#source_dir} ]; then roots=("$build" "$source_dir"); else roots=("$source_dir" "$build"); fi
    for script in "${scripts[@]}"; do
        FIRST=${roots[0]} SECOND=${roots[1]} STAGE=$stage \
            perl -pi -e 's/\Q$ENV{FIRST}\E|\Q$ENV{SECOND}\E/$ENV{STAGE}$&/g' "$stage$script"
    done
    install_from=$stage$build
    chown -R 65534:65534 "$work"
fi
output=$(HOME="$prefix" "${as_user[@]}" cmake --install "$install_from" --prefix "$prefix" 2>&1) || {
    echo "$output"
    echo "check-user-install.sh: the install failed" >&2
    exit 1
}
fail() {
    echo "$output"
    echo "check-user-install.sh: $*" >&2
    exit 1
}
# What the install put in place is the build's own: the programs, not stand-ins.
cmp -s "$build/cli/tavrine-sync" "$prefix/bin/tavrine-sync" ||
    fail "bin/tavrine-sync is not the build's tavrine-sync"
grep -q "tavrine-sync (a user's own copy never holds it" <<<"$output" ||
    fail "no word that the user's copy is installed without the right"
if grep -qiE "setcap|TAVRINE_CLOCK_GROUP|chown root" <<<"$output"; then
    fail "a user's own install suggests giving it the right to set the clock"
fi
if command -v getcap >/dev/null && [ -n "$(getcap -r "$prefix" 2>/dev/null)" ]; then
    fail "a file of the user's install holds a capability"
fi
echo "ok: a user's own install holds and suggests no right to set the clock"
