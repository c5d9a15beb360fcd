#!/usr/bin/env bash
# Downloads Debian's package NAME into FOLDER without installing it (apt-get download); when apt
# does not know its file yet (a fresh machine), tells it first (apt-get update), which only root
# may. Exit status 3 when an ordinary user cannot have it that way.
# Usage: scripts/download-package.sh NAME FOLDER
set -euo pipefail
name=$1
folder=$2
download() { (cd "$folder" && apt-get download -q "$name" >/dev/null 2>&1); }
download && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "download-package.sh: 'apt-get download $name' failed; as root, run 'apt-get update'" >&2
    exit 3
fi
apt-get update -qq
download
