#!/bin/sh
# Installs what is missing, then builds and runs every test twice: in a
# normal build and under AddressSanitizer and UndefinedBehaviorSanitizer.
# When fuzz targets exist, each runs briefly on its seeds (clang).
set -eu
. "$(dirname "$0")/common.sh"

"$ROOT/scripts/setup.sh"

echo "== normal build"
build_tree "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIK_SANITIZE=OFF -DTARNIK_TESTS=ON -DTARNIK_BENCH=ON
ctest --test-dir "$ROOT/build" -j "$JOBS" --output-on-failure

echo "== ASan+UBSan build"
build_tree "$ROOT/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIK_SANITIZE=ON -DTARNIK_TESTS=ON -DTARNIK_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$ROOT/build-sanitize" -j "$JOBS" --output-on-failure

if [ -f "$ROOT/fuzz/CMakeLists.txt" ]; then
  echo "== fuzz smoke run"
  build_tree "$ROOT/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNIK_FUZZ=ON -DTARNIK_TESTS=OFF -DTARNIK_BENCH=OFF
  # Every fuzz/<name>.cpp builds fuzz_<name>; its seeds are in fuzz/seeds/<name>/.
  found=0
  for target in "$ROOT"/build-fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    found=1
    name=$(basename "$target" | sed 's/^fuzz_//')
    seeds="$ROOT/fuzz/seeds/$name"
    work=$(mktemp -d)
    if [ -d "$seeds" ]; then cp -R "$seeds/." "$work/"; fi
    echo "-- $name"
    "$target" -runs="${TARNIK_FUZZ_RUNS:-20000}" -max_total_time=60 "$work"
    rm -rf "$work"
  done
  if [ "$found" -eq 0 ]; then
    echo "no fuzz targets built under build-fuzz/fuzz" >&2
    exit 1
  fi
fi
echo "== all tests passed"
