#!/usr/bin/env bash
# Installs what is missing, builds the Release build and starts Tival Desktop.
# Extra arguments are passed to the program (for example a song to open).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/setup.sh"
BUILD="$ROOT/build/release"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target tival
exec "$BUILD/tival" "$@"
