#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh -DTAVRINE_WERROR=ON
# chronyd for the test that feeds a real one: unpacked from Debian's package, never installed.
scripts/fetch-chrony.sh build/chrony >/dev/null ||
  echo "test.sh: no chronyd: the test that feeds a real chronyd is skipped" >&2
cd build
ctest --output-on-failure -j2
