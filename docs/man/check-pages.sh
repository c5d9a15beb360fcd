#!/bin/sh
# Renders every manual page from its scdoc source as man(1) shows it, and fails on any
# complaint from scdoc or groff, so a page that reads wrong never reaches an install.
# Usage: check-pages.sh SOURCE_FOLDER. Exit 77 (skipped) without scdoc or man.
set -u
sources=${1:?usage: check-pages.sh SOURCE_FOLDER}
for tool in scdoc man; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is not installed: manual pages not checked"
        exit 77
    fi
done

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
# The pages hold Japanese captions; man reads them as UTF-8 only under a UTF-8 locale.
export LC_ALL=C.UTF-8 MANWIDTH=80 MAN_DISABLE_SECCOMP=1

failed=0
count=0
for source in "$sources"/*.scd; do
    page=$(basename "$source" .scd) # tavrine.ini.5
    count=$((count + 1))
    if ! scdoc <"$source" >"$work/$page" 2>"$work/scdoc.err"; then
        echo "$page: scdoc: $(cat "$work/scdoc.err")"
        failed=1
        continue
    fi
    # The title names the page as its file does: man finds it by that name and section.
    title=$(head -n 1 "$source")
    if [ "$title" != "${page%.*}(${page##*.})" ]; then
        echo "$page: its title is '$title', not '${page%.*}(${page##*.})'"
        failed=1
    fi
    man --warnings=w -l "$work/$page" >"$work/rendered" 2>"$work/man.err"
    if [ -s "$work/man.err" ]; then
        echo "$page: warnings:"
        cat "$work/man.err"
        failed=1
    elif [ ! -s "$work/rendered" ]; then
        echo "$page: renders empty"
        failed=1
    fi
done
if [ "$count" -eq 0 ]; then
    echo "no pages in $sources"
    exit 1
fi
[ "$failed" -eq 0 ] && echo "$count manual pages render without warnings"
exit "$failed"
