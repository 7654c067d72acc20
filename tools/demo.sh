#!/usr/bin/env bash
# Installs what is missing, builds the Release runner with the demo game as "data.win" beside it, and
# plays it (the runner plays the data.win beside it when given no game).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUNNER_TESTS=OFF >/dev/null
cmake --build build/release
exec build/release/runner "$@"
