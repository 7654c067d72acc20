#!/usr/bin/env bash
# Builds the Release benchmarks and runs one, or all: tools/bench.sh [name] [Google Benchmark options...]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUNNER_TESTS=OFF -DRUNNER_BENCH=ON >/dev/null
cmake --build build/release
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  name=$1
  shift
  exec "build/release/bench/bench_$name" "$@"
fi
for b in build/release/bench/bench_*; do "$b" "$@"; done
