#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one: tools/fuzz.sh <target> [libFuzzer options...]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh clang libclang-rt-dev
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRUNNER_FUZZ=ON -DRUNNER_TESTS=OFF >/dev/null
target=${1:?usage: tools/fuzz.sh <target> [libFuzzer options...]}
shift
cmake --build build/fuzz --target "fuzz_$target"
mkdir -p "build/fuzz/corpus/$target"
exec "build/fuzz/fuzz/fuzz_$target" "build/fuzz/corpus/$target" "$@"
