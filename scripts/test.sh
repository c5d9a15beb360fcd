#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# No option of its own, so that after scripts/build.sh nothing is built again; CI configures with
# -DTAVRINE_WERROR=ON first, and CMake keeps that.
scripts/build.sh
# The time servers for the tests that feed real ones: unpacked from Debian's packages, never
# installed.
for server in chrony ntpsec; do
  scripts/fetch-server.sh "$server" "build/$server" >/dev/null ||
    echo "test.sh: no $server: the test that feeds a real one is skipped" >&2
done
cd build
ctest --output-on-failure -j2
