#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, test, demo and benchmark on Linux;
# with --windows, those of the Windows cross-build and its tests under Wine instead (which
# scripts/build-windows.sh and scripts/test-windows.sh ask for).
# Idempotent: apt-get runs only when something is missing.
set -euo pipefail

linux_packages=(
  g++ cmake ninja-build locales
  # The Debian package: cpack's dependency reading (dpkg-shlibdeps) and its file check.
  dpkg-dev file
  # The service's unit checked offline (systemd-analyze) and the package's files for
  # capabilities (getcap).
  systemd libcap2-bin
  # Only .ci/run uses it: the style check of the sources (clang-format 14).
  clang-format
  libgtest-dev libgmock-dev
  # Header-only, for tavrine-sync's options and JSON, in the Linux and the Windows build alike.
  libcli11-dev nlohmann-json3-dev
  # Zones of the system's database from any thread (Howard Hinnant's tz library).
  libhowardhinnant-date-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
  libx11-dev xvfb xauth x11-utils trayer xdotool imagemagick fonts-ipafont-gothic
  # The manual pages: written in scdoc, rendered by man in their test; the package checked
  # against Debian's policy.
  scdoc man-db lintian
  # The test machine with the kernel's real serial drivers: a QEMU guest whose initramfs is
  # built from a static busybox (tests/hardware/guest-serial.sh).
  qemu-system-x86 busybox-static
  # The commands of the README and the manual pages, run in a Debian 12 root made with debootstrap
  # and booted under QEMU (tests/docs/docs-commands.sh).
  debootstrap
)
windows_packages=(
  g++-mingw-w64-x86-64-posix googletest wine wine64 nsis zip
  # Header-only libraries the Windows build shares with the Linux one, and its own receiver
  # simulator's build.
  g++ cmake ninja-build libcli11-dev nlohmann-json3-dev libhowardhinnant-date-dev
  # The window on a desktop of its own under Wine.
  xvfb xauth x11-utils trayer xdotool imagemagick fonts-ipafont-gothic
)

case ${1:-} in
  "") packages=("${linux_packages[@]}") ;;
  --windows) packages=("${windows_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh [--windows]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    # A Debian installed with a root password has no sudo: say what root must run instead.
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup.sh: these packages are missing: ${missing[*]}" >&2
      echo "setup.sh: sudo is not available; as root (for example after 'su -'), run:" >&2
      echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
      echo "setup.sh: then run this command again." >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
