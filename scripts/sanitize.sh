#!/usr/bin/env bash
# The checks that need other builds than scripts/test.sh:
#  1. the UI-free core and its tests built with AddressSanitizer and UBSan
#     (gcc, -O1, build/asan) and run; any report fails the test;
#  2. every libFuzzer target in fuzz/ (clang, build/fuzz) run for
#     TIVAL_FUZZ_SECONDS (default 60) from its seeds in fuzz/seeds/<target>;
#     a crash or sanitizer report fails.
# Both build only what they run. Called by .ci/run after scripts/test.sh.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/setup.sh"
SECONDS_EACH="${TIVAL_FUZZ_SECONDS:-60}"

ASAN="$ROOT/build/asan"
cmake -S "$ROOT" -B "$ASAN" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DTIVAL_SANITIZE=ON >/dev/null
cmake --build "$ASAN" --target tival_core_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$ROOT/scripts/lsan.supp" "$ASAN/tival_core_tests" --gtest_brief=1

FUZZ="$ROOT/build/fuzz"
CXX=clang++ cmake -S "$ROOT" -B "$FUZZ" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIVAL_FUZZ=ON \
  -DBUILD_TESTING=OFF >/dev/null
targets=()
for source in "$ROOT"/fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
cmake --build "$FUZZ" --target "${targets[@]/#/fuzz_}"
for name in "${targets[@]}"; do
  # The run's findings go to a scratch corpus; the seeds stay as committed.
  corpus="$FUZZ/corpus/$name"
  mkdir -p "$corpus"
  dict=()
  [[ -f "$ROOT/fuzz/$name.dict" ]] && dict=("-dict=$ROOT/fuzz/$name.dict")
  echo "Fuzzing $name for ${SECONDS_EACH} s"
  (cd "$FUZZ" && "./fuzz_$name" "$corpus" "$ROOT/fuzz/seeds/$name" "${dict[@]}" -max_len=4096 \
    -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -print_final_stats=1 2>"$FUZZ/$name.log") || {
    tail -n 60 "$FUZZ/$name.log"
    echo "fuzz_$name failed; the input is in $FUZZ (crash-*, leak-*, timeout-*)" >&2
    exit 1
  }
  grep -E "^stat::number_of_executed_units|^Done" "$FUZZ/$name.log" || true
done
echo "Sanitizer tests and fuzz runs passed"
