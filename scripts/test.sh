#!/usr/bin/env bash
# Installs what is missing, builds everything (the program, the tests and the
# benchmarks) and runs the whole test suite through CTest.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/setup.sh"
BUILD="${TIVAL_TEST_BUILD_DIR:-$ROOT/build/test}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD"
export QT_QPA_PLATFORM=offscreen
cd "$BUILD"
ctest --output-on-failure -j"$(nproc)"
