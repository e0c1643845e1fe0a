#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test under Wine.
# Extra arguments go to ctest: scripts/test.sh -L crypto
set -euo pipefail
source "$(dirname "$0")/env.sh"

mekto_build
mekto_start_wine
trap mekto_stop_wine EXIT

ctest --test-dir "$MEKTO_BUILD" -j"$(nproc)" --output-on-failure --timeout 900 "$@"
