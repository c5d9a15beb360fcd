#!/usr/bin/env bash
# Fetches a time server from Debian's packages without installing it, so that no service starts
# and nothing touches this machine's clock: `apt-get download` and `dpkg -x` into a folder of its
# own. The tests that feed a real server find it there.
#   chrony: chronyd and chronyc (package chrony)
#   ntpsec: ntpd and ntpq (packages ntpsec and python3-ntp, ntpq's library). Debian 12's `ntp`
#           is only a transitional package to ntpsec: classic ntpd is this same ntpd.
# Usage: scripts/fetch-server.sh chrony|ntpsec [folder, default build/<server>]; prints the folder.
set -euo pipefail
cd "$(dirname "$0")/.."

server=${1:?usage: scripts/fetch-server.sh chrony|ntpsec [folder]}
case $server in
chrony)
  packages=(chrony)
  programs=(usr/sbin/chronyd usr/bin/chronyc)
  ;;
ntpsec)
  packages=(ntpsec python3-ntp)
  programs=(usr/sbin/ntpd usr/bin/ntpq)
  ;;
*)
  echo "fetch-server.sh: no server '$server' (chrony or ntpsec)" >&2
  exit 2
  ;;
esac
dest=${2:-build/$server}

unpacked() {
  for program in "${programs[@]}"; do [ -x "$dest/$program" ] || return 1; done
}
if unpacked; then
  echo "$dest"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Only this user may write there (apt then downloads as this user, not as its sandbox user):
# nobody else can slip another package in before it is unpacked.
chmod 0700 "$work"
for package in "${packages[@]}"; do
  scripts/download-package.sh "$package" "$work" || exit 1
done
mkdir -p "$dest"
for package in "${packages[@]}"; do
  dpkg -x "$work/${package}"_*.deb "$dest"
done
if [ "$server" = ntpsec ]; then
  # ntpq looks for its C library beside its Python package first, then only where an installed
  # package puts it: show it the unpacked one.
  library=$(cd "$dest/usr/lib" && echo */ntp/libntpc.so.1)
  ln -sfn "../../../$library" "$dest/usr/lib/python3/dist-packages/ntp/libntpc.so"
fi
echo "$dest"
