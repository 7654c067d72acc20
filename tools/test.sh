#!/usr/bin/env bash
# Installs what is missing, builds the Debug configuration with the address and undefined-behaviour
# sanitizers, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRUNNER_SANITIZE=ON -DRUNNER_TESTS=ON >/dev/null
cmake --build build/debug
cd build/debug
# OpenAL's null driver: no test waits for a sound card or plays through one.
export ALSOFT_CONF="$PWD/../../tests/fixtures/sound/alsoft-null.conf"
ctest -j"$(nproc)" --output-on-failure --timeout 600 "$@"
