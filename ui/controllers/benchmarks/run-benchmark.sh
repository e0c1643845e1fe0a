#!/usr/bin/env bash
# Runs one benchmark program of the build under the build's Wine settings, a
# wineserver and a virtual display of its own, which it stops again:
#
#   run-benchmark.sh <build folder> <benchmark> [arguments...]
#
# for example
#   run-benchmark.sh build-x86_64 ui_controllers_ExtractBenchmark --rounds=3
#   run-benchmark.sh build-x86_64 ui_controllers_ContextExtractBenchmark --files=500 --size=16M
#   run-benchmark.sh build-x86_64 ui_controllers_ContextCompressBenchmark --size=32M
# The benchmarks that make their own data (ExtractBenchmark and the two
# Context ones) make it in their temporary folder on the prefix's drive C:
# and remove it at the end. The figures go to the terminal and to
# <build folder>/benchmarks/<benchmark>.log.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,14p' "$0" >&2; exit 2; }
export MEKTO_BUILD
MEKTO_BUILD=$(cd "$1" && pwd)
name=$2
shift 2
case "$(basename "$MEKTO_BUILD")" in
    build-x86_64) export MEKTO_ARCH=${MEKTO_ARCH:-x86_64} ;;
esac
source "$(dirname "$0")/../../../scripts/env.sh"
mekto_choose_arch
program="$MEKTO_BUILD/benchmarks/$name.exe"
[ -f "$program" ] || { echo "missing $program: build the target $name first" >&2; exit 2; }
mekto_start_wine
trap mekto_stop_wine EXIT
log="$MEKTO_BUILD/benchmarks/$name.log"
status=0
# Wine's helpers would hold a pipe open: the output goes through a file.
"$MEKTO_WINE" "$program" "$@" >"$log" 2>&1 || status=$?
cat "$log"
exit "$status"
