#!/usr/bin/env bash
# Fetches chronyd and chronyc from Debian's chrony package without installing it, so that no
# service starts and nothing touches this machine's clock: `apt-get download` and `dpkg -x` into
# a folder of their own. The test that feeds a real chronyd finds them there.
# Usage: scripts/fetch-chrony.sh [folder, default build/chrony]; prints the folder.
set -euo pipefail
cd "$(dirname "$0")/.."

dest=${1:-build/chrony}
if [ -x "$dest/usr/sbin/chronyd" ] && [ -x "$dest/usr/bin/chronyc" ]; then
  echo "$dest"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Only this user may write there (apt then downloads as this user, not as its sandbox user):
# nobody else can slip another package in before it is unpacked.
chmod 0700 "$work"
scripts/download-package.sh chrony "$work" || exit 1
mkdir -p "$dest"
dpkg -x "$work"/chrony_*.deb "$dest"
echo "$dest"
