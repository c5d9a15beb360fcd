#!/usr/bin/env bash
# Starts the window program against the receiver simulator with a simulated clock.
set -euo pipefail
cd "$(dirname "$0")/.."
exec build/app/tavrine-demo "$@"
