#!/usr/bin/env bash
# Builds and packs the Windows programs, then runs their tests under Wine (see
# tests/windows/run-under-wine.sh). Usage: scripts/test-windows.sh [cross build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
scripts/build-windows.sh "$build"
cmake --build "$build" --target tavrine_core_tests tavrine_window_tests tavrine-demo tavrine-sync-sim \
    tavrine_service_tests tavrine_fake_service tavrined-sim tavrine-sc-control

# The receiver simulator is a Linux program; its own small build.
cmake -S . -B "$build-sim" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRINE_BUILD_GUI=OFF \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build-sim" --target tavrine-receiver-sim

tests/windows/run-under-wine.sh "$build" "$build-sim/tavrine-receiver-sim" dist
